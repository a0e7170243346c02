// The site's tree built from the site database, in one of two ways chosen at construction:
// - list mode, the directory tree: one root per start URL, below it the folders and the text
//   pages of each folder down to a depth limit; saved in pre-order into ZOL_APPLET_TREE1, which
//   every site-map output reads. The same mode serves the editor's folder pane.
// - map mode, the link tree: the visited start URLs, then level by level the text pages they
//   link to, each page once, at its smallest link distance.
// Every query runs on the document's connection; each step reads its rows whole before it
// walks further, so no result set stays open across the recursion.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "generators/TreeNode.h"

namespace pernoly {

class CQDB;
class CQDBRowInserter;
class CQSet;

class CSiteMap {
public:
    CSiteMap(CQDB* connection, bool listMode);
    CSiteMap(const CSiteMap&) = delete;
    CSiteMap& operator=(const CSiteMap&) = delete;

    // List mode. The whole directory tree; 0 when a query failed (the tree then lacks rows
    // and must not replace a saved one), else 1.
    int BuildDirectoryTree(int depthLimit);
    // Writes the tree in pre-order into ZOL_APPLET_TREE1; call once with (0, 0). False when a
    // row could not be written.
    bool SaveTree(int& rank, int nodeId);
    // The folder pane: the roots alone, then one folder's direct contents on demand, once.
    int LoadDirectoryRoots();
    int LoadSubdirectories(int nodeId);
    // A copy of the folder (id 0) and then its whole subtree as new nodes, ids their positions
    // in the list.
    int ExpandDirectory(int nodeId, std::vector<CTreeNode>& list);

    // Map mode.
    int BuildLinkTree(int depth);
    int SetLinkDepth(int depth);

    // Both modes.
    int HasChildren(int nodeId) const;
    int GetChildren(int nodeId, std::vector<CTreeNode>& list) const;
    int GetRoots(std::vector<CTreeNode>& list) const;
    // The map's own node, valid while the map lives; null when no node has the id.
    CTreeNode* GetNode(int nodeId);
    const CTreeNode* GetNode(int nodeId) const;

    int GetPageCount() const { return m_pageCount; }
    int GetBuiltDepth() const { return m_builtDepth; }
    int GetShownDepth() const { return m_shownDepth; }
    bool IsListMode() const { return m_listMode != 0; }

    // A folder's name as the tree shows it: the last segment of "/a/b/" is "b", percent-decoded
    // (PercentDecodeToShow); "/" gives "".
    static std::string LastPathSegment(const std::string& dirName);

private:
    struct FolderRow {
        std::string name;
        int32_t id;
    };
    struct PageRow {
        int32_t id;
        std::string url;
        std::string title;
    };

    void BuildDirectoryLevel(int nodeIndex, int level);
    void SaveNodes(CQDBRowInserter& rows, int& rank, int nodeId);
    void LoadDirectoryContents(int parentIndex, int32_t folderId);
    void AddLinkLevel(int level);
    int AddNode(CTreeNode node);

    // The rows of the queries; a failed query leaves m_queryFailed set.
    void ReadRoots(std::vector<PageRow>& rows, std::vector<int32_t>& folders);
    std::vector<FolderRow> ReadFolders(int32_t parentId, bool holdingPagesOnly);
    std::vector<PageRow> ReadPages(int32_t folderId);
    std::vector<PageRow> ReadPageRows(std::unique_ptr<CQSet> set);
    void NoteFailure(const CQSet& set);

    CQDB* m_connection;
    int32_t m_pageCount = 0;
    int32_t m_builtDepth = 0;
    int32_t m_shownDepth = 0;
    std::unordered_map<uint32_t, CTreeNode> m_nodeMap;
    std::vector<CTreeNode> m_nodeList;
    std::vector<CInteger> m_roots;
    int32_t m_listMode;
    int32_t m_nodeCount = 0;
    std::vector<CTreeNode>* m_expandTarget = nullptr;
    int32_t m_expandCount = 0;
    size_t m_expandBase = 0;  // where the expanded folder sits in the expand target

    // The link tree's levels in the order their nodes were added, so that a page linked from
    // several parents of one level always goes to the same one.
    std::vector<std::vector<uint32_t>> m_levels;
    bool m_queryFailed = false;
};

}  // namespace pernoly
