// The scope of a scan: the sorted URL-prefix lists that decide which links are followed, the
// lower-case and index-file rules that normalise link texts, and the link filters by scheme
// and folder depth. Built before the workers start and only read afterwards.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pernoly {

// A URL prefix in a sorted scope list.
class CCompareItem {
public:
    explicit CCompareItem(std::string text) : m_text(std::move(text)) {}
    // 0 when url starts with the prefix; positive when the prefix sorts after url's first
    // bytes, negative when before (strncmp over the prefix's length).
    int Compare(const std::string& url) const;
    const std::string& GetText() const { return m_text; }
    int32_t GetLength() const { return static_cast<int32_t>(m_text.size()); }

private:
    std::string m_text;
};

// An index-file item: under this URL prefix, a last segment of this name stands for its folder.
class CCompareItemSuffix : public CCompareItem {
public:
    CCompareItemSuffix(std::string prefix, std::string name) : CCompareItem(std::move(prefix)), m_name(std::move(name)) {}
    const std::string& GetName() const { return m_name; }
    int32_t GetNameLength() const { return static_cast<int32_t>(m_name.size()); }

private:
    std::string m_name;
};

class CQScanScope {
public:
    // Each setter drops rows with an empty text and sorts the rest by byte order.
    void SetIncludePrefixes(const std::vector<std::string>& prefixes);
    void SetExcludePrefixes(const std::vector<std::string>& prefixes);
    void SetLowercasePrefixes(const std::vector<std::string>& prefixes);
    // (URL prefix, file name) pairs.
    void SetIndexFileNames(const std::vector<std::pair<std::string, std::string>>& items);

    // Under some include prefix and under no exclude prefix; nothing is in scope without an
    // include prefix.
    bool IsInScope(const std::string& url) const;
    bool IsLowercasePrefix(const std::string& url) const;
    bool HasLowercasePrefixes() const { return !m_lowercase.empty(); }
    // Offers the names of the index-file items whose prefix the url starts with, in list
    // order, to tryRemove until one answers true; answers whether one did.
    bool RemoveIndexFileName(const std::string& url, const std::function<bool(const std::string& name)>& tryRemove) const;

    const std::vector<CCompareItem>& IncludePrefixes() const { return m_include; }
    const std::vector<CCompareItem>& ExcludePrefixes() const { return m_exclude; }
    const std::vector<CCompareItem>& LowercasePrefixes() const { return m_lowercase; }
    const std::vector<CCompareItemSuffix>& IndexFileNames() const { return m_indexFiles; }

    // The paths of the file start URLs. A file site is the folder its start URL names, as a
    // web site is its host's root: a file link's depth counts from the deepest of these
    // folders that holds it.
    void SetFileStartPaths(const std::vector<std::string>& paths);
    // The part of a file link's path that the depth limit counts: below its start folder, as
    // "/..."; the whole path when no start folder holds it.
    std::string_view FileDepthPath(std::string_view path) const;
    // The folder a start URL's path names: the path without a last segment that has an
    // extension.
    static std::string StartFolderOf(const std::string& path);

    // http, https and file.
    static bool IsSchemeFollowed(int32_t schemeCode);
    // The path's '/' count after the first exceeds no limit; a negative limit and schemes
    // other than http, https and file have none.
    static bool IsWithinDepth(int32_t schemeCode, std::string_view path, int32_t maxSubDirDepth);

private:
    std::vector<CCompareItem> m_include, m_exclude, m_lowercase;
    std::vector<CCompareItemSuffix> m_indexFiles;
    std::vector<std::string> m_fileFolders;  // without the last '/', the deepest first
};

}  // namespace pernoly
