/*
 * Turns the saved site-map rows into an RDF outline and writes it beside the support page that
 * shows it. Generate stages the support files, reads the rows, has FormatOutline build the text in
 * memory and puts the file in place together with its script form. GetOutputPath runs Generate
 * when no outline exists yet, and BuildUploadMap narrows an upload to the outline. FormatOutline
 * relies on placed levels: the first row at 0, and no row more than one deeper than the row
 * before.
 */
#include "generators/RdfGenerator.h"

#include "Database/QDB.h"
#include "generators/Escape.h"
#include "generators/TextOutput.h"

namespace pernoly {

CRdfGenerator::CRdfGenerator(CQDB* db) : CAppletFiles(db) {
    m_supportFiles = {"rdf.htm", "netscape-rdf.gif"};
}

void CRdfGenerator::GetDefaultFileName(std::string& path) {
    path = m_dataFolder + "rdf.htm";
}

std::string CRdfGenerator::GetRdfFileName() const {
    return m_dataFolder + m_siteName + ".rdf";
}

std::string CRdfGenerator::FormatOutline(const std::vector<CSiteMapRow>& rows) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    out += kLineEnd;
    out += "<RDF:RDF xmlns:RDF=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">";
    auto line = [&out](const std::string& text) {
        out += kLineEnd;
        out += text;
    };
    auto leaf = [&](const CSiteMapRow& row) {
        line("<child href=\"" + EscapeXml(row.url) + "\" name=\"" + EscapeXml(row.title) + "\"/>");
    };
    // The levels of the topics open now; a root's topic is closed by "</Topic>" alone.
    std::vector<int32_t> open;
    auto closeTo = [&](int32_t level) {
        // With levels 0,1,2,1 the open list is {0,1} at the third row; the fourth closes level 1
        // and leaves {0}. A new root, like the final closeTo(0), closes whatever is open.
        while (!open.empty() && open.back() >= level) {
            line(open.back() == 0 ? "</Topic>" : "</Topic></child>");
            open.pop_back();
        }
    };
    int topic = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const CSiteMapRow& row = rows[i];
        // Rows come in pre-order, so a look at the next row is enough. A folder without rows below
        // it is written as a leaf with an empty href.
        const bool hasChildren = i + 1 < rows.size() && rows[i + 1].level > row.level;
        closeTo(row.level);
        if (row.level == 0) {
            // Roots and nested topics share one counter: levels 0,1,2,0 give the ids "root",
            // "Topic1" and "Topic2", the third row being a leaf.
            line(std::string("<Topic id=\"") + (i == 0 ? "root" : "Topic" + std::to_string(++topic)) +
                 "\" name=\"" + EscapeXml(row.title) + "\">");
            open.push_back(0);
            // A table of one row lists that row again as the root's only leaf.
            if (rows.size() == 1) leaf(row);
        } else if (hasChildren) {
            line("<child><Topic id=\"Topic" + std::to_string(++topic) + "\" name=\"" + EscapeXml(row.title) +
                 "\">");
            open.push_back(row.level);
        } else {
            leaf(row);
        }
    }
    closeTo(0);
    line("</RDF:RDF>");
    return out;
}

void CRdfGenerator::Generate(std::string& result, const std::string& outputPath, bool) {
    CGenerationScope scope(*this);
    result.clear();
    if (!StageHelperFiles()) RecordFailure("a support file could not be staged");
    const std::string rdf = GetRdfFileName();
    AddGeneratedFile(rdf);
    auto set = m_pDB->GetAppletTree();
    std::vector<CSiteMapRow> rows = ReadSiteMapRows(*set);
    // A failed query leaves the last good outline in place.
    if (QueryFailed(*set, "the site-map rows")) return;
    CTextOutput out;
    if (!CreateOutput(out, rdf)) return;
    out.CommitLater();  // with its script form
    out.Write(FormatOutline(rows));
    // The emptiness test comes last, so an empty table still replaces the old outline and just
    // leaves result empty.
    if (FinishOutput(out) && CommitWithScriptForm(out.File(), rdf) && !rows.empty()) result = outputPath;
}

void CRdfGenerator::GetOutputPath(std::string& path) {
    const std::string rdf = GetRdfFileName();
    if (!FileExists(rdf)) {
        std::string result;
        Generate(result, rdf, true);
    }
    GetDefaultFileName(path);
}

bool CRdfGenerator::BuildUploadMap(std::string& tempFile, const std::string& remotePath, UploadMap& map, bool,
                                   bool) {
    // Set here, not taken from an earlier Generate, so an upload works on an object that has
    // generated nothing.
    m_generatedFiles = {GetRdfFileName()};
    return CAppletFiles::BuildUploadMap(tempFile, remotePath, map, false, false);
}

}  // namespace pernoly
