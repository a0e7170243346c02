/*
 * Shows a floating palette with three tabs, for directories, linked pages and new pages, whose
 * items are dragged into the site map editor. Each page fills a tree or list from the database;
 * tree items carry the node id of an entry in the page's own CSiteMap. A drag starts in the
 * control, which notes the item and raises its dragging flag before running the toolkit's drag.
 * The sheet passes questions about the dragged item to the active page, which turns it back into a
 * node. The frame places itself beside the editor, and an ordinary close only hides it.
 */
#include "desktop/SiteMapFrame.h"

#include <wx/display.h>
#include <wx/dnd.h>
#include <wx/imaglist.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>

#include "Database/QDB.h"
#include "Database/QDBParameterStore.h"
#include "desktop/DesktopIds.h"
#include "desktop/DesktopShell.h"
#include "desktop/GtkNative.h"
#include "desktop/PropertySheet.h"
#include "desktop/SiteMapImages.h"
#include "desktop/WxText.h"
#include "generators/NewPages.h"
#include "generators/SiteMap.h"
#include "generators/TreeAppletColors.h"
#include "generators/WhatNewOption.h"
#include "platform/Shell.h"
#include "platform/StringTable.h"

namespace pernoly {

namespace {

constexpr int kBrowseCommand = 61520;

// The item data of the palette's trees: a node id of the page's map.
class CNodeIdData : public wxTreeItemData {
public:
    explicit CNodeIdData(int id) : id(id) {}
    int id;
};

// Gives -1 for an invalid item and for one without data, such as the hidden root or the empty
// placeholder under an unopened folder. Callers take a negative id to mean that there is no node
// behind the item.
int ItemNodeId(const wxTreeCtrl& tree, const wxTreeItemId& item) {
    auto* data = item.IsOk() ? dynamic_cast<CNodeIdData*>(tree.GetItemData(item)) : nullptr;
    return data ? data->id : -1;
}

// Runs the toolkit's drag of a palette item; the data names the page only, the editor asks
// the sheet for the rest. A drag released anywhere else ends with nothing dropped.
void RunPaletteDrag(wxWindow* source, int pageIndex) {
    wxCustomDataObject data(PaletteDragFormat());
    // The page index travels as one digit, so page 2 is sent as '2'; this form holds for indexes 0
    // to 9. SetData copies the byte, so a local is enough.
    const char index = static_cast<char>('0' + pageIndex);
    data.SetData(1, &index);
    wxDropSource drag(data, source);
    // The call returns only when the drag is over. The data and source objects may therefore live
    // on the stack, and callers can end the drag right after it.
    drag.DoDragDrop(wxDrag_CopyOnly);
}

// Puts the program's control in place of the loaded panel's placeholder.
template <class Control>
Control* AttachPaletteControl(wxPanel* panel, Control* control, const char* controlName) {
    wxXmlResource::Get()->AttachUnknownControl(controlName, control, panel);
    return control;
}

}  // namespace

// Created on the first call rather than at program start, when the toolkit is not yet running.
// Source and target must use this same format to recognise each other.
const wxDataFormat& PaletteDragFormat() {
    static const wxDataFormat format("application/x-pernoly-palette-item");
    return format;
}

// ---------------------------------------------------------------------------------------------
// Drag sources

CSiteMapTree::CSiteMapTree(wxWindow* parent, int id, int pageIndex)
    : wxTreeCtrl(parent, id, wxDefaultPosition, wxSize(260, 260),
                 wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_HIDE_ROOT | wxTR_SINGLE | wxBORDER_SUNKEN),
      m_pageIndex(pageIndex) {
    // The root is hidden but has to exist: the pages hang their top-level items under it and reach
    // it through GetRootItem.
    AddRoot("");
    // The event is not allowed with Allow(), so the control starts no drag of its own; RunDrag
    // runs the drop source instead.
    Bind(wxEVT_TREE_BEGIN_DRAG, [this](wxTreeEvent& e) {
        if (!e.GetItem().IsOk()) return;
        BeginDrag(e.GetItem());
        RunDrag();
    });
}

// Records the item before the drag starts, so that it can be asked for during the drop. Selecting
// it also makes the page show its URL if it was not selected before.
void CSiteMapTree::BeginDrag(const wxTreeItemId& item) {
    draggedItem = item;
    SelectItem(item);
    dragging = true;
}

// EndDrag follows whatever the outcome, so a cancelled drag does not leave the flag raised.
void CSiteMapTree::RunDrag() {
    RunPaletteDrag(this, m_pageIndex);
    EndDrag();
}

// draggedItem keeps its value and only the flag tells whether a drag is running. A second call
// does no further harm, as it just repeats the same two resets.
void CSiteMapTree::EndDrag() {
    dragging = false;
    if (draggedItem.IsOk()) SetItemDropHighlight(draggedItem, false);
}

CMyMultiList::CMyMultiList(wxWindow* parent, int id, int pageIndex)
    : wxListCtrl(parent, id, wxDefaultPosition, wxSize(260, 260),
                 wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_SUNKEN),
      m_pageIndex(pageIndex) {
    Bind(wxEVT_LIST_BEGIN_DRAG, [this](wxListEvent& e) {
        BeginDrag(e.GetIndex());
        RunDrag();
    });
}

// The row number is good only until the list is refilled, which deletes and inserts all rows.
void CMyMultiList::BeginDrag(long row) {
    draggedRow = row;
    dragging = true;
}

void CMyMultiList::RunDrag() {
    RunPaletteDrag(this, m_pageIndex);
    EndDrag();
}

void CMyMultiList::EndDrag() { dragging = false; }

// ---------------------------------------------------------------------------------------------
// Pages

std::string CPalettePage::UrlText() const {
    // Only reads the text; the const_cast is there because the helper is given the window as
    // non-const.
    return WindowText(const_cast<CPalettePage*>(this), IDC_PALETTE_URL);
}

void CPalettePage::ShowUrl(const std::string& url) { SetWindowText(this, IDC_PALETTE_URL, url); }

CDirectoryPage::CDirectoryPage(wxWindow* parent, CQDB* db) : m_map(std::make_unique<CSiteMap>(db, true)) {
    LoadResourcePanel(this, parent, IDD_SITEMAP_DIRECTORY_PAGE);
    m_tree = AttachPaletteControl(this, new CSiteMapTree(this, kTree, CSiteMapSheet::kDirectoryPage), "IDC_1146");
    m_images.reset(CreateSiteMapImageList());
    // SetImageList does not take ownership, unlike AssignImageList: m_images owns the pictures,
    // and the destructor has to detach them.
    m_tree->SetImageList(m_images.get());
    // Bound before the roots are inserted, because the Expand calls at the end of the constructor
    // depend on it to load the first level.
    m_tree->Bind(wxEVT_TREE_ITEM_EXPANDING, [this](wxTreeEvent& e) { OnItemExpanding(e.GetItem()); });
    m_tree->Bind(wxEVT_TREE_SEL_CHANGED, [this](wxTreeEvent& e) {
        const CTreeNode* node = m_map->GetNode(NodeId(e.GetItem()));
        ShowUrl(node ? node->m_url : "");
    });
    Bind(wxEVT_BUTTON, [](wxCommandEvent&) { ShowHelpContext(HID_SITEMAP_DIRECTORY); }, wxID_HELP);

    m_map->LoadDirectoryRoots();
    std::vector<CTreeNode> roots;
    m_map->GetRoots(roots);
    const wxTreeItemId top = m_tree->GetRootItem();
    std::vector<wxTreeItemId> items;
    for (const CTreeNode& root : roots) {
        // Each root is placed first, so the roots show in the reverse of their order.
        const wxTreeItemId item = m_tree->PrependItem(top, Wx(root.m_title), kImageFolder, kImageOpenFolder,
                                                      new CNodeIdData(root.m_id));
        m_tree->AppendItem(item, "");  // placeholder until the folder is opened
        items.push_back(item);
    }
    // Expanding waits until all roots are in place. Each call goes through OnItemExpanding, which
    // swaps the placeholder for the real subfolders.
    for (const wxTreeItemId& item : items) m_tree->Expand(item);
}

// Members are destroyed before the base class destroys the child windows. Without this the tree
// would for a while point to a deleted image list.
CDirectoryPage::~CDirectoryPage() { m_tree->SetImageList(nullptr); }

int CDirectoryPage::NodeId(const wxTreeItemId& item) const { return ItemNodeId(*m_tree, item); }

// Fills a folder when it is opened. Any result other than 1 from LoadSubdirectories leaves the
// children as they are. Otherwise a first child without a node id is the placeholder and is
// removed before the real children are added, so it never stays among them.
void CDirectoryPage::OnItemExpanding(const wxTreeItemId& item) {
    const int id = NodeId(item);
    if (id < 0 || m_map->LoadSubdirectories(id) != 1) return;
    wxTreeItemIdValue cookie;
    const wxTreeItemId first = m_tree->GetFirstChild(item, cookie);
    if (first.IsOk() && NodeId(first) < 0) m_tree->Delete(first);
    AddChildren(item, id);
}

// A child that has children gets an empty placeholder, since a tree item without children shows no
// button to open it. This way the tree grows one level at a time.
void CDirectoryPage::AddChildren(const wxTreeItemId& parent, int nodeId) {
    std::vector<CTreeNode> children;
    m_map->GetChildren(nodeId, children);
    for (const CTreeNode& child : children) {
        const bool folder = m_map->HasChildren(child.m_id) != 0;
        const wxTreeItemId item =
            m_tree->AppendItem(parent, Wx(child.m_title), folder ? kImageFolder : kImagePage,
                               folder ? kImageOpenFolder : kImageSelectedPage, new CNodeIdData(child.m_id));
        if (folder) m_tree->AppendItem(item, "");
    }
}

const CTreeNode* CDirectoryPage::GetNodeForItem(const CPaletteItem& item) {
    return m_map->GetNode(NodeId(item.item));
}

// An item without a node id adds nothing to the list and counts as 0.
int CDirectoryPage::CollectDirectoryNodes(const CPaletteItem& item, std::vector<CTreeNode>& list) {
    const int id = NodeId(item.item);
    return id < 0 ? 0 : m_map->ExpandDirectory(id, list);
}

CSitemapDlg::CSitemapDlg(wxWindow* parent, CQDB* db) : m_db(db), m_map(std::make_unique<CSiteMap>(db, false)) {
    LoadResourcePanel(this, parent, IDD_SITEMAP_LINKS_PAGE);
    m_tree = AttachPaletteControl(this, new CSiteMapTree(this, kTree, CSiteMapSheet::kLinksPage), "IDC_1146");
    m_images.reset(CreateSiteMapImageList());
    m_tree->SetImageList(m_images.get());
    m_tree->Bind(wxEVT_TREE_SEL_CHANGED, [this](wxTreeEvent& e) {
        const CTreeNode* node = m_map->GetNode(ItemNodeId(*m_tree, e.GetItem()));
        ShowUrl(node ? node->m_url : "");
    });
    m_tree->Bind(wxEVT_TREE_ITEM_MENU, [this](wxTreeEvent&) {
        wxMenu menu;
        menu.Append(kBrowseCommand, "Browse\tCtrl+B");
        PopupMenu(&menu);
    });
    // PopupMenu is called on the page, so the menu's command arrives here.
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnBrowse(); }, kBrowseCommand);
    // The shortcut in the popup entry is only a label, as the menu exists just while it is open;
    // this hook makes the key work. The modifiers must be exactly Ctrl, so Ctrl+Shift+B passes
    // through.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
        if (e.GetModifiers() == wxMOD_CONTROL && e.GetKeyCode() == 'B')
            OnBrowse();
        else
            e.Skip();
    });
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRefresh(); }, kRefresh);

    CQDBParameterStore store(*db);
    CTreeAppletColors colors;
    colors.LoadFromDatabase(store);
    // A stored depth outside 2 to 12 is pulled to the nearer end: 1 becomes 2 and 40 becomes 12.
    // The spin button and OnRefresh use the same range.
    m_depth = static_cast<uint32_t>(std::clamp(colors.GetDepth(), 2, 12));
    if (auto* spin = Control<wxSpinButton>(this, kDepthSpin)) {
        spin->SetRange(2, 12);
        spin->SetValue(static_cast<int>(m_depth));
        spin->Bind(wxEVT_SPIN, [this](wxSpinEvent& e) { SetWindowText(this, kDepth, std::to_string(e.GetPosition())); });
    }
    SetWindowText(this, kDepth, std::to_string(m_depth));
    {
        // The block limits the busy cursor to the building of the link tree; the cursor is
        // restored when wait goes out of scope.
        wxBusyCursor wait;
        m_map->BuildLinkTree(static_cast<int>(m_depth));
    }
    Fill();
}

