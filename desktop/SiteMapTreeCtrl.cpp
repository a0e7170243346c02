/*
 * Keeps the edited site map as a tree under a hidden root, with a CTreeNode stored in the items,
 * and reads and writes it as a flat list of rows with depths. Drops and the Move commands go
 * through CopyBranch, which takes its source from the palette or from this tree according to
 * m_internalDrag and m_internalMove, so those flags must be set around the call. A move is a copy
 * followed by deleting the source, so a moved item gets a new id and old ids must not be kept.
 * Changes made by the user set m_modified.
 */
#include "desktop/SiteMapTreeCtrl.h"

#include <wx/dnd.h>
#include <wx/menu.h>
#include <wx/wupdlock.h>

#include "Database/QDB.h"
#include "desktop/EditorDialogs.h"
#include "desktop/SiteMapFrame.h"
#include "desktop/SiteMapImages.h"
#include "desktop/WxText.h"
#include "platform/Shell.h"

namespace pernoly {

namespace {

// The editor's tree as the drop target of palette drags.
class CSiteMapDropTarget : public wxDropTarget {
public:
    explicit CSiteMapDropTarget(CSiteMapTreeCtrl* tree) : m_tree(tree) {
        // The drop target owns this object. Its format makes wx accept palette drags only, and
        // GetData fills it when a drop arrives.
        SetDataObject(new wxCustomDataObject(PaletteDragFormat()));
    }
    wxDragResult OnDragOver(wxCoord x, wxCoord y, wxDragResult) override {
        m_tree->HighlightDropTarget(m_tree->ItemAt(wxPoint(x, y)));
        return wxDragCopy;
    }
    void OnLeave() override { m_tree->HighlightDropTarget(wxTreeItemId()); }
    wxDragResult OnData(wxCoord x, wxCoord y, wxDragResult def) override {
        // GetData must succeed for the drop to count, but the token it fetches is not read: what
        // was dragged comes from the sheet.
        if (!GetData()) return wxDragNone;
        m_tree->DropFromPalette(m_tree->ItemAt(wxPoint(x, y)));
        // A move is reported as a copy because the palette keeps its node after the drop.
        return def == wxDragMove ? wxDragCopy : def;
    }

private:
    CSiteMapTreeCtrl* m_tree;
};

}  // namespace

CSiteMapTreeCtrl::CSiteMapTreeCtrl(wxWindow* parent, int id)
    : wxTreeCtrl(parent, id, wxDefaultPosition, wxDefaultSize,
                 wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_HIDE_ROOT | wxTR_SINGLE | wxBORDER_SUNKEN) {
    // The root is hidden and holds no node; it only serves as the parent of the top-level items.
    // NodeOf, the delete and move commands and the drops therefore treat it apart.
    m_root = AddRoot("");
    SetDropTarget(new CSiteMapDropTarget(this));
    Bind(wxEVT_TREE_BEGIN_DRAG, [this](wxTreeEvent& e) {
        if (!e.GetItem().IsOk()) return;
        BeginInternalDrag(e.GetItem());
        // wx cancels a tree drag unless the handler allows it, and without this no end-drag event
        // would follow.
        e.Allow();
    });
    Bind(wxEVT_TREE_END_DRAG, [this](wxTreeEvent& e) { DropInternal(e.GetItem()); });
    Bind(wxEVT_TREE_ITEM_MENU, &CSiteMapTreeCtrl::OnContextMenu, this);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnNew(); }, kNew);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnEdit(); }, kEdit);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnDelete(); }, kDelete);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnMoveUp(); }, kMoveUp);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnMoveDown(); }, kMoveDown);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnBrowse(); }, kBrowse);
}

CSiteMapTreeCtrl::~CSiteMapTreeCtrl() = default;

// Returns null for an invalid item, the root and an item without node data. The pointer leads into
// the item's own data, so it dies with the item.
CTreeNode* CSiteMapTreeCtrl::NodeOf(const wxTreeItemId& item) const {
    if (!item.IsOk() || item == m_root) return nullptr;
    auto* data = dynamic_cast<CSiteMapItemData*>(GetItemData(item));
    return data ? &data->Node() : nullptr;
}

