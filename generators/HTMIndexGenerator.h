// The static HTML keyword index: the key phrases of the site's visible text pages in
// alphabetical order, each with links to its pages; one page per initial letter (the first
// letter on the main page) or, with OnePageOnly, one page with anchors.
#pragma once

#include <array>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "generators/AppletFiles.h"
#include "generators/KeywordRows.h"

namespace pernoly {

class CTextOutput;

// One letter of the bar: "A", "a.gif", 'A', and whether the last loading found entries under it.
struct CLetterInfo {
    std::string letterText;
    std::string imageFile;
    char letterChar = 'A';
    bool present = false;
};

class CHTMIndexGenerator : public CAppletFiles {
public:
    explicit CHTMIndexGenerator(CQDB* db);
    ~CHTMIndexGenerator() override;

    void Generate(std::string& result, const std::string& outputPath, bool interactive) override;
    void GetDefaultFileName(std::string& path) override;

protected:
    // Every page generated into the staging folder, and the images.
    bool StagePublish(const std::string& source, const std::string& name,
                      std::vector<CPublishedFile>& files) override;

public:
    // Reads the rows and builds the entry list and the letters present; false when a query
    // failed.
    bool LoadKeyPhrases();
    // Writes the pages of the entry list; false when a page could not be written.
    bool WritePages(bool onePage);
    void WriteLetterBar(CTextOutput& out, bool onePage);

    // The page of a letter beside topPage. It is named after the top page (kw.htm gives
    // kw_B.htm), so that indexes in one folder never share a page and a top page is never one
    // of its own letter pages; the Data folder's default page's (defaultPage) keep the site's
    // name alone (site_Index.htm gives site_B.htm).
    static std::string MakeLetterPageName(const std::string& topPage, const std::string& defaultPage,
                                          char letter);

private:
    // A phrase with at least one page that has a canonical URL, and its letter index.
    struct Entry {
        const KeywordPhrase* phrase;
        int32_t letter;
    };
    void WriteEntry(CTextOutput& out, const Entry& entry);
    std::string LetterPage(char letter) const;
    // Its letter pages' names.
    std::function<bool(const std::string&)> SidePageNames(const std::string& topPage) const override;

    CKeywordRows m_rows;
    // Each page's link line, escaped at its first use: a page stands under many phrases.
    std::vector<std::string> m_linkLines;
    std::vector<Entry> m_entries;
    std::string m_outputPath;
    std::string m_defaultPage;
    std::array<CLetterInfo, 26> m_letters;
};

}  // namespace pernoly
