/*
 * Writes the keyword index as HTML, either on one page or as a top page plus letter pages.
 * LoadKeyPhrases fills m_entries and marks the letters present; WritePages then sorts the entries
 * into buckets and writes each page with the letter bar. Entries point into m_rows, and
 * m_linkLines runs parallel to its pages, so the three are filled and released together.
 * m_outputPath and m_defaultPage have to be set before letter page names are formed. When
 * CommitPages does not accept the new pages, the previous list of generated files is restored.
 */
#include "generators/HTMIndexGenerator.h"

#include <cstdint>

#include "Database/QDB.h"
#include "Database/QDBParameterStore.h"
#include "generators/Escape.h"
#include "generators/KeyPhraseInfo.h"
#include "generators/KeywordQueries.h"
#include "generators/TextOutput.h"
#include "platform/PleaseWaitBox.h"
#include "platform/WaitCursor.h"
#include "settings/Options.h"

namespace pernoly {

namespace {

// What a page holds, in order: entries, and in one-page mode the anchors and headings.
struct PageItem {
    // SIZE_MAX marks an item that is no entry; the writer tests the entry first, then the anchor,
    // and takes what is left as a heading.
    size_t entry = SIZE_MAX;
    int anchor = -1;   // the first letter's bare anchor (one page)
    int heading = -1;  // a letter heading (one page)
};

}  // namespace

std::string CHTMIndexGenerator::MakeLetterPageName(const std::string& topPage, const std::string& defaultPage,
                                                   char letter) {
    std::string stem = SidePageStem(topPage);
    static const std::string kDefaultSuffix = "_Index";
    // Only the default top page loses the suffix: its stem S_Index gives S_B.htm for B, while the
    // same stem under another top page gives S_Index_B.htm. The size test keeps a stem made of the
    // suffix alone from becoming empty.
    if (topPage == defaultPage && stem.size() > kDefaultSuffix.size() &&
        stem.compare(stem.size() - kDefaultSuffix.size(), kDefaultSuffix.size(), kDefaultSuffix) == 0)
        stem.erase(stem.size() - kDefaultSuffix.size());
    return stem + "_" + letter + ".htm";
}

std::string CHTMIndexGenerator::LetterPage(char letter) const {
    return MakeLetterPageName(m_outputPath, m_defaultPage, letter);
}

// The returned test knows a letter page of topPage by its file name alone, for all 26 letters
// whether they are present or not. It keeps a pointer to this generator and reads m_defaultPage
// when called, so it must not outlive the generator.
std::function<bool(const std::string&)> CHTMIndexGenerator::SidePageNames(const std::string& topPage) const {
    return [this, topPage](const std::string& name) {
        for (const CLetterInfo& letter : m_letters)
            if (name == GetFileNamePart(MakeLetterPageName(topPage, m_defaultPage, letter.letterChar)))
                return true;
        return false;
    };
}

void CHTMIndexGenerator::WriteEntry(CTextOutput& out, const Entry& entry) {
    out.WriteLine("<p><strong>" + EscapeHtml(entry.phrase->phrase) + "<br></strong>");
    for (uint32_t at : entry.phrase->pages) {
        const KeywordPage& page = m_rows.Pages()[at];
        if (!page.canonical) continue;
        // The link line is built on first use and kept per page, as one page can stand under many
        // phrases.
        std::string& line = m_linkLines[at];
        // An untitled page shows its URL: a link without text cannot be seen or clicked.
        if (line.empty())
            line = "<a href=\"" + EscapeHtml(page.url) + "\">" + EscapeHtml(page.title.empty() ? page.url : page.title) +
                   "</a><br>";
        out.WriteLine("&nbsp;&nbsp;&nbsp;");
        out.WriteLine(line);
    }
}

CHTMIndexGenerator::CHTMIndexGenerator(CQDB* db) : CAppletFiles(db) {
    for (int i = 0; i < 26; ++i) {
        char c = static_cast<char>('A' + i);
        m_letters[i].letterText = std::string(1, c);
        m_letters[i].imageFile = std::string(1, static_cast<char>('a' + i)) + ".gif";
        m_letters[i].letterChar = c;
        m_supportFiles.push_back(m_letters[i].imageFile);
    }
    for (const char* image : {"arrowrht.gif", "arrowup1.gif", "num.gif"}) m_supportFiles.push_back(image);
}

CHTMIndexGenerator::~CHTMIndexGenerator() = default;

void CHTMIndexGenerator::GetDefaultFileName(std::string& path) { path = m_dataFolder + m_siteName + "_Index.htm"; }

void CHTMIndexGenerator::Generate(std::string& result, const std::string& outputPath, bool interactive) {
    CWaitCursor busy;
    GetDefaultFileName(m_defaultPage);
    m_outputPath = outputPath.empty() ? m_defaultPage : outputPath;
    result = m_outputPath;
    // The previous generation's pages that this one does not write again go once the new
    // pages are in place; the scope starts a new list.
    std::string templatePath = ProgramFolder() + "/Templates/html_index_template.htm";
    const std::vector<std::string> previous = m_generatedFiles;
    const bool replacePrevious = interactive && FileExists(templatePath);
    CGenerationScope generation(*this);
    if (!StageHelperFiles()) RecordFailure("a support file could not be staged");

    CIndexAppletColors colors;
    CQDBParameterStore store(*m_pDB);
    colors.LoadFromDatabase(store);
    bool onePage = colors.GetOnePageOnly() != 0;

    if (!ReadTemplate(templatePath)) {
        RecordFailure("the template " + templatePath + " is missing; no index page written");
        return;
    }
    m_entries.clear();
    for (auto& letter : m_letters) letter.present = false;
    // Read before the new top page replaces the old one, as the list of letter pages is kept in
    // that page.
    const std::vector<std::string> recorded = RecordedSidePages(m_outputPath, GetOutputFolder());

    CProgressScope box(*this, "Creating Index pages");
    const bool written = LoadKeyPhrases() && WritePages(onePage);
    if (!CommitPages(written)) {
        m_generatedFiles = previous;  // still the pages in place
    } else {
        if (replacePrevious) RemoveStalePages(previous);
        // A letter that lost its last entry leaves no page behind, in another run too.
        RemoveUnwrittenSidePages(recorded, m_generatedFiles);
    }
    box.Close();
    // Nothing reads the rows after the pages are written.
    m_entries = {};
    m_linkLines = {};
    // The rows go last because the entries hold pointers into them.
    m_rows = CKeywordRows();
}

bool CHTMIndexGenerator::LoadKeyPhrases() {
    CQDB& db = *m_pDB;
    int mask = LoadKeyPhraseSourceMask(db);
    if (!m_rows.Load(db, mask, [this](bool failed, const char* what) { return QueryFailed(failed, what); }))
        return false;
    // An entry lists its pages by user title, NULL first, then by canonical URL.
    m_rows.SortLinks(false);
    m_linkLines.assign(m_rows.Pages().size(), std::string());
    int links = 0;
    for (const KeywordPhrase& phrase : m_rows.Phrases())
        for (uint32_t at : phrase.pages) links += m_rows.Pages()[at].canonical ? 1 : 0;
    if (m_pProgress) m_pProgress->SetRange(links, 1);
    for (const KeywordPhrase& phrase : m_rows.Phrases()) {
        if (phrase.phrase.empty()) continue;
        bool listed = false;
        for (uint32_t at : phrase.pages) {
            if (!m_rows.Pages()[at].canonical) continue;
            listed = true;
            if (m_pProgress) m_pProgress->StepIt();
        }
        // A phrase whose pages are all non-canonical would be an entry without links, as
        // WriteEntry skips such pages, so it is left out.
        if (!listed) continue;
        int32_t letter = LetterIndexOf(phrase.phrase);
        // An initial that is no letter still makes an entry but marks nothing, and the test keeps
        // it from being used as an index into m_letters.
        if (IsLetterIndex(letter)) m_letters[letter].present = true;
        m_entries.push_back({&phrase, letter});
    }
    return true;
}

void CHTMIndexGenerator::WriteLetterBar(CTextOutput& out, bool onePage) {
    // With separate pages, the first letter present is linked to the top page and the others to
    // their own. If B and D are present, B leads to the top page and D to its letter page.
    bool firstPresent = true;
    for (const CLetterInfo& letter : m_letters) {
        if (!letter.present) continue;
        std::string href;
        if (onePage) {
            // This # starts the anchor and has to stay unencoded, unlike one in a file name.
            href = std::string("#") + letter.letterChar;
        } else {
            // A site name can come from a file name, with blanks or "#".
            std::string target = GetFileNamePart(firstPresent ? m_outputPath : LetterPage(letter.letterChar));
            href = EncodePathSegment(target);
        }
        firstPresent = false;
        out.WriteLine("<a HREF=\"" + EscapeHtml(href) + "\"><img SRC=\"" + letter.imageFile + "\" ALT=\"" +
                      letter.letterText + "\" ALIGN=\"CENTER\" BORDER=\"0\" WIDTH=\"20\" HEIGHT=\"19\"></a>");
    }
}

bool CHTMIndexGenerator::WritePages(bool onePage) {
    // Entries go into page buckets first, so each page is created once whatever order the
    // database gives the initials in (IndexPagesOf).
    std::vector<int32_t> letters;
    letters.reserve(m_entries.size());
    for (const Entry& entry : m_entries) letters.push_back(entry.letter);
    const std::vector<int32_t> pages = IndexPagesOf(letters);
    std::vector<PageItem> mainPage;
    std::array<std::vector<PageItem>, 26> letterPages;
    bool anchored = false;
    // With initials A, A, C on one page, where the A entries belong to the main page, mainPage
    // receives the anchor for A and entries 0 and 1, and letterPages[2] the heading for C and
    // entry 2.
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const int32_t letter = letters[i], page = pages[i];
        // The bar links "#A" to the first letter, which has no heading: give it an anchor.
        if (onePage && !anchored && page == kMainIndexPage && IsLetterIndex(letter)) {
            mainPage.push_back({SIZE_MAX, letter, -1});
            anchored = true;
        }
        std::vector<PageItem>& bucket = page == kMainIndexPage ? mainPage : letterPages[page];
        if (onePage && page != kMainIndexPage && bucket.empty()) bucket.push_back({SIZE_MAX, -1, page});
        bucket.push_back({i, -1, -1});
    }

