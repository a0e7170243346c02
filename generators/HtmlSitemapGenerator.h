// The HTML site map: a top page and one more page for every row with children, each poured into
// "htmlsitemap-template.htm", from the site-map table. A page shows a breadcrumb of the folders
// above it, its folders (linking to their own pages) and its pages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "generators/AppletFiles.h"
#include "generators/SiteMapRows.h"

namespace pernoly {

class CTextOutput;

// A title with the link it stands for and its depth.
class CTitleUrl {
public:
    CTitleUrl(std::string title, std::string url, int32_t depth)
        : m_title(std::move(title)), m_url(std::move(url)), m_depth(depth) {}
    void Assign(const CTitleUrl& other) { *this = other; }
    void Set(std::string title, std::string url, int32_t depth) {
        m_title = std::move(title);
        m_url = std::move(url);
        m_depth = depth;
    }

    std::string m_title;
    std::string m_url;
    int32_t m_depth;
};

// The rows of one generation, read one after the other as a forward-only set.
class CSiteMapRowCursor {
public:
    explicit CSiteMapRowCursor(const std::vector<CSiteMapRow>& rows) : m_rows(rows) {}
    // The next row, or null at the end.
    const CSiteMapRow* Next() { return m_at < m_rows.size() ? &m_rows[m_at++] : nullptr; }

private:
    const std::vector<CSiteMapRow>& m_rows;
    size_t m_at = 0;
};

class CHtmlSitemapGenerator : public CAppletFiles {
public:
    explicit CHtmlSitemapGenerator(CQDB* db);

    // The top page at outputPath (the default file when empty) and every folder page beside it;
    // result is that path, also when the table has no row (nothing is then written).
    void Generate(std::string& result, const std::string& outputPath, bool interactive) override;
    void GetDefaultFileName(std::string& path) override;

protected:
    // Every page generated into the staging folder, and the support files.
    bool StagePublish(const std::string& source, const std::string& name,
                      std::vector<CPublishedFile>& files) override;

public:
    // A folder page's path: the top page's name without its extension (and without the default
    // name's "_TreeHtm"), then "_d_n.htm", in the top page's folder.
    static std::string MakePageName(const std::string& topPage, int depth, int counter);

    // How WriteLevel stopped.
    enum : int {
        kStoppedAtEnd = 0,       // the rows ran out
        kStoppedShallower = 1,   // at a shallower row, handed back
        kStoppedAtRoot = 2,      // at a later root row, handed back to the top page
    };
    // Writes one page and, through recursion, the pages of its folders.
    int WriteLevel(CSiteMapRowCursor& rows, const std::string& pagePath, std::vector<CTitleUrl>& ancestors,
                   const CSiteMapRow*& handedDown);
    // The breadcrumb table; removes the ancestors from position level - 1 on.
    void WriteBreadcrumb(CTextOutput& out, std::vector<CTitleUrl>& ancestors, int level);
    void WriteFolderLinks(CTextOutput& out, std::vector<CTitleUrl>& folders);
    void WritePageLinks(CTextOutput& out, std::vector<CTitleUrl>& pages);

private:
    // Where a root's entry links: the site it stands for.
    std::string RootLink(const CTitleUrl& root) const;
    // Its folder pages' names.
    std::function<bool(const std::string&)> SidePageNames(const std::string& topPage) const override;

    int32_t m_lastRow = 1;    // 1 until the table's last row has been placed on a page
    int32_t m_pageCount = 0;  // folder pages opened in this generation
    int m_nesting = 0;        // pages open now; 1 while the top page is written
    std::string m_topPage;    // the top page of this generation, which names its folder pages
};

}  // namespace pernoly
