// The site-map editor's palette: a small frame with three pages of nodes to drag onto the
// editor's tree: the site's folders ("Directory"), its link tree ("Links") and its recently
// changed pages ("New Pages"). A drag carries only a token in the palette's own data format;
// the editor asks the sheet what is being dragged. Closing the frame hides it.
#pragma once

#include <wx/dataobj.h>
#include <wx/listctrl.h>
#include <wx/minifram.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/treectrl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "generators/TreeNode.h"

class wxImageList;
class wxKeyEvent;

namespace pernoly {

class CQDB;
class CSiteMap;

// The data format of a palette drag; the data is the index of the page it came from.
const wxDataFormat& PaletteDragFormat();

// What a page drags: a tree item, or a list row.
struct CPaletteItem {
    wxTreeItemId item;
    long row = -1;
};

// The tree of the Directory and Links pages as a drag source.
class CSiteMapTree : public wxTreeCtrl {
public:
    CSiteMapTree(wxWindow* parent, int id, int pageIndex);
    // The begin-drag step: the item is remembered and selected, the flag set. RunDrag then runs
    // the toolkit's drag until it ends anywhere.
    void BeginDrag(const wxTreeItemId& item);
    void RunDrag();
    void EndDrag();

    bool dragging = false;
    wxTreeItemId draggedItem;

private:
    int m_pageIndex;
};

// The list of the New Pages page as a drag source.
class CMyMultiList : public wxListCtrl {
public:
    CMyMultiList(wxWindow* parent, int id, int pageIndex);
    void BeginDrag(long row);
    void RunDrag();
    void EndDrag();

    bool dragging = false;
    long draggedRow = -1;

private:
    int m_pageIndex;
};

class CPalettePage : public wxPanel {
public:
    virtual bool IsDragging() const = 0;
    virtual void SetDragging(bool dragging) = 0;
    virtual CPaletteItem GetDraggedItem() const = 0;
    // The node of an item: the map's own (Directory, Links), or a node the page owns (New Pages).
    virtual const CTreeNode* GetNodeForItem(const CPaletteItem& item) = 0;
    virtual void EndDrag() = 0;
    // The page's tree, or null.
    virtual CSiteMapTree* Tree() { return nullptr; }
    // The URL box shows the selected node's URL.
    std::string UrlText() const;

protected:
    void ShowUrl(const std::string& url);
};

// A page whose tree is the drag source.
class CTreePalettePage : public CPalettePage {
public:
    bool IsDragging() const override { return m_tree->dragging; }
    void SetDragging(bool dragging) override { m_tree->dragging = dragging; }
    CPaletteItem GetDraggedItem() const override { return {m_tree->draggedItem, -1}; }
    void EndDrag() override { m_tree->EndDrag(); }
    CSiteMapTree* Tree() override { return m_tree; }

protected:
    CSiteMapTree* m_tree = nullptr;
};

class CDirectoryPage : public CTreePalettePage {
public:
    enum { IDD = 209, kTree = 1146, kUrl = 1148 };
    CDirectoryPage(wxWindow* parent, CQDB* db);
    ~CDirectoryPage() override;

    const CTreeNode* GetNodeForItem(const CPaletteItem& item) override;
    int CollectDirectoryNodes(const CPaletteItem& item, std::vector<CTreeNode>& list);
    // Loads a folder's contents when it is first opened.
    void OnItemExpanding(const wxTreeItemId& item);
    int NodeId(const wxTreeItemId& item) const;

private:
    void AddChildren(const wxTreeItemId& parent, int nodeId);

    std::unique_ptr<CSiteMap> m_map;
    std::unique_ptr<wxImageList> m_images;
};

class CSitemapDlg : public CTreePalettePage {
public:
    enum { IDD = 274, kTree = 1146, kUrl = 1148, kDepth = 1032, kDepthSpin = 1031, kRefresh = 1149 };
    CSitemapDlg(wxWindow* parent, CQDB* db);
    ~CSitemapDlg() override;

    const CTreeNode* GetNodeForItem(const CPaletteItem& item) override;
    void OnRefresh();
    void OnBrowse();
    uint32_t GetDepth() const { return m_depth; }
    const CSiteMap& Map() const { return *m_map; }

private:
    void Fill();
    void AddChildren(const wxTreeItemId& parent, const CTreeNode& node);

    CQDB* m_db;
    std::unique_ptr<CSiteMap> m_map;
    std::unique_ptr<wxImageList> m_images;
    uint32_t m_depth = 4;
};

class CWhatsNewPage : public CPalettePage {
public:
    enum { IDD = 213, kList = 1192, kDays = 1032, kDaysSpin = 1031, kRefresh = 1149 };
    CWhatsNewPage(wxWindow* parent, CQDB* db);
    ~CWhatsNewPage() override;

    bool IsDragging() const override { return m_list->dragging; }
    void SetDragging(bool dragging) override { m_list->dragging = dragging; }
    CPaletteItem GetDraggedItem() const override { return {wxTreeItemId(), m_list->draggedRow}; }
    const CTreeNode* GetNodeForItem(const CPaletteItem& item) override;
    void EndDrag() override { m_list->EndDrag(); }
    void OnRefresh();
    CMyMultiList* List() const { return m_list; }
    int32_t GetDays() const { return m_days; }

private:
    void Fill();

    CQDB* m_db;
    CMyMultiList* m_list;
    std::unique_ptr<wxImageList> m_images;
    int32_t m_days = 30;
    std::unique_ptr<CTreeNode> m_node;
};

class CSiteMapSheet : public wxNotebook {
public:
    enum { kDirectoryPage = 0, kLinksPage = 1, kNewPagesPage = 2 };
    CSiteMapSheet(wxWindow* frame, CQDB* db, wxWindow* editor);

    int GetActiveIndex() const { return GetSelection(); }
    CPalettePage* GetActivePage() const;
    CPalettePage* Page(int index) const;
    bool IsDragging() const;
    void SetDragging(bool dragging);
    CPaletteItem GetDraggedItem() const;
    const CTreeNode* GetNodeForItem(const CPaletteItem& item);
    int CollectDirectoryNodes(const CPaletteItem& item, std::vector<CTreeNode>& list);
    void EndDrag();

private:
    wxWindow* m_editor;
};

class CSiteMapFrame : public wxMiniFrame {
public:
    // Titled by string 208, at the editor's right edge and top (PaletteRect), its size, not
    // activated; closing it (its button, Escape) hides it and tells the editor through onClosed.
    CSiteMapFrame(CQDB* db, wxWindow* editor, std::function<void()> onClosed);
    CSiteMapSheet* GetSheet() const { return m_sheet; }
    // Shows the palette beside the editor (PaletteRect), each time as the first time, without
    // taking the activation.
    void ShowBesideEditor();
    void OnClose(wxCloseEvent& event);
    // Where the palette of that width (at least minWidth) goes beside the editor inside the
    // screen's area: right of it when it fits there, else left of it, else right of it with the
    // editor moved left (editor changes), else at the area's left.
    static wxRect PaletteRect(wxRect& editor, const wxRect& area, int width, int minWidth);

private:
    wxWindow* m_editor;
    std::function<void()> m_onClosed;
    CSiteMapSheet* m_sheet;
};

}  // namespace pernoly