// The after argument has three meanings: invalid appends as last child, equal to the parent
// inserts as first child, and a sibling inserts right behind it. An invalid parent stands for the
// root. The tree takes ownership of the item data.
wxTreeItemId CSiteMapTreeCtrl::AddNode(const wxTreeItemId& parent, const wxTreeItemId& after, CTreeNode node,
                                       int image, int selectedImage) {
    const wxTreeItemId p = parent.IsOk() ? parent : m_root;
    // The title is read before the node is moved into the item data, since the moved-from node may
    // have lost it.
    const wxString text = Wx(node.m_title);
    auto* data = new CSiteMapItemData(std::move(node));
    if (!after.IsOk()) return AppendItem(p, text, image, selectedImage, data);
    if (after == p) return InsertItem(p, 0, text, image, selectedImage, data);
    return InsertItem(p, after, text, image, selectedImage, data);
}

// Returns false and leaves the tree and m_empty alone when there is no row set or it has no rows.
// Loading appends to whatever the tree already holds.
bool CSiteMapTreeCtrl::LoadRows(CQDB& db) {
    auto set = db.GetAppletTree();
    if (!set) return false;
    const std::vector<CSiteMapRow> rows = ReadSiteMapRows(*set);
    if (rows.empty()) return false;
    LoadLevel(rows, 0, 0, m_root, nullptr);
    m_empty = false;
    return true;
}

// Adds rows from index next on under parent until a row is shallower than level, and returns that
// row's index for the caller to place. The pending row is the one that made the caller descend, so
// it is added first. With depths 0, 2, 1 the second row opens level 2 below the first item; the
// third ends that level and, being deeper than 0, opens level 1 below the same first item, so both
// become its children.
size_t CSiteMapTreeCtrl::LoadLevel(const std::vector<CSiteMapRow>& rows, size_t next, int level,
                                   const wxTreeItemId& parent, const CSiteMapRow* pending) {
    auto add = [&](const CSiteMapRow& row) {
        CTreeNode node(level, 0, row.url, row.title.empty() ? "(untitled)" : row.title, -1, 0);
        return AddNode(parent, wxTreeItemId(), std::move(node), kImagePage, kImageSelectedPage);
    };
    wxTreeItemId last;
    if (pending) last = add(*pending);
    while (next < rows.size()) {
        const CSiteMapRow& row = rows[next];
        if (row.depth > level) {
            // Any jump in depth is one level: the row goes below the last item of this level.
            next = LoadLevel(rows, next + 1, row.depth, last.IsOk() ? last : parent, &row);
        } else if (row.depth < level) {
            return next;
        } else {
            last = add(row);
            ++next;
        }
    }
    return next;
}

// Writes the item, then its children, in preorder. A item holding B, followed by C, gives rank and
// depth 0/0, 1/1 and 2/0, which is the order LoadLevel needs to rebuild the tree. The rank is
// shared by the whole walk, and the first failed write clears ok, which stops the walk at each
// level.
void CSiteMapTreeCtrl::SaveItem(CQDB& db, const wxTreeItemId& item, int depth, int& rank, bool& ok) {
    if (!ok) return;
    static const std::string kNoText;
    // An item without a node writes no row but uses up its rank.
    if (const CTreeNode* node = NodeOf(item))
        ok = db.AddAppletTreeNode(rank, depth, node->m_title, &node->m_url, &kNoText, &kNoText);
    ++rank;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = GetFirstChild(item, cookie); child.IsOk() && ok; child = GetNextChild(item, cookie))
        SaveItem(db, child, depth + 1, rank, ok);
}

bool CSiteMapTreeCtrl::SaveRows(CQDB& db) {
    int rank = 0;
    bool ok = true;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId item = GetFirstChild(m_root, cookie); item.IsOk() && ok; item = GetNextChild(m_root, cookie))
        SaveItem(db, item, 0, rank, ok);
    return ok;
}

// Copies a branch inside this tree, keeping each item's images. Nodes are copied by value, so the
// source can be deleted afterwards. The parent must not lie inside the source, or the loop would
// meet its own copies; DropInternal checks this.
wxTreeItemId CSiteMapTreeCtrl::CopyItem(const wxTreeItemId& source, const wxTreeItemId& parent,
                                        const wxTreeItemId& after) {
    const int image = GetItemImage(source, wxTreeItemIcon_Normal);
    const int selected = GetItemImage(source, wxTreeItemIcon_Selected);
    wxTreeItemId copy;
    if (const CTreeNode* node = NodeOf(source)) {
        copy = AddNode(parent, after, *node, image, selected);
    } else {
        const wxTreeItemId p = parent.IsOk() ? parent : m_root;
        copy = !after.IsOk() ? AppendItem(p, GetItemText(source), image, selected)
               : after == p  ? InsertItem(p, 0, GetItemText(source), image, selected)
                             : InsertItem(p, after, GetItemText(source), image, selected);
    }
    wxTreeItemIdValue cookie;
    // Children are appended in source order, so only the top item needs a position.
    for (wxTreeItemId child = GetFirstChild(source, cookie); child.IsOk(); child = GetNextChild(source, cookie))
        CopyItem(child, copy, wxTreeItemId());
    return copy;
}

