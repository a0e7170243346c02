/*
 * Reads the site database into a tree of CTreeNode, in list mode as folders and pages, in map mode
 * as pages joined by links. List mode keeps its nodes in m_nodeList, where a node's id is its
 * position; map mode keeps them in m_nodeMap under the URL id, and GetNode hides the difference.
 * BuildDirectoryTree must run before SaveTree, which numbers the nodes in pre-order while it
 * writes them. BuildLinkTree comes before SetLinkDepth, which adds levels on top of those kept in
 * m_levels. The Read methods collect rows and note failures in m_queryFailed.
 */
#include "generators/SiteMap.h"

#include <algorithm>

#include "Database/QDB.h"
#include "Database/QDBRowInserter.h"
#include "platform/Text.h"

namespace pernoly {

namespace {

// A text page is a URL whose MIME type has the major type "text", other than a stylesheet or a
// script (PERNOLY_TEXT_PAGE_MIME). "Database order" is URL-id order and folders come in id
// order, so both engines give the same rows in the same order.
constexpr const char* kRootsSql =
    "SELECT ZOL_OPT_ENUMERATE_HTTP.Canonical, ZOL_URL_CANONICAL_203.ZOL_Id, ZOL_URL_CANONICAL_203.ZOL_DirId "
    "FROM ZOL_OPT_ENUMERATE_HTTP, ZOL_URL_CANONICAL_203, ZOL_DIRECTORY "
    "WHERE ZOL_URL_CANONICAL_203.ZOL_Canonical = ZOL_OPT_ENUMERATE_HTTP.Canonical "
    "AND ZOL_DIRECTORY.DirId = ZOL_URL_CANONICAL_203.ZOL_DirId "
    "ORDER BY ZOL_URL_CANONICAL_203.ZOL_Id";

// Takes folders whether or not they hold pages, since a folder without pages may still lead to one
// further down.
constexpr const char* kAllFoldersSql =
    "SELECT DirName, DirId FROM ZOL_DIRECTORY WHERE ParentId = ? ORDER BY DirId";

// The inner conditions are those of kPagesSql, so a folder chosen here is one for which ReadPages
// finds rows. Change the two together: a folder chosen by a looser test would be added and then
// taken out again.
constexpr const char* kFoldersHoldingPagesSql =
    "SELECT DirName, DirId FROM ZOL_DIRECTORY WHERE ParentId = ? AND EXISTS (SELECT * FROM "
    "ZOL_URL_CANONICAL_203, ZOL_URL_INFO, ZOL_MIME WHERE ZOL_URL_CANONICAL_203.ZOL_DirId = ZOL_DIRECTORY.DirId "
    "AND ZOL_URL_INFO.Id = ZOL_URL_CANONICAL_203.ZOL_Id AND ZOL_MIME.Id = ZOL_URL_INFO.MimeId "
    "AND " PERNOLY_TEXT_PAGE_MIME ") ORDER BY DirId";

constexpr const char* kPagesSql =
    "SELECT ZOL_URL_CANONICAL_203.ZOL_Id, ZOL_URL_CANONICAL_203.ZOL_Canonical, ZOL_URL_INFO.UserTitle "
    "FROM ZOL_URL_CANONICAL_203, ZOL_URL_INFO, ZOL_MIME WHERE ZOL_URL_CANONICAL_203.ZOL_DirId = ? "
    "AND ZOL_URL_INFO.Id = ZOL_URL_CANONICAL_203.ZOL_Id AND ZOL_MIME.Id = ZOL_URL_INFO.MimeId "
    "AND " PERNOLY_TEXT_PAGE_MIME " ORDER BY ZOL_URL_CANONICAL_203.ZOL_Id";

// DISTINCT folds several links between the same two pages into one row. NULLS FIRST is spelled out
// because database engines differ in where they sort NULL; the id settles equal titles. This order
// decides the order of the children in the link tree.
constexpr const char* kLinksSql =
    "SELECT DISTINCT ZOL_URL_CANONICAL_203.ZOL_Id, ZOL_URL_CANONICAL_203.ZOL_Canonical, "
    "ZOL_URL_INFO.UserTitle FROM ZOL_REFERENCE_203, ZOL_URL_CANONICAL_203, ZOL_URL_INFO, ZOL_MIME "
    "WHERE ZOL_REFERENCE_203.ZOL_FromUrlId = ? AND ZOL_URL_CANONICAL_203.ZOL_Id = ZOL_REFERENCE_203.ZOL_ToUrlId "
    "AND ZOL_URL_INFO.Id = ZOL_URL_CANONICAL_203.ZOL_Id AND ZOL_MIME.Id = ZOL_URL_INFO.MimeId "
    "AND " PERNOLY_TEXT_PAGE_MIME " ORDER BY ZOL_URL_INFO.UserTitle NULLS FIRST, ZOL_URL_CANONICAL_203.ZOL_Id";

constexpr const char* kUntitled = "(Untitled)";

// "/a/../b/" matches, while "/a..b/" does not: the dots must stand as a whole segment with a slash
// on both sides.
bool IsParentReference(const std::string& dirName) {
    return dirName.find("/../") != std::string::npos;
}

}  // namespace

CSiteMap::CSiteMap(CQDB* connection, bool listMode) : m_connection(connection), m_listMode(listMode ? 1 : 0) {
    m_pageCount = m_connection->CountUrls();
    // Room for the page count and a fifth more, 1200 for 1000 pages, spares the map rehashing
    // while it fills. List mode leaves m_nodeMap empty.
    if (!listMode && m_pageCount > 0) m_nodeMap.reserve(m_pageCount + m_pageCount / 5);
}

// One trailing slash is dropped, then the text after the last remaining slash is taken: "/a//"
// gives "", and so does "docs/", which has no slash left. The cut comes before the decoding, so an
// encoded "%2F" inside a name is not mistaken for a separator.
std::string CSiteMap::LastPathSegment(const std::string& dirName) {
    std::string name = dirName;
    if (!name.empty() && name.back() == '/') name.pop_back();
    size_t slash = name.rfind('/');
    // URLs keep folder names encoded; a reader sees "sub dir" and "日本", not their codes.
    return slash == std::string::npos ? std::string()
                                      : PercentDecodeToShow(std::string_view(name).substr(slash + 1));
}

// Called after a read loop, because a failed query can otherwise look like one with few or no
// rows. The flag stays set through later good queries until the next BuildDirectoryTree or
// BuildLinkTree clears it.
void CSiteMap::NoteFailure(const CQSet& set) {
    if (set.Failed()) m_queryFailed = true;
}

// Fills two parallel lists: folders[i] is the folder of rows[i]. The start URL goes into title,
// not url, so a root shows its address as its name and is saved with an empty Canonical.
void CSiteMap::ReadRoots(std::vector<PageRow>& rows, std::vector<int32_t>& folders) {
    auto set = m_connection->Select(kRootsSql);
    for (; !set->IsEOF(); set->MoveNext()) {
        PageRow row{0, {}, {}};
        int32_t folder = 0;
        set->GetString(1, row.title);
        set->GetInt(2, row.id);
        set->GetInt(3, folder);
        rows.push_back(std::move(row));
        folders.push_back(folder);
    }
    NoteFailure(*set);
}

std::vector<CSiteMap::FolderRow> CSiteMap::ReadFolders(int32_t parentId, bool holdingPagesOnly) {
    std::vector<FolderRow> rows;
    auto set = m_connection->Select(holdingPagesOnly ? kFoldersHoldingPagesSql : kAllFoldersSql, "i", &parentId);
    for (; !set->IsEOF(); set->MoveNext()) {
        FolderRow row{{}, 0};
        set->GetString(1, row.name);
        set->GetInt(2, row.id);
        rows.push_back(std::move(row));
    }
    NoteFailure(*set);
    return rows;
}

// Serves the pages of a folder, the link targets and the start URLs, so the three queries must
// deliver id, URL and title in this column order. The set is owned here and released on return,
// before the caller runs its next query.
std::vector<CSiteMap::PageRow> CSiteMap::ReadPageRows(std::unique_ptr<CQSet> set) {
    std::vector<PageRow> rows;
    for (; !set->IsEOF(); set->MoveNext()) {
        PageRow row{0, {}, {}};
        set->GetInt(1, row.id);
        set->GetString(2, row.url);
        // NULL or empty: the one rule of a page without a title.
        if (!set->GetString(3, row.title) || row.title.empty()) row.title = kUntitled;
        rows.push_back(std::move(row));
    }
    NoteFailure(*set);
    return rows;
}

std::vector<CSiteMap::PageRow> CSiteMap::ReadPages(int32_t folderId) {
    return ReadPageRows(m_connection->Select(kPagesSql, "i", &folderId));
}

// The id equals the position as long as m_nodeCount and the list grow and shrink together; GetNode
// depends on it in list mode. Growth may move the nodes, so callers keep the returned index and
// not a pointer or reference.
int CSiteMap::AddNode(CTreeNode node) {
    node.m_id = m_nodeCount++;
    m_nodeList.push_back(std::move(node));
    return static_cast<int>(m_nodeList.size()) - 1;
}

// ---- directory tree ----

int CSiteMap::BuildDirectoryTree(int depthLimit) {
    // The limit is stored first because BuildDirectoryLevel reads it. The counter and the list are
    // reset together, so that ids start at position 0 again.
    m_builtDepth = depthLimit;
    m_nodeCount = 0;
    m_nodeList.clear();
    m_roots.clear();
    m_queryFailed = false;
    std::vector<PageRow> roots;
    std::vector<int32_t> folders;
    ReadRoots(roots, folders);
    for (size_t i = 0; i < roots.size(); ++i) {
        int index = AddNode(CTreeNode(0, 0, std::string(), roots[i].title, folders[i], 1));
        m_roots.emplace_back(index);
        BuildDirectoryLevel(index, 0);
    }
    return m_queryFailed ? 0 : 1;
}

// A folder is listed only when its subtree holds a text page within the limit: every folder is
// walked, and one whose walk added nothing is taken out again. It is then the last node of the
// list, so the ids of the kept nodes stay their positions. At the last folder level only pages
// count, so only folders that hold pages themselves are asked for there.
void CSiteMap::BuildDirectoryLevel(int nodeIndex, int level) {
    const int childLevel = level + 1;
    const int32_t folderId = m_nodeList[nodeIndex].m_folderId;
    // With a limit of 3, folders appear at levels 1 and 2 and pages at levels 1 to 3; the folders
    // of level 2 are the ones asked to hold pages themselves. With a limit of 1 a root gets its
    // direct pages and no folders.
    if (childLevel < m_builtDepth) {
        for (FolderRow& folder : ReadFolders(folderId, childLevel + 1 >= m_builtDepth)) {
            int index = AddNode(CTreeNode(childLevel, 0, std::string(), LastPathSegment(folder.name), folder.id, 1));
            m_nodeList[nodeIndex].m_children.emplace_back(index);
            BuildDirectoryLevel(index, childLevel);
            if (m_nodeList[index].m_children.empty()) {
                m_nodeList.pop_back();
                --m_nodeCount;
                m_nodeList[nodeIndex].m_children.pop_back();
            }
        }
    }
    // Pages are added after the folders, and GetChildren and SaveTree keep that order.
    for (PageRow& page : ReadPages(folderId)) {
        int index = AddNode(CTreeNode(childLevel, 0, std::move(page.url), std::move(page.title), -1, 0));
        m_nodeList[nodeIndex].m_children.emplace_back(index);
    }
}

bool CSiteMap::SaveTree(int& rank, int nodeId) {
    // Many rows to a statement: the table has a row per page of the site.
    CQDBRowInserter rows(*m_connection, "SiteMap",
                         "INSERT INTO ZOL_APPLET_TREE1 (Rank,Depth,Title,Canonical,NormalImage,OpenImage) VALUES ",
                         "(?,?,?,?,?,?)", "iissss");
    SaveNodes(rows, rank, nodeId);
    return rows.Flush() && !rows.Failed();
}

// Writes the nodes below nodeId, each before its own children. The rank is shared by reference
// through the recursion: a root holding a folder with one page, followed by a page of its own,
// gets ranks 0, 1, 2 and 3 in that order.
void CSiteMap::SaveNodes(CQDBRowInserter& rows, int& rank, int nodeId) {
    static const std::string kNoText;
    // The values must follow the column list and the "iissss" types given in SaveTree. Both image
    // columns are written as empty text.
    auto writeRow = [&](const CTreeNode& node) {
        const int32_t row = rank++, level = node.m_level;
        rows.Int(&row);
        rows.Int(&level);
        rows.Text(&node.m_title);
        rows.Text(&node.m_url);
        rows.Text(&kNoText);
        rows.Text(&kNoText);
        rows.EndRow();
    };
    // Rank 0 marks the outermost call, where nodeId is ignored. Writing the first root raises the
    // rank, so the nested calls take the branch below; a caller starting at another rank would get
    // no roots.
    if (rank == 0) {
        for (const CInteger& root : m_roots) {
            const CTreeNode* node = GetNode(root.Get());
            if (!node) continue;
            writeRow(*node);
            SaveNodes(rows, rank, node->m_id);
        }
        return;
    }
    const CTreeNode* parent = GetNode(nodeId);
    if (!parent) return;
    for (const CInteger& childId : parent->m_children) {
        const CTreeNode* child = GetNode(childId.Get());
        if (!child) continue;
        writeRow(*child);
        if (child->m_hasChildren) SaveNodes(rows, rank, child->m_id);
    }
}

// ---- folder pane ----

int CSiteMap::LoadDirectoryRoots() {
    std::vector<PageRow> roots;
    std::vector<int32_t> folders;
    ReadRoots(roots, folders);
    // Adds to what is there without clearing, so this is meant for one call on a new object.
    for (size_t i = 0; i < roots.size(); ++i)
        m_roots.emplace_back(AddNode(CTreeNode(0, 0, std::string(), roots[i].title, folders[i], 1)));
    return 1;
}

int CSiteMap::LoadSubdirectories(int nodeId) {
    CTreeNode* node = GetNode(nodeId);
    if (!node || !node->m_children.empty()) return 0;
    // Copied out because AddNode below can move the nodes and leave the node pointer dangling; for
    // the same reason the loops go through m_nodeList[nodeId].
    const int32_t folderId = node->m_folderId;
    for (FolderRow& folder : ReadFolders(folderId, false)) {
        if (IsParentReference(folder.name)) continue;
        int index = AddNode(CTreeNode(0, 0, std::string(), LastPathSegment(folder.name), folder.id, 1));
        m_nodeList[nodeId].m_children.emplace_back(index);
    }
    for (PageRow& page : ReadPages(folderId)) {
        int index = AddNode(CTreeNode(0, 0, std::move(page.url), std::move(page.title), -1, 0));
        m_nodeList[nodeId].m_children.emplace_back(index);
    }
    return 1;
}

int CSiteMap::ExpandDirectory(int nodeId, std::vector<CTreeNode>& list) {
    const CTreeNode* node = GetNode(nodeId);
    if (!node) return 0;
    m_expandTarget = &list;
    m_expandCount = 0;
    // Ids count from the copied folder, not from the start of the list: if the list already holds
    // 5 nodes, the folder sits at 5 and id 2 at 7.
    m_expandBase = list.size();
    list.emplace_back(node->m_level, 0, node->m_url, node->m_title, node->m_folderId, node->m_hasChildren);
    LoadDirectoryContents(0, node->m_folderId);
    m_expandTarget = nullptr;
    return 1;
}

// Walks the subtree without a depth limit. Adding one node per raised count keeps id and position
// in step, and the parent is looked up by index after each addition because the list may have
// moved.
void CSiteMap::LoadDirectoryContents(int parentId, int32_t folderId) {
    std::vector<CTreeNode>& list = *m_expandTarget;
    for (FolderRow& folder : ReadFolders(folderId, false)) {
        if (IsParentReference(folder.name)) continue;
        int id = ++m_expandCount;
        list.emplace_back(0, id, std::string(), LastPathSegment(folder.name), folder.id, 1);
        list[m_expandBase + parentId].m_children.emplace_back(id);
        LoadDirectoryContents(id, folder.id);
    }
    for (PageRow& page : ReadPages(folderId)) {
        int id = ++m_expandCount;
        list.emplace_back(0, id, std::move(page.url), std::move(page.title), -1, 0);
        list[m_expandBase + parentId].m_children.emplace_back(id);
    }
}

// ---- link tree ----

int CSiteMap::BuildLinkTree(int depth) {
    m_nodeMap.clear();
    m_roots.clear();
    m_levels.clear();
    m_queryFailed = false;
    m_builtDepth = m_shownDepth = depth;
    // A depth of 3 builds levels 0, 1 and 2. The order is fixed, as a level is found from the
    // links of the one before.
    for (int level = 0; level < depth; ++level) AddLinkLevel(level);
    return 1;
}

int CSiteMap::SetLinkDepth(int depth) {
    if (depth == m_shownDepth) return 1;
    if (depth > m_shownDepth) {
        // With 3 levels built and 2 shown, a request for 5 adds levels 3 and 4; a request for 3
        // adds nothing and just shows more.
        for (int level = m_builtDepth; level < depth; ++level) AddLinkLevel(level);
        // Levels built earlier stay, so a later, deeper request does not build them again.
        m_builtDepth = std::max(m_builtDepth, depth);
    }
    m_shownDepth = depth;
    return 1;
}

void CSiteMap::AddLinkLevel(int level) {
    // Grown before the loops, since resizing m_levels while walking the level above would
    // invalidate that walk.
    if (static_cast<int>(m_levels.size()) <= level) m_levels.resize(level + 1);
    if (level == 0) {
        for (PageRow& page : ReadPageRows(m_connection->GetStartUrlTitles())) {
            uint32_t key = static_cast<uint32_t>(page.id);
            if (m_nodeMap.count(key)) continue;
            m_nodeMap.emplace(key, CTreeNode(0, page.id, std::move(page.url), std::move(page.title), 0, 0));
            m_roots.emplace_back(page.id);
            m_levels[0].push_back(key);
        }
        return;
    }
    for (uint32_t parentKey : m_levels[level - 1]) {
        int32_t parentId = static_cast<int32_t>(parentKey);
        std::vector<PageRow> links = ReadPageRows(m_connection->Select(kLinksSql, "i", &parentId));
        // This reference survives the insertions below: an unordered_map may rehash but does not
        // move its elements.
        CTreeNode& parent = m_nodeMap.at(parentKey);
        for (PageRow& page : links) {
            uint32_t key = static_cast<uint32_t>(page.id);
            // Levels are built in rising order, so the first place found is the nearest. If A
            // links to B and C, and B also links to C, then C stays under A at level 1. Links back
            // to a placed page, or to the page itself, end here too, which keeps cycles out.
            if (m_nodeMap.count(key)) continue;
            m_nodeMap.emplace(key, CTreeNode(level, page.id, std::move(page.url), std::move(page.title), 0, 0));
            parent.m_children.emplace_back(page.id);
            m_levels[level].push_back(key);
        }
        if (!links.empty()) parent.m_hasChildren = 1;
    }
}

// ---- both modes ----

CTreeNode* CSiteMap::GetNode(int nodeId) {
    return const_cast<CTreeNode*>(static_cast<const CSiteMap*>(this)->GetNode(nodeId));
}

// In list mode the pointer holds until the next AddNode, which may move the nodes; in map mode it
// holds until the tree is rebuilt.
const CTreeNode* CSiteMap::GetNode(int nodeId) const {
    if (m_listMode) {
        if (nodeId < 0 || static_cast<size_t>(nodeId) >= m_nodeList.size()) return nullptr;
        return &m_nodeList[nodeId];
    }
    auto it = m_nodeMap.find(static_cast<uint32_t>(nodeId));
    return it == m_nodeMap.end() ? nullptr : &it->second;
}

int CSiteMap::HasChildren(int nodeId) const {
    const CTreeNode* node = GetNode(nodeId);
    if (!node) return 0;
    if (!m_listMode && node->m_level >= m_shownDepth) return 0;
    return node->m_hasChildren;
}

// Appends copies to the list. The count takes in children that exist but lie below the shown
// depth, so after a smaller SetLinkDepth it can exceed the number of nodes appended.
int CSiteMap::GetChildren(int nodeId, std::vector<CTreeNode>& list) const {
    const CTreeNode* node = GetNode(nodeId);
    if (!node) return 0;
    int count = 0;
    for (const CInteger& childId : node->m_children) {
        const CTreeNode* child = GetNode(childId.Get());
        if (!child) continue;
        ++count;
        if (m_listMode || child->m_level < m_shownDepth) list.push_back(*child);
    }
    return count;
}

int CSiteMap::GetRoots(std::vector<CTreeNode>& list) const {
    int count = 0;
    for (const CInteger& rootId : m_roots) {
        if (const CTreeNode* root = GetNode(rootId.Get())) {
            list.push_back(*root);
            ++count;
        }
    }
    return count;
}

}  // namespace pernoly
