// One node of the site's tree as the site-map builder, the site-map generators and the site-map
// editor share it, and the integer that its child and root lists hold.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pernoly {

// One signed 32-bit value: a node index (directory tree) or a URL id (link tree).
class CInteger {
public:
    CInteger() = default;
    explicit CInteger(int32_t value) : m_value(value) {}
    int32_t Get() const { return m_value; }
    void Set(int32_t value) { m_value = value; }
    bool operator==(const CInteger&) const = default;

private:
    int32_t m_value = 0;
};

// A page, a folder or a root. Copies are deep: a copy owns its own child list.
class CTreeNode {
public:
    CTreeNode(int32_t level, int32_t id, std::string url, std::string title, int32_t folderId,
              int32_t hasChildren)
        : m_level(level),
          m_url(std::move(url)),
          m_title(std::move(title)),
          m_hasChildren(hasChildren),
          m_id(id),
          m_folderId(folderId) {}

    int32_t m_level;              // 0 for a root
    std::string m_url;            // empty for a folder and for a directory-tree root
    std::string m_title;          // page title, folder name, or a root's start URL
    int32_t m_hasChildren;        // 1 for roots and folders; link tree: the page links to text pages
    std::vector<CInteger> m_children;  // node indexes (directory tree) or URL ids (link tree)
    int32_t m_id;                 // node index (directory tree) or URL id (link tree)
    int32_t m_folderId;           // ZOL_DIRECTORY id of a root or folder; -1 for a page; 0 in the link tree
};

}  // namespace pernoly
