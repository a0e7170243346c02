/*
 * Builds the applet form of the keyword index: an HTML page with an APPLET block and, beside it, a
 * keys data file whose keywords refer to URL records by number. Generate hands the base class's
 * page routine callbacks that name the data file, write it and write the block. The page finds its
 * data by name, so the "_keys.dat" suffix has to agree in DataFileOf, WriteAppletBlock and
 * BuildUploadMap. Publishing and uploading start from the Data folder's default data file, which
 * EnsureDefaultDataFile can write if it is absent.
 */
#include "generators/IndexGenerator.h"

#include <algorithm>

#include "Database/QDB.h"
#include "Database/QDBParameterStore.h"
#include "generators/AppletIndex1DataFile.h"
#include "generators/Escape.h"
#include "generators/KeyPhraseInfo.h"
#include "generators/KeywordQueries.h"
#include "generators/KeywordRows.h"
#include "generators/TextOutput.h"
#include "platform/PleaseWaitBox.h"
#include "platform/StringTable.h"

namespace pernoly {

// The bound is repeated in the header. A list shorter than the bound would leave null entries,
// which the constructor would try to turn into strings.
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

// Keywords go into the file before the URL records they refer to, so the record numbers are worked
// out in a first pass over the pages and the records are added in a last pass.
int CIndexGenerator::WriteKeysDataFile(const std::string& path, CFileException* error) {
    CAppletIndex1DataFile file;
    CFileException openError;
    // The create error is kept locally because the caller may pass no error object, while
    // DataFileNotCreated needs it either way.
    if (!file.Create(path, &openError, FolderForWriting(path))) {
        if (error) *error = openError;
        DataFileNotCreated(path, openError);
        return 0;
    }
    file.CommitLater();  // with its script form
    CQDB& db = *m_pDB;
    int mask = LoadKeyPhraseSourceMask(db);
    CProgressScope box(*this, StringOf(61458));
    CKeywordRows rows;
    rows.Load(db, mask, [this](bool failed, const char* what) { return QueryFailed(failed, what); });
    // A keyword lists its pages by user title, NULL first, then by id.
    rows.SortLinks(true);
    const std::vector<KeywordPage>& pages = rows.Pages();

    // Every link of a page with a canonical URL is a URL record, in canonical URL order; a
    // page's keywords refer to the number of its last record.
    std::vector<int32_t> numbers(pages.size(), -1);
    int32_t urlRecords = 0;
    box->SetRange(static_cast<int>(pages.size()), 1);
    // Links of 2, 0 and 3 on three canonical pages give numbers 1, -1 and 4, and urlRecords ends
    // at 5. The -1 marks a page that keywords must not refer to.
    for (size_t i = 0; i < pages.size(); ++i) {
        box->StepIt();
        if (!pages[i].canonical || pages[i].links == 0) continue;
        urlRecords += static_cast<int32_t>(pages[i].links);
        numbers[i] = urlRecords - 1;
    }

    box->SetText(StringOf(61459));
    box->StepIt();
    box->SetRange(static_cast<int>(rows.Phrases().size()), 1);
    // The keywords are gathered first and written in the order of the HTML index's pages, so an
    // accented initial that the case-blind order puts after "z" stands with its letter.
    struct Keyword {
        // Points into rows, which must stay alive and unchanged until the keywords are written.
        const std::string* phrase;
        std::vector<uint32_t> numbers;
    };
    std::vector<Keyword> keywords;
    for (const KeywordPhrase& phrase : rows.Phrases()) {
        box->StepIt();
        if (phrase.phrase.empty()) continue;
        // Only neighbouring rows with the same phrase merge into one keyword. A keyword whose
        // pages all lack records is still kept, with an empty number list.
        if (keywords.empty() || phrase.phrase != *keywords.back().phrase) keywords.push_back({&phrase.phrase, {}});
        // A page without a canonical URL has no record, so it adds nothing.
        for (uint32_t at : phrase.pages)
            if (numbers[at] >= 0) keywords.back().numbers.push_back(static_cast<uint32_t>(numbers[at]));
    }
    std::vector<int32_t> letters;
    letters.reserve(keywords.size());
    for (const Keyword& k : keywords) letters.push_back(LetterIndexOf(*k.phrase));
    const std::vector<int32_t> indexPages = IndexPagesOf(letters);
    std::vector<size_t> order(keywords.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // The main page is -1 and so sorts before every letter. The sort must be stable to keep the
    // database's order among keywords of one page; indexes are sorted because indexPages is looked
    // up by original position.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return indexPages[a] < indexPages[b]; });
    for (size_t i : order) {
        file.AddKeyword(*keywords[i].phrase);
        for (uint32_t number : keywords[i].numbers) file.AddKeywordUrl(number);
        file.FlushKeywordUrls();
    }

    box->SetText(StringOf(61460));
    box->StepIt();
    box->SetRange(urlRecords, 1);
    // This pass must visit the pages in the same order and with the same canonical test as the
    // numbering pass, adding one record per link; otherwise the numbers already written with the
    // keywords would point at other URLs. A page without links adds nothing in either pass.
    for (const KeywordPage& page : pages) {
        if (!page.canonical) continue;
        for (uint32_t n = 0; n < page.links; ++n) {
            box->StepIt();
            file.AddUrl(page.url, page.title);
        }
    }
    bool written = FinishDataFile(file);
    if (!written && error) *error = file.Error();
    // The script form is committed only after the data file was finished without error, and its
    // own failure also makes the result 0.
    if (written) written = CommitWithScriptForm(file.File(), path);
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

// Tests only that the file exists; one already there is kept as it is, not refreshed from the
// database.
bool CIndexGenerator::EnsureDefaultDataFile() {
    std::string def;
    GetDefaultFileName(def);
    std::string data = DataFileOf(def);
    if (FileExists(data)) return true;
    return WriteKeysDataFile(data) == 1;
}

bool CIndexGenerator::StagePublish(const std::string&, const std::string& name,
                                   std::vector<CPublishedFile>& files) {
    // The page names its data file; one never written would leave it pointing at nothing.
    EnsureDefaultDataFile();
    std::string def;
    GetDefaultFileName(def);
    return StageAppletPage(name, DataFileOf(def), DataFileOf(name), files);
}

bool CIndexGenerator::BuildUploadMap(std::string& tempFile, const std::string& remotePath, UploadMap& map,
                                     bool includeSupportFiles, bool regenerate) {
    // The base class fills the map first, since the entry changed below is one it may have added.
    bool ok = CAppletFiles::BuildUploadMap(tempFile, remotePath, map, includeSupportFiles, regenerate);
    std::string def;
    GetDefaultFileName(def);
    auto it = map.find(DataFileOf(def));
    if (it != map.end()) {
        if (!EnsureDefaultDataFile()) ok = false;
        size_t slash = remotePath.rfind('/');
        std::string folder = slash == std::string::npos ? "/" : remotePath.substr(0, slash + 1);
        std::string name = slash == std::string::npos ? remotePath : remotePath.substr(slash + 1);
        // A remote path of /docs/kw.htm gives /docs/kw_keys.dat; a path without a slash, kw.htm,
        // gives /kw_keys.dat.
        it->second = folder + StripExtension(name) + "_keys.dat";
    }
    return ok;
}

}  // namespace pernoly