wxTreeItemId CSiteMapTreeCtrl::CopyPaletteItem(wxTreeCtrl& palette, const wxTreeItemId& source,
                                               const wxTreeItemId& parent, const wxTreeItemId& after) {
    const CTreeNode* node = m_sheet->GetNodeForItem({source, -1});
    // An item the sheet has no node for is left out together with everything below it.
    if (!node) return wxTreeItemId();
    const wxTreeItemId copy = AddNode(parent, after, *node, palette.GetItemImage(source, wxTreeItemIcon_Normal),
                                      palette.GetItemImage(source, wxTreeItemIcon_Selected));
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = palette.GetFirstChild(source, cookie); child.IsOk();
         child = palette.GetNextChild(source, cookie))
        CopyPaletteItem(palette, child, copy, wxTreeItemId());
    return copy;
}

// Rebuilds the folder tree from the flat m_directoryNodes list, where a node's m_children hold
// indices into that same list. The list must stay filled until the recursion is done.
void CSiteMapTreeCtrl::CopyDirectoryChildren(const wxTreeItemId& item, size_t index) {
    const std::vector<CInteger> children = m_directoryNodes[index].m_children;
    for (const CInteger& child : children) {
        // The copy dialog's Cancel stops the copy before the next node.
        if (m_copyDlg && m_copyDlg->Cancelled()) return;
        const size_t at = static_cast<size_t>(child.Get());
        // An index outside the list is skipped; a negative one becomes a huge size_t and fails the
        // same test.
        if (at >= m_directoryNodes.size()) continue;
        const CTreeNode& node = m_directoryNodes[at];
        const bool folder = node.m_folderId >= 0;
        const wxTreeItemId copy = AddNode(item, wxTreeItemId(), node, folder ? kImageFolder : kImagePage,
                                          folder ? kImageOpenFolder : kImageSelectedPage);
        CopyDirectoryChildren(copy, at);
    }
}

// Copies one branch and returns its top item, or an invalid id if nothing was copied. The palette
// is the source only while it is open and neither internal flag is set; an invalid source then
// means the item being dragged. Only the Links page and copies within this tree honour after; the
// other two pages append.
wxTreeItemId CSiteMapTreeCtrl::CopyBranch(const wxTreeItemId& source, const wxTreeItemId& parent,
                                          const wxTreeItemId& after) {
    // Drawing is frozen until the method returns, so a large branch does not repaint for each
    // added item.
    wxWindowUpdateLocker noDrawing(this);
    wxTreeItemId top;
    if (m_paletteOpen && m_sheet && !m_internalDrag && !m_internalMove) {
        const CPaletteItem dragged = m_sheet->GetDraggedItem();
        switch (m_sheet->GetActiveIndex()) {
            case CSiteMapSheet::kDirectoryPage: {
                auto& makeDialog = EditorDialogs().copyProgress;
                m_copyDlg = makeDialog ? makeDialog(this) : nullptr;
                m_directoryNodes.clear();
                // Element 0 of the collected list is the dragged item itself, so it is added here
                // and the recursion starts from its children.
                m_sheet->CollectDirectoryNodes({source.IsOk() ? source : dragged.item, -1}, m_directoryNodes);
                if (!m_directoryNodes.empty()) {
                    const bool folder = m_directoryNodes[0].m_folderId >= 0;
                    top = AddNode(parent, wxTreeItemId(), m_directoryNodes[0], folder ? kImageFolder : kImagePage,
                                  folder ? kImageOpenFolder : kImageSelectedPage);
                    CopyDirectoryChildren(top, 0);
                }
                m_directoryNodes.clear();
                m_copyDlg.reset();
                break;
            }
            case CSiteMapSheet::kLinksPage:
                if (CSiteMapTree* palette = m_sheet->GetActivePage()->Tree())
                    top = CopyPaletteItem(*palette, source.IsOk() ? source : dragged.item, parent, after);
                break;
            case CSiteMapSheet::kNewPagesPage:
                if (const CTreeNode* node = m_sheet->GetNodeForItem(dragged))
                    top = AddNode(parent, wxTreeItemId(), *node, kImagePage, kImageSelectedPage);
                break;
            default:
                break;
        }
    } else if (source.IsOk()) {
        top = CopyItem(source, parent, after);
    }
    if (top.IsOk()) m_empty = false;
    return top;
}