CSitemapDlg::~CSitemapDlg() { m_tree->SetImageList(nullptr); }

// Puts the whole tree in at once, with no placeholders. Roots are prepended, so A and B show as B
// and A. They are expanded only after their children exist.
void CSitemapDlg::Fill() {
    std::vector<CTreeNode> roots;
    m_map->GetRoots(roots);
    const wxTreeItemId top = m_tree->GetRootItem();
    std::vector<wxTreeItemId> items;
    for (const CTreeNode& root : roots) {
        const wxTreeItemId item =
            m_tree->PrependItem(top, Wx(root.m_title), kImagePage, root.m_hasChildren ? kImageSelectedPage : kImagePage,
                                new CNodeIdData(root.m_id));
        AddChildren(item, root);
        items.push_back(item);
    }
    for (const wxTreeItemId& item : items) m_tree->Expand(item);
}

// Goes down recursively and stops at nodes whose m_hasChildren is false. Each level holds its
// children in a vector of its own, so the inner calls do not disturb the loop.
void CSitemapDlg::AddChildren(const wxTreeItemId& parent, const CTreeNode& node) {
    std::vector<CTreeNode> children;
    m_map->GetChildren(node.m_id, children);
    for (const CTreeNode& child : children) {
        const wxTreeItemId item =
            m_tree->AppendItem(parent, Wx(child.m_title), kImagePage,
                               child.m_hasChildren ? kImageSelectedPage : kImagePage, new CNodeIdData(child.m_id));
        if (child.m_hasChildren) AddChildren(item, child);
    }
}

