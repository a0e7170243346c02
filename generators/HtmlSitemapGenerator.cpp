#include "generators/HtmlSitemapGenerator.h"

#include <regex>

#include "Database/QDB.h"
#include "generators/Escape.h"
#include "generators/TextOutput.h"

namespace pernoly {

CHtmlSitemapGenerator::CHtmlSitemapGenerator(CQDB* db) : CAppletFiles(db) {
    m_supportFiles = {"pernolylogo.gif", "closefolder.gif"};
}

void CHtmlSitemapGenerator::GetDefaultFileName(std::string& path) {
    path = m_dataFolder + m_siteName + "_TreeHtm.htm";
}

std::string CHtmlSitemapGenerator::MakePageName(const std::string& topPage, int depth, int counter) {
    std::string stem = SidePageStem(topPage);
    // The default top page's pages keep the site's name alone (127_0_0_1_2_0.htm); any other
    // top page's carry its whole name, so that two site maps in one folder never share a page.
    const size_t name = stem.rfind('/') + 1;  // 0 without a folder
    if (stem.size() - name > kSiteMapTopSuffix.size() && stem.ends_with(kSiteMapTopSuffix))
        stem.erase(stem.size() - kSiteMapTopSuffix.size());
    return stem + "_" + std::to_string(depth) + "_" + std::to_string(counter) + ".htm";
}

std::function<bool(const std::string&)> CHtmlSitemapGenerator::SidePageNames(
    const std::string& topPage) const {
    // Its folder pages' names: the top page's part, then "<depth>_<counter>.htm".
    std::string own = GetFileNamePart(MakePageName(topPage, 0, 0));
    own.erase(own.size() - std::string("0_0.htm").size());
    return [own](const std::string& name) {
        if (name.compare(0, own.size(), own) != 0) return false;
        static const std::regex kNumbers("[0-9]+_[0-9]+\\.htm");
        return std::regex_match(name.begin() + static_cast<std::ptrdiff_t>(own.size()), name.end(), kNumbers);
    };
}

void CHtmlSitemapGenerator::Generate(std::string& result, const std::string& outputPath, bool interactive) {
    std::vector<std::string> previous = m_generatedFiles;
    CGenerationScope scope(*this);
    std::string top = outputPath;
    if (top.empty()) GetDefaultFileName(top);
    result = top;
    if (!StageHelperFiles()) RecordFailure("a support file could not be staged");
    auto set = m_pDB->GetAppletTree();
    std::vector<CSiteMapRow> rows = ReadSiteMapRows(*set);
    // A failed query leaves the pages of the last generation in place, and in the list, so the
    // next generation still replaces them.
    if (QueryFailed(*set, "the site-map rows")) {
        m_generatedFiles = previous;
        return;
    }
    if (rows.empty()) {
        // The previous pages, if any, are not this run's: the path is answered, and not listed.
        RecordNotWritten("the site map has no rows");
        return;
    }
    ReadTemplate(ProgramFolder() + "/Templates/htmlsitemap-template.htm");
    const std::vector<std::string> recorded = RecordedSidePages(top, GetOutputFolder());
    m_lastRow = 1;
    m_pageCount = 0;
    m_nesting = 0;
    m_topPage = top;
    std::vector<CTitleUrl> ancestors;
    CSiteMapRowCursor cursor(rows);
    const CSiteMapRow* handedDown = nullptr;
    WriteLevel(cursor, top, ancestors, handedDown);
    // A map with one page cut short keeps the previous pages, which stay in the list.
    if (!CommitPages()) {
        m_generatedFiles = previous;
        return;
    }
    if (interactive) RemoveStalePages(previous);
    // A folder gone from the tree leaves no page behind, in another run too.
    RemoveUnwrittenSidePages(recorded, m_generatedFiles);
}

int CHtmlSitemapGenerator::WriteLevel(CSiteMapRowCursor& rows, const std::string& pagePath,
                                      std::vector<CTitleUrl>& ancestors, const CSiteMapRow*& handedDown) {
    struct Nesting {
        int& depth;
        explicit Nesting(int& d) : depth(++d) {}
        ~Nesting() { --depth; }
    } nesting(m_nesting);
    const bool topPage = m_nesting == 1;
    CTextOutput out;
    CreateOutput(out, pagePath);
    AddGeneratedFile(pagePath);
    const CSiteMapRow* current = handedDown ? handedDown : rows.Next();
    OutputTemplateHead(out);
    std::vector<CTitleUrl> folders, pages;
    auto writePage = [&] {
        // The top page is written last: every folder page of the map is known.
        if (topPage && m_generatedFiles.size() > 1)
            out.WriteLine(SidePageRecord({m_generatedFiles.begin() + 1, m_generatedFiles.end()}));
        WriteBreadcrumb(out, ancestors, current->level);
        WriteFolderLinks(out, folders);
        WritePageLinks(out, pages);
        OutputTemplateRest(out);
        FinishPage(out);
    };
    const std::string pageName = GetFileNamePart(pagePath);
    for (;;) {
        const CSiteMapRow* next = rows.Next();
        if (!next) {
            // The table's last row goes onto the innermost page open when the rows run out.
            if (m_lastRow) {
                m_lastRow = 0;
                pages.emplace_back(current->title, current->url, current->level);
            }
            writePage();
            return kStoppedAtEnd;
        }
        if (current->level == 0) {
            folders.emplace_back(current->title, current->url, 0);
            ancestors.emplace_back("Home", pageName, 0);
            current = next;
            continue;
        }
        if (next->level > current->level) {
            std::string folderPage = MakePageName(m_topPage, next->level, m_pageCount++);
            folders.emplace_back(current->title, GetFileNamePart(folderPage), current->level);
            ancestors.emplace_back(current->title, GetFileNamePart(folderPage), current->level);
            const CSiteMapRow* stopped = next;
            int how = WriteLevel(rows, folderPage, ancestors, stopped);
            if (how == kStoppedShallower && stopped->level == current->level) {
                current = stopped;
                continue;
            }
            if (how == kStoppedAtRoot && topPage) {
                // A later root continues on the top page, as a root after a depth-1 row does.
                current = stopped;
                continue;
            }
            if (how != kStoppedAtEnd) {
                writePage();
                handedDown = stopped;
                return how;
            }
            continue;
        }
        if (next->level == 0 && current->level > 1) {
            // Every nested page closes; the root row is handed up to the top page.
            pages.emplace_back(current->title, current->url, current->level);
            writePage();
            handedDown = next;
            return kStoppedAtRoot;
        }
        if (next->level == 0 || next->level == current->level) {
            pages.emplace_back(current->title, current->url, current->level);
            current = next;
            continue;
        }
        // 0 < next->level < current->level
        pages.emplace_back(current->title, current->url, current->level);
        writePage();
        handedDown = next;
        return kStoppedShallower;
    }
}

void CHtmlSitemapGenerator::WriteBreadcrumb(CTextOutput& out, std::vector<CTitleUrl>& ancestors, int level) {
    out.WriteLine();
    out.Write("<table border=\"0\" hspace=\"4\" cellspacing=\"2\" width=\"100%\" cellpadding=\"3\">");
    const std::string* currentTitle = nullptr;
    for (int i = 0; i < level && i < static_cast<int>(ancestors.size()); ++i) {
        const CTitleUrl& a = ancestors[i];
        if (i + 1 == static_cast<int>(ancestors.size())) {
            currentTitle = &a.m_title;
            continue;
        }
        out.WriteLine();
        out.Write("<a href=\"" + EscapeHtml(EncodePathSegment(a.m_url)) + "\">" + EscapeHtml(a.m_title) + "</a> :");
    }
    // The table is closed on every page, also one without a current title.
    if (currentTitle)
        out.Write("<tr bgcolor=\"#a0b8c8\"><td width=\"100%\"><nobr><b>" + EscapeHtml(*currentTitle) +
                  "</b></nobr></td></tr>");
    out.Write("</table>");
    out.WriteLine();
    if (level >= 1 && static_cast<size_t>(level - 1) < ancestors.size())
        ancestors.erase(ancestors.begin() + (level - 1), ancestors.end());
    else if (level < 1)
        ancestors.clear();
}

std::string CHtmlSitemapGenerator::RootLink(const CTitleUrl& root) const {
    // A root row has no URL of its own (an empty link would reload the map); its title is the
    // start URL it stands for, unless the user renamed it.
    if (!root.m_url.empty()) return root.m_url;
    if (root.m_title.find("://") != std::string::npos) return root.m_title;
    return m_startUrl;
}

void CHtmlSitemapGenerator::WriteFolderLinks(CTextOutput& out, std::vector<CTitleUrl>& folders) {
    if (!folders.empty()) {
        out.WriteLine();
        out.Write("<hr size=\"0\">");
    }
    for (const CTitleUrl& f : folders) {
        out.WriteLine();
        if (f.m_depth == 0)
            out.Write("<a href=\"" + EscapeHtml(RootLink(f)) + "\"><b>" + EscapeHtml(f.m_title) + "</b></a><br>");
        else
            out.Write("<img src=\"closefolder.gif\"> <a href=\"" + EscapeHtml(EncodePathSegment(f.m_url)) +
                      "\"><b>" + EscapeHtml(f.m_title) + "</b></a><br>");
    }
    folders.clear();
}

void CHtmlSitemapGenerator::WritePageLinks(CTextOutput& out, std::vector<CTitleUrl>& pages) {
    if (!pages.empty()) {
        out.WriteLine();
        out.Write("<hr size=\"0\">");
    }
    for (const CTitleUrl& p : pages) {
        out.WriteLine();
        out.Write("<li><a href=\"" + EscapeHtml(p.m_url) + "\"><b>" + EscapeHtml(p.m_title) + "</b></a></li>");
    }
    pages.clear();
}

bool CHtmlSitemapGenerator::StagePublish(const std::string&, const std::string& name,
                                         std::vector<CPublishedFile>& files) {
    std::vector<std::string> pages;
    if (!StageGeneration(name, pages)) return false;
    AddStagedGeneration(pages, files);
    return true;
}

}  // namespace pernoly