void CSiteMapTreeCtrl::DeleteBranch(const wxTreeItemId& item) {
    // The highlighted item may be in the branch being deleted; clearing it first keeps
    // m_dropTarget from holding a dead id.
    HighlightDropTarget(wxTreeItemId());
    if (item.IsOk() && item != m_root) Delete(item);
}

void CSiteMapTreeCtrl::DeleteAllNodes() {
    HighlightDropTarget(wxTreeItemId());
    DeleteChildren(m_root);
    m_empty = true;
}

void CSiteMapTreeCtrl::OnNew() {
    const wxTreeItemId selected = GetSelection();
    if (!selected.IsOk() || selected == m_root) return;
    // Starting New counts as a change, whatever the dialog answers.
    m_modified = true;
    auto& edit = EditorDialogs().editTreeNode;
    std::string title, url;
    if (!edit || !edit(this, title, url) || title.empty()) return;
    const wxTreeItemId item =
        AddNode(selected, wxTreeItemId(), CTreeNode(0, 0, url, title, -1, 0), kImagePage, kImageSelectedPage);
    m_empty = false;
    SetFocus();
    EnsureVisible(item);
    SelectItem(item);
}

void CSiteMapTreeCtrl::OnEdit() {
    const wxTreeItemId selected = GetSelection();
    CTreeNode* node = NodeOf(selected);
    auto& edit = EditorDialogs().editTreeNode;
    if (!node || !edit) return;
    std::string title = node->m_title, url = node->m_url;
    // Cancel or an empty title leaves the node untouched, because the dialog works on copies of
    // the two strings.
    if (!edit(this, title, url) || title.empty()) return;
    node->m_title = title;
    node->m_url = url;
    m_modified = true;
    SetItemText(selected, Wx(title));
    Refresh();
    SetFocus();
    SelectItem(selected);
    if (onNodeChanged) onNodeChanged();
}

void CSiteMapTreeCtrl::OnDelete() {
    const wxTreeItemId selected = GetSelection();
    if (!NodeOf(selected)) return;
    DeleteBranch(selected);
    m_modified = true;
}

void CSiteMapTreeCtrl::MoveSelected(const wxTreeItemId& parent, const wxTreeItemId& after) {
    const wxTreeItemId selected = GetSelection();
    // Without this flag an open palette would make CopyBranch copy from the palette instead of the
    // selected item.
    m_internalMove = true;
    const wxTreeItemId moved = CopyBranch(selected, parent, after);
    m_internalMove = false;
    // The source goes only after the copy, which reads it.
    DeleteBranch(selected);
    m_modified = true;
    SetFocus();
    SelectItem(moved);
}

// The item is placed behind the sibling two places up. In A, B, C, moving C inserts its copy after
// A and gives A, C, B; moving B finds nothing before A, so the parent is passed as after, which
// means first place. The first top-level item stays where it is.
void CSiteMapTreeCtrl::OnMoveUp() {
    const wxTreeItemId selected = GetSelection();
    if (!selected.IsOk() || selected == m_root) return;
    const wxTreeItemId parent = GetItemParent(selected);
    const wxTreeItemId previous = GetPrevSibling(selected);
    if (previous.IsOk()) {
        const wxTreeItemId before = GetPrevSibling(previous);
        MoveSelected(parent, before.IsOk() ? before : parent);
    } else if (parent != m_root) {
        // A first child leaves its parent and goes just before it.
        const wxTreeItemId grandParent = GetItemParent(parent);
        const wxTreeItemId before = GetPrevSibling(parent);
        MoveSelected(grandParent, before.IsOk() ? before : grandParent);
    }
}

void CSiteMapTreeCtrl::OnMoveDown() {
    const wxTreeItemId selected = GetSelection();
    if (!selected.IsOk() || selected == m_root) return;
    // A last child stays: Move Down never leaves the parent.
    const wxTreeItemId next = GetNextSibling(selected);
    // Inserting behind the next sibling and then deleting the original swaps the two: moving A in
    // A, B gives B, A.
    if (next.IsOk()) MoveSelected(GetItemParent(selected), next);
}