    auto writeItems = [&](CTextOutput& out, const std::vector<PageItem>& items) {
        for (const PageItem& item : items) {
            if (item.entry != SIZE_MAX) {
                WriteEntry(out, m_entries[item.entry]);
            } else if (item.anchor >= 0) {
                out.WriteLine(std::string("<a name=\"") + m_letters[item.anchor].letterChar + "\"></a>");
            } else {
                const CLetterInfo& e = m_letters[item.heading];
                // The heading brings its own anchor, the target of the bar's link to this letter.
                out.WriteLine(std::string("<p><a name=\"") + e.letterChar + "\"></a><img SRC=\"" + e.imageFile +
                              "\" ALT=\"" + e.letterText + "\" BORDER=\"0\"");
                out.WriteLine("WIDTH=\"19\" HEIGHT=\"19\"> <br>");
            }
        }
    };
    bool ok = true;
    std::vector<std::string> letterFiles;  // recorded in the top page
    // The names are collected before any page is written, since the top page comes first and
    // records them all.
    if (!onePage)
        for (int i = 0; i < 26; ++i)
            if (!letterPages[i].empty()) letterFiles.push_back(LetterPage(m_letters[i].letterChar));
    auto writePage = [&](const std::string& path, const std::vector<const std::vector<PageItem>*>& parts) {
        AddGeneratedFile(path);
        CTextOutput out;
        if (!CreateOutput(out, path)) {
            // One page that cannot be created fails the run, but the remaining pages are still
            // tried.
            ok = false;
            return;
        }
        OutputTemplateHead(out);
        if (path == m_outputPath && !letterFiles.empty()) out.WriteLine(SidePageRecord(letterFiles));
        WriteLetterBar(out, onePage);
        for (const auto* items : parts) writeItems(out, *items);
        OutputTemplateRest(out);
        if (!FinishPage(out)) ok = false;
    };

    if (onePage) {
        // The letter parts follow from A to Z whatever order the entries came in, with the main
        // page's items ahead of them.
        std::vector<const std::vector<PageItem>*> parts{&mainPage};
        for (const auto& page : letterPages)
            if (!page.empty()) parts.push_back(&page);
        writePage(m_outputPath, parts);
    } else {
        writePage(m_outputPath, {&mainPage});
        for (int i = 0; i < 26; ++i)
            if (!letterPages[i].empty()) writePage(LetterPage(m_letters[i].letterChar), {&letterPages[i]});
    }
    return ok;
}

bool CHTMIndexGenerator::StagePublish(const std::string&, const std::string& name,
                                      std::vector<CPublishedFile>& files) {
    std::vector<std::string> pages;
    // The list of files is extended only after the generation was staged; a failure leaves it as
    // it was.
    if (!StageGeneration(name, pages)) return false;
    AddStagedGeneration(pages, files);
    return true;
}

}  // namespace pernoly
