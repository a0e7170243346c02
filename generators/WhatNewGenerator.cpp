#include "generators/WhatNewGenerator.h"

#include "Database/QDB.h"
#include "Database/QDBParameterStore.h"
#include "generators/NewPages.h"
#include "generators/NoNewPagesWarning.h"
#include "generators/TextOutput.h"
#include "generators/WhatNewText.h"
#include "platform/PleaseWaitBox.h"
#include "platform/WaitCursor.h"
#include "settings/Options.h"

namespace pernoly {

namespace {
// Rows are written in blocks of about this size, so a large site never holds its page in memory.
constexpr size_t kFlushBytes = 64 * 1024;
}  // namespace

CWhatNewGenerator::CWhatNewGenerator(CQDB* db) : CAppletFiles(db) {}

void CWhatNewGenerator::GetDefaultFileName(std::string& path) { path = m_dataFolder + m_siteName + "_WhatsNew.htm"; }

void CWhatNewGenerator::Generate(std::string& result, const std::string& outputPath, bool interactive) {
    CWaitCursor wait;
    CGenerationScope scope(*this);
    std::string path = outputPath;
    if (path.empty()) GetDefaultFileName(path);
    result = path;
    m_rowCount = 0;

    // The page is opened before the query, so a failed query still leaves a page, empty.
    CTextOutput out;
    if (!CreateOutput(out, path)) return;
    AddGeneratedFile(path);

    CQDBParameterStore store(*m_pDB);
    m_option.LoadFromDatabase(store);
    ReadTemplate(ProgramFolder() + "/Templates/whatsnew_template.htm");
    OutputTemplateHead(out);

    std::string text;
    AppendWhatNewHead(text, m_option);
    const PlatformTime now = CurrentTime();
    {
        CProgressScope progress(*this, "Generating \"What's New\" HTML File ...");
        progress->StepIt();
        CNewPageList list = SelectNewPages(*m_pDB, m_option.GetModified(), now, [&] { progress->StepIt(); });
        if (list.failed) RecordFailure("the query for the new pages failed");
        for (const CNewPage& page : list.pages) {
            AppendWhatNewRow(text, m_option, page);
            ++m_rowCount;
            if (text.size() >= kFlushBytes) {
                out.Write(text);
                text.clear();
            }
        }
        progress.Close();
    }
    // After a failed query the database layer has said what went wrong; "no new pages" would not.
    if (GetLastStatus() == EGenerateStatus::ok) {
        COptions& options = GetGlobalOptions();
        options.SetWhatsNew(
            ApplyNoNewPagesWarning(options.GetWhatsNew(), static_cast<size_t>(m_rowCount), interactive));
    }

    if (m_rowCount == 0 && GetLastStatus() == EGenerateStatus::ok) AppendWhatNewNoRows(text, m_option);
    AppendWhatNewEnd(text);
    out.Write(text);
    OutputTemplateRest(out);
    FinishOutput(out);
}

}  // namespace pernoly