// A depth that TakeNumberBox does not accept ends the refresh before anything changes.
void CSitemapDlg::OnRefresh() {
    int32_t depth = 0;
    if (!TakeNumberBox(this, kDepth, 2, 12, depth)) return;
    wxBusyCursor wait;
    CQDBParameterStore store(*m_db);
    CTreeAppletColors colors;
    // The stored colours are loaded first, so that saving them again changes the depth and keeps
    // the rest.
    colors.LoadFromDatabase(store);
    colors.SetDepth(depth);
    colors.SaveToDatabase(store);
    m_depth = static_cast<uint32_t>(depth);
    // Only the root's children go, as Fill still needs the root itself. The old items are removed
    // before SetLinkDepth, because they carry node ids from the map at its former depth.
    m_tree->DeleteChildren(m_tree->GetRootItem());
    m_map->SetLinkDepth(depth);
    Fill();
}

// Opens the text of the URL box, not the URL of the selected node; an empty box does nothing.
void CSitemapDlg::OnBrowse() {
    const std::string url = UrlText();
    if (!url.empty()) ShellOpen(url);
}

const CTreeNode* CSitemapDlg::GetNodeForItem(const CPaletteItem& item) {
    return m_map->GetNode(ItemNodeId(*m_tree, item.item));
}

