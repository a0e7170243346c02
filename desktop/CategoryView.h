// The left and top panes of a document window: the category side bar (CCategoryView with its
// scroll buttons and the custom-drawn CCategoryListBox) and the section heading (CHeadingView).
// The browser view tells both of the document's hints.
#pragma once

#include <wx/bmpbuttn.h>
#include <wx/panel.h>

#include <vector>

#include "desktop/CommandMap.h"
#include "settings/CategoryOption.h"

namespace pernoly {

class CTavrellDoc;

// The caption of a category 0..5.
const char* CategoryCaption(int category);

class CCategoryListBox : public wxWindow {
public:
    static constexpr int kRowHeight = 70;

    // The record comes from the document's database when it has one, else from the user store.
    CCategoryListBox(wxWindow* parent, CTavrellDoc* document);

    // Fills the rows from the record (reloaded first when asked); row 0 is selected, nothing sent.
    void LoadCategories(bool reload);
    // Takes a copy of the document's own record and fills the rows from it (after Open or a scan).
    void LoadCategoriesFrom(const CCategoryOption& record);
    int MeasureItem(int) const { return kRowHeight; }
    // The list keeps the order of the categories.
    int CompareItem(int, int) const { return 0; }
    // A click selected the row: its category goes to the document unless it was the last sent.
    void OnSelChange(int row);
    // The keyboard's choice of a row (clamped to the list): scrolled into view, then as a click.
    void SelectRowByKey(int row);
    // The next or previous row (step 1 or -1), round from the last to the first.
    void SelectNextRow(int step);

    int GetCount() const { return static_cast<int>(m_items.size()); }
    int GetTopIndex() const { return m_items.empty() ? -1 : m_top; }
    void SetTopIndex(int top);
    int GetSelection() const { return m_selected; }
    int GetHoverRow() const { return m_hover; }
    int GetLastCategorySent() const { return m_lastSent; }
    int CategoryOfRow(int row) const { return row >= 0 && row < GetCount() ? m_items[static_cast<size_t>(row)] : -1; }
    void ClearHover();

    // The row whose icon lies under (x, y), counted from the top row; -1 when none.
    static int HoverRowAt(int x, int y, int topIndex, int itemCount);

private:
    void OnPaint(wxPaintEvent& event);
    void OnEraseBkgnd(wxEraseEvent& event);
    void OnMouseMove(wxMouseEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    // The arrows, Home, End and the page keys choose a row as a list box's do.
    void OnKeyDown(wxKeyEvent& event);
    void DrawItem(wxDC& dc, int row, const wxRect& rect);
    void RefreshRow(int row);

    CTavrellDoc* m_document;
    CCategoryOption m_record;
    std::vector<int> m_items;
    int m_top = 0;
    int m_selected = -1;
    int m_lastSent = 0;
    int m_hover = -1;
};

class CCategoryView : public wxPanel {
public:
    static constexpr int kWidth = 68;
    static constexpr int kButtonHeight = 16;

    CCategoryView(wxWindow* parent, CTavrellDoc* document);

    void OnScrollUp();
    void OnScrollDown();
    // The frame's commands (extra: the wx event): the two scroll buttons are the side bar's own,
    // everything else goes to the document, which offers it to its browser view; unhandled when
    // there is no document.
    bool OnCmdMsg(unsigned id, int code, void* extra, void* handlerInfo);
    // Hint 113 reloads the list from the store; hint 114 takes the document's record.
    void OnUpdate(int hint, intptr_t object);
    CCategoryListBox* List() const { return m_list; }
    wxBitmapButton* UpButton() const { return m_up; }
    wxBitmapButton* DownButton() const { return m_down; }
    void RefreshEnabling();

    struct Enabling {
        bool up, down;
    };
    // 107 when the top row is neither -1 nor 0; 108 while rows from the top do not fit.
    static Enabling ScrollEnabling(int itemCount, int topIndex, int clientHeight);

private:
    void OnSize(wxSizeEvent& event);

    CTavrellDoc* m_document;
    CCommandMap m_commandMap;
    wxBitmapButton* m_up;
    wxBitmapButton* m_down;
    CCategoryListBox* m_list;
};

class CHeadingView : public wxWindow {
public:
    static constexpr int kHeight = 34;

    explicit CHeadingView(wxWindow* parent);
    // A picture, not a stop of the Tab order.
    bool AcceptsFocus() const override { return false; }
    void OnInitialUpdate();
    void OnUpdate(int hint, intptr_t object);
    int Section() const { return m_section; }

private:
    void OnDraw(wxPaintEvent& event);

    int m_section = -1;
    CCategoryOption m_record;
};

}  // namespace pernoly
