#include "generators/IndexGenerator.h"

#include <algorithm>

#include "Database/QDB.h"
#include "Database/QDBParameterStore.h"
#include "generators/AppletIndex1DataFile.h"
#include "generators/Escape.h"
#include "generators/KeyPhraseInfo.h"
#include "generators/KeywordQueries.h"
#include "generators/TextOutput.h"
#include "platform/PleaseWaitBox.h"
#include "platform/StringTable.h"

namespace pernoly {

const char* const CIndexGenerator::kClassFiles[10] = {
    "AlignStyle.class",
    "BevelStyle.class",
    "DataManager.class",
    "IndexApplet.class",
    "IndexApplet$1.class",
    "IndexApplet$DisplayButtonListener.class",
    "IndexApplet$ListListener.class",
    "IndexApplet$ProgressListener.class",
    "IndexApplet$TopicSelectListener.class",
    "ProgressBar.class",
};

CIndexGenerator::CIndexGenerator(CQDB* db) : CAppletFiles(db) {
    for (const char* file : kClassFiles) m_supportFiles.push_back(file);
}

void CIndexGenerator::GetDefaultFileName(std::string& path) { path = m_dataFolder + m_siteName + "_IndexApplet.htm"; }

std::string CIndexGenerator::DataFileOf(const std::string& pagePath) { return StripExtension(pagePath) + "_keys.dat"; }

std::string CIndexGenerator::BuildSql(int mask, int phase, bool count) const { return JavaIndexSql(mask, phase, count); }

int CIndexGenerator::WriteKeysDataFile(const std::string& path, CFileException* error) {
    CAppletIndex1DataFile file;
    CFileException openError;
    if (!file.Create(path, &openError)) {
        if (error) *error = openError;
        DataFileNotCreated(path, openError);
        return 0;
    }
    CQDB& db = *m_pDB;
    int mask = LoadKeyPhraseSourceMask(db);
    CKeywordQueries queries(db);
    CProgressScope box(*this, StringOf(61458));
    // The counts only set the bar's range, so they are made only for a box that is drawn.
    auto counted = [&](int phase, const char* what) {
        if (!box->Drawn()) return 0;
        auto count = queries.Select(BuildSql(mask, phase, true));
        int32_t n = 0;
        if (!QueryFailed(*count, what) && !count->IsEOF()) count->GetInt(1, n);
        return n;
    };

    // Phase 0: every (page, link) row gets the next number; a page's keywords refer to the
    // number of its last row.
    CMapIntToInt numbers;
    int32_t rows = counted(0, "the index URL count");
    box->SetRange(rows, 1);
    numbers.Reserve(static_cast<size_t>(rows > 0 ? rows : 0));
    auto set = queries.Select(BuildSql(mask, 0, false));
    int32_t row = 0;
    for (; !set->IsEOF(); set->MoveNext(), ++row) {
        int32_t id = 0;
        set->GetInt(1, id);
        numbers.SetAt(id, row);
        box->StepIt();
    }
    QueryFailed(*set, "the index URL numbers");
    // Phase 2 reads the rows of phase 0 again (the same join and conditions), so their number
    // is known.
    const int32_t urlRecords = row;

    box->SetText(StringOf(61459));
    box->StepIt();
    box->SetRange(counted(1, "the index keyword count"), 1);
    set = queries.Select(BuildSql(mask, 1, false));
    // The keywords are gathered first and written in the order of the HTML index's pages, so an
    // accented initial that the case-blind order puts after "z" stands with its letter.
    struct Keyword {
        std::string phrase;
        std::vector<uint32_t> numbers;
    };
    std::vector<Keyword> keywords;
    for (; !set->IsEOF(); set->MoveNext()) {
        box->StepIt();
        std::string phrase;
        int32_t id = 0;
        set->GetString(1, phrase);
        set->GetInt(2, id);
        if (phrase.empty()) continue;
        if (keywords.empty() || phrase != keywords.back().phrase) keywords.push_back({phrase, {}});
        // Every page has its canonical row, so phase 0 numbered it; an id it did not adds nothing.
        int32_t number = 0;
        if (numbers.Lookup(id, number)) keywords.back().numbers.push_back(static_cast<uint32_t>(number));
    }
    QueryFailed(*set, "the index keywords");
    std::vector<int32_t> letters;
    letters.reserve(keywords.size());
    for (const Keyword& k : keywords) letters.push_back(LetterIndexOf(k.phrase));
    const std::vector<int32_t> pages = IndexPagesOf(letters);
    std::vector<size_t> order(keywords.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return pages[a] < pages[b]; });
    for (size_t i : order) {
        file.AddKeyword(keywords[i].phrase);
        for (uint32_t number : keywords[i].numbers) file.AddKeywordUrl(number);
        file.FlushKeywordUrls();
    }