void CSiteMapTreeCtrl::OnBrowse() {
    const CTreeNode* node = NodeOf(GetSelection());
    if (node && !node->m_url.empty()) ShellOpen(node->m_url);
}

void CSiteMapTreeCtrl::OnContextMenu(wxTreeEvent& event) {
    const wxTreeItemId item = event.GetItem();
    if (!item.IsOk()) return;
    // The menu commands act on the selection, so the item under the mouse is selected first.
    SelectItem(item);
    wxMenu menu;
    menu.Append(kNew, "New\tCtrl+N");
    menu.Append(kEdit, "Edit\tCtrl+E");
    menu.Append(kDelete, "Delete");
    menu.Append(kMoveUp, "Move Up\tCtrl+U");
    menu.Append(kMoveDown, "Move Down\tCtrl+D");
    menu.Append(kBrowse, "Browse\tCtrl+B");
    PopupMenu(&menu, event.GetPoint());
}

void CSiteMapTreeCtrl::BeginInternalDrag(const wxTreeItemId& item) {
    SelectItem(item);
    m_dragItem = item;
    m_dropTarget = wxTreeItemId();
    m_internalDrag = true;
}

bool CSiteMapTreeCtrl::IsSelfOrDescendant(const wxTreeItemId& item, const wxTreeItemId& of) const {
    for (wxTreeItemId at = item; at.IsOk() && at != m_root; at = GetItemParent(at))
        if (at == of) return true;
    return false;
}

// Ends a drag within this tree by appending the dragged branch to the target, or to the root when
// it is released on no item. Each exit clears m_internalDrag, since a flag left set would make the
// next palette drop look internal.
void CSiteMapTreeCtrl::DropInternal(const wxTreeItemId& target) {
    HighlightDropTarget(wxTreeItemId());
    const wxTreeItemId dragged = m_dragItem;
    m_dragItem = wxTreeItemId();
    if (!m_internalDrag || !dragged.IsOk()) {
        m_internalDrag = false;
        return;
    }
    // Dropping a branch on itself or below itself is refused: the copy would land inside the
    // source and be deleted with it.
    if (target.IsOk() && IsSelfOrDescendant(target, dragged)) {
        m_internalDrag = false;
        return;
    }
    const wxTreeItemId parent = target.IsOk() && target != m_root ? target : m_root;
    const wxTreeItemId copy = CopyBranch(dragged, parent, wxTreeItemId());
    // The hidden root cannot be expanded, so it is left out.
    if (parent != m_root) Expand(parent);
    m_modified = true;
    DeleteBranch(dragged);
    m_internalDrag = false;
    SelectItem(copy);
}

// Ignores drops unless the palette is open and reports a drag. While m_empty is set the branch
// goes to the root, whatever item was hit.
void CSiteMapTreeCtrl::DropFromPalette(const wxTreeItemId& target) {
    HighlightDropTarget(wxTreeItemId());
    if (!m_paletteOpen || !m_sheet || !m_sheet->IsDragging()) return;
    m_sheet->EndDrag();
    const wxTreeItemId parent = target.IsOk() && target != m_root && !m_empty ? target : m_root;
    // The invalid source tells CopyBranch to ask the sheet for the dragged item.
    const wxTreeItemId copy = CopyBranch(wxTreeItemId(), parent, wxTreeItemId());
    if (parent != m_root) Expand(parent);
    m_modified = true;
    m_sheet->SetDragging(false);
    if (copy.IsOk()) SelectItem(copy);
}

wxTreeItemId CSiteMapTreeCtrl::ItemAt(const wxPoint& point) {
    int flags = 0;
    const wxTreeItemId item = HitTest(point, flags);
    // Only the icon or label counts as a hit; a point on the indent or to the right of the label
    // gives no item, so a palette drop there goes to the root.
    return item.IsOk() && (flags & wxTREE_HITTEST_ONITEM) ? item : wxTreeItemId();
}

// At most one item is highlighted, the one in m_dropTarget; an invalid item just clears it. The
// early return avoids redrawing on each mouse move over the same item.
void CSiteMapTreeCtrl::HighlightDropTarget(const wxTreeItemId& item) {
    if (m_dropTarget == item) return;
    if (m_dropTarget.IsOk()) SetItemDropHighlight(m_dropTarget, false);
    m_dropTarget = item;
    if (item.IsOk()) SetItemDropHighlight(item, true);
}

}  // namespace pernoly
