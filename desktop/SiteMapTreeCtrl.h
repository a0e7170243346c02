// The site-map editor's tree: one item per row of ZOL_APPLET_TREE1, each owning its node
// (title and URL; depth and rank come from the item's place). It loads and saves the table,
// runs the editor's commands, moves branches inside itself and takes drops from the palette.
#pragma once

#include <wx/treectrl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "generators/SiteMapRows.h"
#include "generators/TreeNode.h"

namespace pernoly {

class CQDB;
class CSiteMapSheet;
class ICopyProgress;

// The item data: the node the item owns.
class CSiteMapItemData : public wxTreeItemData {
public:
    explicit CSiteMapItemData(CTreeNode node) : m_node(std::move(node)) {}
    CTreeNode& Node() { return m_node; }

private:
    CTreeNode m_node;
};

class CSiteMapTreeCtrl : public wxTreeCtrl {
public:
    enum { kNew = 61447, kDelete = 61448, kEdit = 61449, kMoveUp = 61450, kMoveDown = 61451, kBrowse = 61520 };

    CSiteMapTreeCtrl(wxWindow* parent, int id);
    ~CSiteMapTreeCtrl() override;

    void SetDocument(CQDB* db) { m_db = db; }
    void SetSheet(CSiteMapSheet* sheet) { m_sheet = sheet; }
    CSiteMapSheet* GetSheet() const { return m_sheet; }
    void SetPaletteOpen(bool open) { m_paletteOpen = open; }
    bool IsPaletteOpen() const { return m_paletteOpen; }
    bool IsModified() const { return m_modified; }
    void SetModified() { m_modified = true; }
    bool IsEmpty() const { return m_empty; }

    // The table into the tree; false, with an empty tree, when it has no row.
    bool LoadRows(CQDB& db);
    // One level of rows below parent, from rows[next]; pending (a row already read) comes first.
    // Answers the index of the first row of a smaller depth, or the end.
    size_t LoadLevel(const std::vector<CSiteMapRow>& rows, size_t next, int level, const wxTreeItemId& parent,
                     const CSiteMapRow* pending);
    // The tree into the (emptied) table in pre-order; false at the first row not written.
    bool SaveRows(CQDB& db);

    // Inserts a copy of the branch (from this tree, or from the palette while it is open and
    // dragging) under parent (none: top level) after the given item (none: last; parent: first).
    wxTreeItemId CopyBranch(const wxTreeItemId& source, const wxTreeItemId& parent, const wxTreeItemId& after);
    void DeleteBranch(const wxTreeItemId& item);
    void DeleteAllNodes();

    void OnNew();
    void OnEdit();
    void OnDelete();
    void OnMoveUp();
    void OnMoveDown();
    void OnBrowse();

    // The internal drag: begins on an item, drops on another (none: top level).
    void BeginInternalDrag(const wxTreeItemId& item);
    void DropInternal(const wxTreeItemId& target);
    // A palette drag released over the tree at the item (none: top level).
    void DropFromPalette(const wxTreeItemId& target);
    // The item under a point of the tree's client area, or none.
    wxTreeItemId ItemAt(const wxPoint& point);
    void HighlightDropTarget(const wxTreeItemId& item);

    CTreeNode* NodeOf(const wxTreeItemId& item) const;
    // Top-level items are the children of the hidden root.
    wxTreeItemId TopParent() const { return m_root; }
    // Runs after the shown item's node changed, so that the URL box can follow.
    std::function<void()> onNodeChanged;

private:
    wxTreeItemId AddNode(const wxTreeItemId& parent, const wxTreeItemId& after, CTreeNode node, int image,
                         int selectedImage);
    wxTreeItemId CopyItem(const wxTreeItemId& source, const wxTreeItemId& parent, const wxTreeItemId& after);
    wxTreeItemId CopyPaletteItem(wxTreeCtrl& palette, const wxTreeItemId& source, const wxTreeItemId& parent,
                                 const wxTreeItemId& after);
    void CopyDirectoryChildren(const wxTreeItemId& item, size_t index);
    bool IsSelfOrDescendant(const wxTreeItemId& item, const wxTreeItemId& of) const;
    void SaveItem(CQDB& db, const wxTreeItemId& item, int depth, int& rank, bool& ok);
    // Moves the selected item's branch after the given item under parent.
    void MoveSelected(const wxTreeItemId& parent, const wxTreeItemId& after);
    void OnContextMenu(wxTreeEvent& event);

    CQDB* m_db = nullptr;
    CSiteMapSheet* m_sheet = nullptr;
    wxTreeItemId m_root;
    bool m_paletteOpen = false;
    bool m_internalDrag = false;
    bool m_internalMove = false;
    wxTreeItemId m_dragItem;
    wxTreeItemId m_dropTarget;
    bool m_modified = false;
    bool m_empty = true;
    std::vector<CTreeNode> m_directoryNodes;
    std::unique_ptr<ICopyProgress> m_copyDlg;
};

}  // namespace pernoly