CWhatsNewPage::CWhatsNewPage(wxWindow* parent, CQDB* db) : m_db(db) {
    LoadResourcePanel(this, parent, IDD_SITEMAP_NEW_PAGES_PAGE);
    m_list = AttachPaletteControl(this, new CMyMultiList(this, kList, CSiteMapSheet::kNewPagesPage), "IDC_1192");
    m_images.reset(CreateSiteMapImageList());
    m_list->SetImageList(m_images.get(), wxIMAGE_LIST_SMALL);
    m_list->InsertColumn(0, "Page Title", wxLIST_FORMAT_LEFT, 180);
    m_list->InsertColumn(1, "URL", wxLIST_FORMAT_LEFT, 300);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRefresh(); }, kRefresh);

    CQDBParameterStore store(*db);
    CWhatNewOption option;
    option.LoadFromDatabase(store);
    m_days = option.GetModified();
    if (auto* spin = Control<wxSpinButton>(this, kDaysSpin)) {
        spin->SetRange(0, 10000);
        // Only the spin button is limited. With 20000 days stored it starts at 10000, while the
        // text and the selection of pages use 20000.
        spin->SetValue(std::clamp(m_days, 0, 10000));
        spin->Bind(wxEVT_SPIN, [this](wxSpinEvent& e) { SetWindowText(this, kDays, std::to_string(e.GetPosition())); });
    }
    SetWindowText(this, kDays, std::to_string(m_days));
    Fill();
}

// The same precaution as for the trees: the list must let go of the images before m_images deletes
// them.
CWhatsNewPage::~CWhatsNewPage() { m_list->SetImageList(nullptr, wxIMAGE_LIST_SMALL); }