    box->SetText(StringOf(61460));
    box->StepIt();
    box->SetRange(urlRecords, 1);
    set = queries.Select(BuildSql(mask, 2, false));
    for (; !set->IsEOF(); set->MoveNext()) {
        box->StepIt();
        std::string url, title;
        set->GetString(1, url);
        set->GetString(2, title);
        file.AddUrl(url, title);
    }
    QueryFailed(*set, "the index URL records");
    set.reset();
    bool written = FinishDataFile(file);
    if (!written && error) *error = file.Error();
    if (written) written = WriteScriptForm(path);
    box->SetText(StringOf(61461));
    box.Close();
    return written ? 1 : 0;
}

void CIndexGenerator::WriteAppletBlock(CTextOutput& out, const std::string& baseName) {
    CQDBParameterStore store(*m_pDB);
    m_colors.LoadFromDatabase(store);
    const char* target = m_colors.GetTargetFrame();
    out.WriteLine();
    out.WriteLine("<APPLET CODE=\"IndexApplet.class\" WIDTH=345 HEIGHT=324>");
    // Quoted: a page named "my index.htm" gives a data file name with a blank.
    out.WriteLine("<PARAM NAME=DataFile VALUE=\"" + EscapeHtml(baseName + "_keys.dat") + "\">");
    out.WriteLine("<PARAM NAME=BACKGRND VALUE=" + m_colors.GetBckgRgb() + ">");
    out.WriteLine("<PARAM NAME=LABEL_TEXT VALUE=" + m_colors.GetLabelTextRgb() + ">");
    out.WriteLine("<PARAM NAME=LIST_TEXT VALUE=" + m_colors.GetListTextRgb() + ">");
    out.Write("<PARAM NAME=LIST_BGRND VALUE=" + m_colors.GetListBckgRgb() + ">");
    out.WriteLine();
    out.Write("<PARAM NAME=\"TARGET\" VALUE=\"" + EscapeHtml(target ? target : "") + "\">");
    out.WriteLine();
    out.WriteLine();
    WriteAppletEnd(out);
}

void CIndexGenerator::Generate(std::string& result, const std::string& outputPath, bool interactive) {
    GenerateAppletPage(result, outputPath, interactive,
                       {"java_index_template.htm", &DataFileOf, [this](const std::string& data) { WriteKeysDataFile(data); },
                        [this](CTextOutput& out, const std::string& baseName) { WriteAppletBlock(out, baseName); }});
}

bool CIndexGenerator::EnsureDefaultDataFile() {
    std::string def;
    GetDefaultFileName(def);
    std::string data = DataFileOf(def);
    if (FileExists(data)) return true;
    return WriteKeysDataFile(data) == 1;
}

bool CIndexGenerator::Publish(const std::string& /*source*/, const std::string& destination) {
    std::string result;
    Generate(result, destination, false);
    // The page names its data file; one never written would leave it pointing at nothing.
    EnsureDefaultDataFile();
    bool ok = GetLastStatus() == EGenerateStatus::ok;
    std::string def;
    GetDefaultFileName(def);
    if (!CopyOneFile(DataFileOf(def), DataFileOf(destination), false)) ok = false;
    else if (!WriteScriptForm(DataFileOf(destination))) ok = false;
    std::string folder = GetDirectoryPart(destination) + "/";
    for (const char* file : kClassFiles)
        if (!CopyOneFile(m_dataFolder + file, folder + file, false)) ok = false;
    return ok;
}

bool CIndexGenerator::BuildUploadMap(std::string& tempFile, const std::string& remotePath, UploadMap& map,
                                     bool includeSupportFiles, bool regenerate) {
    bool ok = CAppletFiles::BuildUploadMap(tempFile, remotePath, map, includeSupportFiles, regenerate);
    std::string def;
    GetDefaultFileName(def);
    auto it = map.find(DataFileOf(def));
    if (it != map.end()) {
        if (!EnsureDefaultDataFile()) ok = false;
        size_t slash = remotePath.rfind('/');
        std::string folder = slash == std::string::npos ? "/" : remotePath.substr(0, slash + 1);
        std::string name = slash == std::string::npos ? remotePath : remotePath.substr(slash + 1);
        it->second = folder + StripExtension(name) + "_keys.dat";
    }
    return ok;
}

}  // namespace pernoly
