/*
 * Decides which URLs a crawl may take, by byte-wise, case-sensitive prefix tests, and how deep
 * below a start folder a path lies. The setters replace sorted lists that the const queries walk
 * in order, so the early end of each prefix walk is right only while the lists stay sorted.
 * Nothing here locks: the setters must have finished before other threads query.
 */
#include "Database/QScanScope.h"

#include <algorithm>
#include <cstring>

#include "backend/UrlString.h"

namespace pernoly {

// Compares only the prefix's own length, so 0 means that the url starts with it, and a positive
// result that the prefix sorts after the url.
int CCompareItem::Compare(const std::string& url) const {
    return std::strncmp(m_text.c_str(), url.c_str(), m_text.size());
}

namespace {

std::vector<CCompareItem> SortedItems(const std::vector<std::string>& texts) {
    std::vector<CCompareItem> items;
    // An empty prefix would compare equal to every url, so it is left out.
    for (const auto& text : texts)
        if (!text.empty()) items.emplace_back(text);
    std::stable_sort(items.begin(), items.end(),
              [](const CCompareItem& a, const CCompareItem& b) { return std::strcmp(a.GetText().c_str(), b.GetText().c_str()) < 0; });
    return items;
}

// The first item of the sorted list that the url starts with, or null. The walk ends at the
// first prefix that sorts after the url, since no later one can match.
template <typename Item>
const Item* FirstPrefixOf(const std::vector<Item>& items, const std::string& url) {
    for (const auto& item : items) {
        int c = item.Compare(url);
        if (c > 0) return nullptr;
        if (c == 0) return &item;
    }
    return nullptr;
}

}  // namespace

void CQScanScope::SetIncludePrefixes(const std::vector<std::string>& prefixes) { m_include = SortedItems(prefixes); }
void CQScanScope::SetExcludePrefixes(const std::vector<std::string>& prefixes) { m_exclude = SortedItems(prefixes); }
void CQScanScope::SetLowercasePrefixes(const std::vector<std::string>& prefixes) { m_lowercase = SortedItems(prefixes); }

void CQScanScope::SetIndexFileNames(const std::vector<std::pair<std::string, std::string>>& items) {
    m_indexFiles.clear();
    for (const auto& [prefix, name] : items)
        if (!prefix.empty() && !name.empty()) m_indexFiles.emplace_back(prefix, name);
    // Stable, so names given for the same prefix are tried in the order they came.
    std::stable_sort(m_indexFiles.begin(), m_indexFiles.end(), [](const CCompareItemSuffix& a, const CCompareItemSuffix& b) {
        return std::strcmp(a.GetText().c_str(), b.GetText().c_str()) < 0;
    });
}

bool CQScanScope::IsInScope(const std::string& url) const {
    // With no include prefixes nothing is in scope; an exclude match overrides an include match.
    if (!FirstPrefixOf(m_include, url)) return false;
    return FirstPrefixOf(m_exclude, url) == nullptr;
}

bool CQScanScope::IsLowercasePrefix(const std::string& url) const { return FirstPrefixOf(m_lowercase, url) != nullptr; }

bool CQScanScope::RemoveIndexFileName(const std::string& url,
                                      const std::function<bool(const std::string& name)>& tryRemove) const {
    for (const auto& item : m_indexFiles) {
        int c = item.Compare(url);
        if (c > 0) return false;
        // A refused removal goes on to the next name, perhaps under a longer prefix.
        if (c == 0 && tryRemove(item.GetName())) return true;
    }
    return false;
}

std::string CQScanScope::StartFolderOf(const std::string& path) {
    std::string folder = path;
    const size_t slash = folder.rfind('/'), dot = folder.rfind('.');
    // "/docs/index.htm" gives "/docs/", while "/v1.2/docs" stays whole because its last dot comes
    // before the last slash.
    if (slash != std::string::npos && dot != std::string::npos && slash < dot) folder.erase(slash + 1);
    return folder;
}

void CQScanScope::SetFileStartPaths(const std::vector<std::string>& paths) {
    m_fileFolders.clear();
    for (const auto& path : paths) {
        std::string folder = StartFolderOf(path);
        if (!folder.empty() && folder.back() == '/') folder.pop_back();
        m_fileFolders.push_back(std::move(folder));
    }
    // Longest first, so that a nested start folder wins over its parent.
    std::stable_sort(m_fileFolders.begin(), m_fileFolders.end(),
                     [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

std::string_view CQScanScope::FileDepthPath(std::string_view path) const {
    // The slash test keeps folder "/docs" from matching "/docs2/x"; "/docs/a/b.htm" gives
    // "/a/b.htm".
    for (const auto& folder : m_fileFolders)
        if (path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/'))
            return path.substr(folder.size());
    return path;
}

bool CQScanScope::IsSchemeFollowed(int32_t schemeCode) { return schemeCode >= kSchemeHttp && schemeCode <= kSchemeFile; }

bool CQScanScope::IsWithinDepth(int32_t schemeCode, std::string_view path, int32_t maxSubDirDepth) {
    // A negative maximum means no limit.
    if (!IsSchemeFollowed(schemeCode) || maxSubDirDepth < 0) return true;
    // "/a/b/c.htm" reaches depth 2, so a maximum of 1 refuses it.
    int64_t depth = -1;  // the first '/' counts 0
    for (char c : path)
        if (c == '/' && ++depth > maxSubDirDepth) return false;
    return true;
}

}  // namespace pernoly