void CWhatsNewPage::Fill() {
    // The rule of the What's New page, the newest page included.
    for (const CNewPage& page : SelectNewPages(*m_db, m_days, CurrentTime()).pages) {
        // Each row at its place by title, case ignored, after equal titles.
        const wxString title = Wx(page.title);
        // Searches upwards from the end. With the rows "apple" and "Pear", "banana" moves from 2
        // to 1 and lands between them, while "pear" stops at 2 because equal titles do not move
        // it.
        long at = m_list->GetItemCount();
        while (at > 0 && m_list->GetItemText(at - 1).CmpNoCase(title) > 0) --at;
        const long row = m_list->InsertItem(at, title, kImagePage);
        m_list->SetItem(row, 1, Wx(page.url));
    }
}

// Reloading the option before saving keeps its other fields. The number of days is the same
// setting that Edit What's New writes, so a refresh here changes it there too. The new value is in
// m_days before Fill reads it.
void CWhatsNewPage::OnRefresh() {
    int32_t days = 0;
    if (!TakeNumberBox(this, kDays, 0, 100000, days)) return;
    CQDBParameterStore store(*m_db);
    CWhatNewOption option;
    option.LoadFromDatabase(store);
    option.SetModified(days);
    option.SaveToDatabase(store);
    m_days = days;
    m_list->DeleteAllItems();
    Fill();
}

// This page has no map, so the node is made from the two texts of the row. m_node owns it: the
// returned pointer is good until the next call or the end of the page. A row outside the list
// gives null.
const CTreeNode* CWhatsNewPage::GetNodeForItem(const CPaletteItem& item) {
    if (item.row < 0 || item.row >= m_list->GetItemCount()) return nullptr;
    m_node = std::make_unique<CTreeNode>(-1, -1, std::string(m_list->GetItemText(item.row, 1).utf8_str()),
                                         std::string(m_list->GetItemText(item.row, 0).utf8_str()), -1, 0);
    return m_node.get();
}

// ---------------------------------------------------------------------------------------------
// Sheet and frame

CSiteMapSheet::CSiteMapSheet(wxWindow* frame, CQDB* db, wxWindow* editor)
    : wxNotebook(frame, wxID_ANY), m_editor(editor) {
    // The order of the tabs must match kDirectoryPage, kLinksPage and kNewPagesPage, because each
    // control sends its constant as the page index of a drag. The notebook owns the pages.
    AddPage(new CDirectoryPage(this, db), "Directory");
    AddPage(new CSitemapDlg(this, db), "Links");
    AddPage(new CWhatsNewPage(this, db), "New Pages");
}

// The test for negative values also covers wxNOT_FOUND, which GetSelection returns when no tab is
// selected; callers have to expect null.
CPalettePage* CSiteMapSheet::Page(int index) const {
    return index < 0 || static_cast<size_t>(index) >= GetPageCount()
               ? nullptr
               : dynamic_cast<CPalettePage*>(GetPage(static_cast<size_t>(index)));
}

CPalettePage* CSiteMapSheet::GetActivePage() const { return Page(GetSelection()); }

// A drag can start only from a control the user sees, so this method and the ones below ask the
// active page alone.
bool CSiteMapSheet::IsDragging() const {
    const CPalettePage* page = GetActivePage();
    return page && page->IsDragging();
}

void CSiteMapSheet::SetDragging(bool dragging) {
    if (CPalettePage* page = GetActivePage()) page->SetDragging(dragging);
}

CPaletteItem CSiteMapSheet::GetDraggedItem() const {
    const CPalettePage* page = GetActivePage();
    return page ? page->GetDraggedItem() : CPaletteItem{};
}

const CTreeNode* CSiteMapSheet::GetNodeForItem(const CPaletteItem& item) {
    CPalettePage* page = GetActivePage();
    return page ? page->GetNodeForItem(item) : nullptr;
}

// Only the directory page can expand a folder into nodes. On the other tabs the cast fails, the
// list stays untouched and the result is 0.
int CSiteMapSheet::CollectDirectoryNodes(const CPaletteItem& item, std::vector<CTreeNode>& list) {
    auto* page = dynamic_cast<CDirectoryPage*>(GetActivePage());
    return page ? page->CollectDirectoryNodes(item, list) : 0;
}

void CSiteMapSheet::EndDrag() {
    if (CPalettePage* page = GetActivePage()) page->EndDrag();
}

