/*
 * Writes a site's statistics as one HTML table. Generate gathers the values first, four row
 * counts, the scan duration and the current time, and opens the output only afterwards. A failed
 * count is recorded but does not stop the page. The values then pass through one array, which
 * fixes the order of the table's rows.
 */
#include "generators/DbPageGenerator.h"

#include "Database/QDB.h"
#include "generators/Escape.h"
#include "generators/TextOutput.h"
#include "platform/RunState.h"
#include "platform/Time.h"

namespace pernoly {

void CDbPageGenerator::GetDefaultFileName(std::string& path) { path = m_dataFolder + m_siteName + "_Database.htm"; }

void CDbPageGenerator::Generate(std::string& result, const std::string& outputPath, bool /*interactive*/) {
    CGenerationScope generation(*this);
    result = outputPath;
    if (result.empty()) GetDefaultFileName(result);

    // The pages the site maps list (text pages): the table also holds images, external and
    // broken links.
    CQDB& db = *m_pDB;
    bool failed = false;
    auto count = [&](const char* table, const char* condition) {
        bool f = false;
        int n = db.CountRows(table, condition, f);
        // Each call has its own flag and adds it to the shared one, so a later count that succeeds
        // does not hide an earlier failure.
        failed = failed || f;
        return std::to_string(n);
    };
    std::string untitled = count("ZOL_URL_INFO", CQDB::kUntitledPageCondition);
    std::string pages = count("ZOL_URL_INFO", CQDB::kTextPageCondition);
    std::string keywords = count("ZOL_KEYPHRASE_203", nullptr);
    std::string bad = count("ZOL_URL_INFO", "BAD <> 0");
    std::string duration = db.GetLastScanDuration();
    std::string now = FormatLocalTime(CurrentTime(), "%A, %B %d, %Y %H:%M:%S");
    if (failed) RecordFailure("a count of the statistics page failed");

    CTextOutput out;
    if (!CreateOutput(out, result)) return;
    AddGeneratedFile(result);
    out.WriteLine();
    out.WriteLine("<html>");
    out.WriteLine("<head><title>Database Statistics</title></head>");
    out.WriteLine("<BODY BGCOLOR=\"white\">");
    out.WriteLine("<body><div align=\"left\">");
    out.WriteLine("<table border=\"1\" cellpadding=\"5\">");
    out.WriteLine("<tr>");
    out.WriteLine("<td bgcolor=\"#C0C0C0\"><strong><font face=\"Arial\">Statistic</font></strong></td>");
    out.WriteLine("<td bgcolor=\"#C0C0C0\"><strong><font face=\"Arial\">Value</font></strong></td>");
    // The array holds pointers to the strings, not copies, so these have to live until the loop
    // ends.
    const std::pair<const char*, const std::string*> rows[] = {
        {"Created with", &RunState().longVersion},
        {"Last updated", &now},
        {"Time to scan", &duration},
        {"Number of HTML pages", &pages},
        {"Number of keywords", &keywords},
        {"Number of pages without a title", &untitled},
        {"Broken Links*", &bad},
    };
    for (const auto& [label, value] : rows) {
        // Each pass closes the row before it, the first pass the heading row; the last row is
        // closed after the loop.
        out.WriteLine("</tr><tr>");
        out.WriteLine(std::string("<td><font face=\"Arial\">") + label + "</font></td>");
        // Values are escaped, while the labels are literals of this function and go out as they
        // are.
        out.WriteLine("<td><font face=\"Arial\">" + EscapeHtml(*value) + "</font></td>");
    }
    out.WriteLine("</tr>");
    out.WriteLine("</table></div>");
    out.Write("</body></html>");
    FinishOutput(out);
}

}  // namespace pernoly