CSiteMapFrame::CSiteMapFrame(CQDB* db, wxWindow* editor, std::function<void()> onClosed)
    : wxMiniFrame(editor, wxID_ANY,
                  Wx(LoadStringId(208).value_or("Palette: Drag URLs from here to Sitemap Edit Window")),
                  wxDefaultPosition, wxDefaultSize, wxCAPTION | wxRESIZE_BORDER | wxCLOSE_BOX | wxSYSTEM_MENU),
      m_editor(editor),
      m_onClosed(std::move(onClosed)),
      m_sheet(nullptr) {
    m_sheet = new CSiteMapSheet(this, db, editor);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_sheet, 1, wxEXPAND);
    SetSizer(sizer);
    Bind(wxEVT_CLOSE_WINDOW, &CSiteMapFrame::OnClose, this);
    // A key the palette leaves climbs to the editor, its parent, whose Escape would end the
    // editor: Escape here closes the palette only.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        // Only a plain Escape counts. Close() leads to OnClose, so the key hides the palette and
        // tells the opener just as the close box does.
        if (event.GetKeyCode() == WXK_ESCAPE && event.GetModifiers() == wxMOD_NONE) {
            Close();
            return;
        }
        event.Skip();
    });
    // The editor is modal: the palette's close button, keys and drags must still reach it.
    ShareModalInput(editor);
    ShowBesideEditor();
}

void CSiteMapFrame::ShowBesideEditor() {
    // Placed again on every show: a hidden window is shown where the window manager likes, which
    // may be the screen's corner over the main window's bars, and the editor may have moved.
    // Wider than the editor only when a page's controls need it.
    wxRect editorRect = m_editor->GetScreenRect();
    // PaletteRect may shift editorRect, so the old position is kept and the editor is moved only
    // when the two differ.
    const wxPoint editorAt = editorRect.GetPosition();
    const int width = std::max(editorRect.width, GetBestSize().x);
    // An editor that lies on no display gives wxNOT_FOUND, and the first display is used instead.
    // The client area leaves out task bars and panels.
    const int display = wxDisplay::GetFromWindow(m_editor);
    const wxRect area = wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
    SetSize(PaletteRect(editorRect, area, width, GetBestSize().x));
    if (editorRect.GetPosition() != editorAt) m_editor->Move(editorRect.GetPosition());
    // The editor keeps the activation.
    ShowWithoutActivating();
}

// Returns the palette's rectangle; editor is also an output, whose x changes only when both fit
// side by side after a move. GetRight() is the last pixel inside a rectangle, hence the + 1 for
// the next free column.
wxRect CSiteMapFrame::PaletteRect(wxRect& editor, const wxRect& area, int width, int minWidth) {
    // A window manager pulls a frame that sticks out back onto the screen, here over the
    // editor's buttons; so the palette goes where it fits whole: right of the editor, narrowed
    // down to what its pages need, else left of it, else right of the editor moved left.
    const int right = area.GetRight() - editor.GetRight();
    const int left = editor.GetLeft() - area.GetLeft();
    // With an area of 0 to 1919 and an editor of 300 to 1099, 820 pixels are free on the right.
    // For a width of 800 and a minimum of 400 the palette starts at 1100 and is 800 wide.
    if (right >= minWidth) return wxRect(editor.GetRight() + 1, editor.GetTop(), std::min(width, right), editor.height);
    // With the same area and an editor of 1000 to 1799, only 120 pixels remain on the right but
    // 1000 on the left, so the palette takes 200 to 999.
    if (left >= minWidth) {
        const int w = std::min(width, left);
        return wxRect(editor.GetLeft() - w, editor.GetTop(), w, editor.height);
    }
    // With an area of 1280 and an 800 wide editor at 200, neither side has 400 free, but 800 + 400
    // fits. The palette gets 480, the editor moves to 0, and the palette covers 800 to 1279.
    if (editor.width + minWidth <= area.width) {
        const int w = std::min(width, area.width - editor.width);
        editor.x = area.GetRight() + 1 - w - editor.width;
        return wxRect(editor.GetRight() + 1, editor.GetTop(), w, editor.height);
    }
    // A screen too small for both: over the tree's side, the left, so the editor's buttons on
    // its right stay in sight.
    return wxRect(area.GetLeft(), editor.GetTop(), std::min(minWidth, area.width), editor.height);
}

// A close that cannot be vetoed is passed on, so that the default handler destroys the frame; the
// callback is not called then.
void CSiteMapFrame::OnClose(wxCloseEvent& event) {
    if (!event.CanVeto()) {
        event.Skip();
        return;
    }
    // Closing only hides: "Source..." shows the same window again.
    event.Veto();
    // Calling an empty std::function would throw, so it is tested first. The callback runs while
    // the palette is still shown.
    if (m_onClosed) m_onClosed();
    Hide();
}

}  // namespace pernoly
