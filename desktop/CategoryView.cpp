/*
 * Draws the category side bar and the section heading, and turns clicks, keys and commands into a
 * category choice for the document. The list keeps only the categories switched on in its option
 * record, so a row number is not a category number and has to go through CategoryOfRow. Mouse and
 * keyboard choices both end in OnSelChange, which tells the document; the document's hints come
 * back through the OnUpdate methods. The side bar places its children itself and recomputes the
 * state of the scroll buttons whenever the size, top row or list contents change.
 */
#include "desktop/CategoryView.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/sizer.h>

#include "Database/QDB.h"
#include "Database/QDBParameterStore.h"
#include "app/CategoryPages.h"
#include "app/TavrellDoc.h"
#include "desktop/DesktopArt.h"
#include "desktop/DesktopIds.h"
#include "desktop/MainBars.h"

namespace pernoly {

namespace {

const wxColour kSideGrey(128, 128, 128);
constexpr int kIconSize = 32;
constexpr int kIconTop = 10;

}  // namespace

const char* CategoryCaption(int category) {
    static const char* const kCaptions[] = {"Welcome", "Database", "Index", "Site Map", "What's New", "Channels"};
    // A number outside the range gives an empty caption, so CHeadingView can pass on whatever
    // section it was told.
    return category >= 0 && category < kCategoryCount ? kCaptions[category] : "";
}

// The list.

CCategoryListBox::CCategoryListBox(wxWindow* parent, CTavrellDoc* document)
    : wxWindow(parent, IDC_CATEGORY_LIST, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE),
      m_document(document) {
    // wxAutoBufferedPaintDC in OnPaint requires this background style.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CCategoryListBox::OnPaint, this);
    Bind(wxEVT_ERASE_BACKGROUND, &CCategoryListBox::OnEraseBkgnd, this);
    Bind(wxEVT_MOTION, &CCategoryListBox::OnMouseMove, this);
    Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent&) { ClearHover(); });
    Bind(wxEVT_LEFT_DOWN, &CCategoryListBox::OnLeftDown, this);
    Bind(wxEVT_KEY_DOWN, &CCategoryListBox::OnKeyDown, this);
    CQDB* db = document ? document->GetDatabase() : nullptr;
    if (db && db->IsConnected()) {
        CQDBParameterStore store(*db);
        m_record.LoadFromDatabase(store);
    } else {
        m_record.LoadFromRegistry();
    }
    // No reload: it would replace the record just read from the database with the one from the
    // user store.
    LoadCategories(false);
    m_top = 0;
}

void CCategoryListBox::LoadCategories(bool reload) {
    if (reload) m_record.LoadFromRegistry();
    LoadCategoriesFrom(m_record);
}

// Rebuilds the rows and resets scrolling, hover and selection, but leaves m_lastSent alone because
// the document is told nothing. With only Welcome and Index on, m_items becomes {0, 2}, so row 1
// stands for category 2.
void CCategoryListBox::LoadCategoriesFrom(const CCategoryOption& record) {
    // LoadCategories passes m_record itself, which needs no copy.
    if (&record != &m_record) m_record = record;
    // The order must be that of the category numbers and of kCaptions, since the loop uses the
    // category as the index.
    const int32_t on[] = {m_record.GetWelcome(), m_record.GetDB(),  m_record.GetIndex(),
                          m_record.GetTree(),    m_record.GetNew(), m_record.GetChannel()};
    m_items.clear();
    for (int category = 0; category < kCategoryCount; ++category)
        if (on[category]) m_items.push_back(category);
    m_top = 0;
    m_hover = -1;
    m_selected = m_items.empty() ? -1 : 0;
    Refresh();
}

void CCategoryListBox::SetTopIndex(int top) {
    if (m_items.empty()) return;
    // The last row may become the top one, with blank space below it.
    m_top = std::clamp(top, 0, GetCount() - 1);
    Refresh();
}

void CCategoryListBox::OnSelChange(int row) {
    if (row < 0 || row >= GetCount()) return;
    m_selected = row;
    Refresh();
    const int category = CategoryOfRow(row);
    // Compares categories, not rows, because a refilled list can show the same category in another
    // row.
    if (category == m_lastSent) return;
    // Recorded before the document is told, so a nested call for the same category stops at the
    // test above.
    m_lastSent = category;
    if (m_document) m_document->SelectCategory(category);
}

void CCategoryListBox::SelectRowByKey(int row) {
    if (m_items.empty()) return;
    row = std::clamp(row, 0, GetCount() - 1);
    // Counts whole rows only, and at least one. At a height of 200 it is 200 / 70 = 2, so going to
    // row 4 from top row 0 sets the top to 3 and shows rows 3 and 4.
    const int visible = std::max(1, GetClientSize().GetHeight() / kRowHeight);
    if (row < m_top) {
        // The hover goes first, because RefreshRow works out the row's place from the current
        // m_top.
        ClearHover();
        SetTopIndex(row);
    } else if (row >= m_top + visible) {
        ClearHover();
        SetTopIndex(row - visible + 1);
    }
    // The top row may have moved, so the scroll buttons are brought up to date before the document
    // is told.
    if (auto* view = dynamic_cast<CCategoryView*>(GetParent())) view->RefreshEnabling();
    OnSelChange(row);
}

void CCategoryListBox::SelectNextRow(int step) {
    if (m_items.empty()) return;
    const int count = GetCount();
    // The second % is needed because C++ keeps the sign of a negative remainder. With 4 rows,
    // going back from row 0 gives (-1 % 4 + 4) % 4 = 3, the last row.
    SelectRowByKey(((std::max(m_selected, 0) + step) % count + count) % count);
}

void CCategoryListBox::OnKeyDown(wxKeyEvent& event) {
    // Keys with a modifier are passed on, so shortcuts using the same keys still work.
    if (event.HasAnyModifiers()) {
        event.Skip();
        return;
    }
    const int page = std::max(1, GetClientSize().GetHeight() / kRowHeight);
    switch (event.GetKeyCode()) {
        case WXK_UP: case WXK_NUMPAD_UP: SelectRowByKey(m_selected - 1); break;
        case WXK_DOWN: case WXK_NUMPAD_DOWN: SelectRowByKey(m_selected + 1); break;
        case WXK_HOME: case WXK_NUMPAD_HOME: SelectRowByKey(0); break;
        case WXK_END: case WXK_NUMPAD_END: SelectRowByKey(GetCount() - 1); break;
        // May go below 0 or, for page down, past the end; SelectRowByKey clamps it.
        case WXK_PAGEUP: case WXK_NUMPAD_PAGEUP: SelectRowByKey(m_selected - page); break;
        case WXK_PAGEDOWN: case WXK_NUMPAD_PAGEDOWN: SelectRowByKey(m_selected + page); break;
        default: event.Skip();
    }
}

// Only the area around the icon counts: x from 10 to 58 and 9 to 61 pixels down the row. With top
// row 1, the point (30, 150) has offset 2 and lies 10 pixels into the row, so it gives row 3 if
// there is one.
int CCategoryListBox::HoverRowAt(int x, int y, int topIndex, int itemCount) {
    if (x < 10 || x > 58 || y < 0 || topIndex < 0) return -1;
    const int offset = y / kRowHeight, inRow = y % kRowHeight;
    if (inRow < 9 || inRow > 61) return -1;
    const int row = topIndex + offset;
    return row < itemCount ? row : -1;
}

void CCategoryListBox::ClearHover() {
    if (m_hover < 0) return;
    const int old = m_hover;
    m_hover = -1;
    RefreshRow(old);
}

void CCategoryListBox::RefreshRow(int row) {
    const int y = (row - m_top) * kRowHeight;
    RefreshRect(wxRect(0, y, GetClientSize().GetWidth(), kRowHeight));
}

void CCategoryListBox::OnMouseMove(wxMouseEvent& event) {
    const int row = HoverRowAt(event.GetX(), event.GetY(), GetTopIndex(), GetCount());
    // Movement within the same icon, or outside all icons, causes no repaint.
    if (row == m_hover) return;
    const int old = m_hover;
    m_hover = row;
    // The frame is drawn by the paint handler: a client DC outside painting is unreliable on GTK 3.
    if (old >= 0) RefreshRow(old);
    if (row >= 0) RefreshRow(row);
}

void CCategoryListBox::OnLeftDown(wxMouseEvent& event) {
    if (m_top < 0 || event.GetY() < 0) return;
    // A click counts anywhere in the row, unlike the hover, which needs the icon.
    const int row = m_top + event.GetY() / kRowHeight;
    if (row < GetCount()) OnSelChange(row);
}

void CCategoryListBox::OnEraseBkgnd(wxEraseEvent& event) {
    if (wxDC* dc = event.GetDC()) {
        dc->SetBackground(wxBrush(kSideGrey));
        dc->Clear();
    }
}

void CCategoryListBox::DrawItem(wxDC& dc, int row, const wxRect& rect) {
    const int category = CategoryOfRow(row);
    if (category < 0) return;
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(kSideGrey));
    dc.DrawRectangle(rect);
    dc.SetClippingRegion(rect);
    dc.SetFont(GetLabelFont());
    dc.SetTextForeground(*wxWHITE);
    dc.SetTextBackground(kSideGrey);
    dc.SetBackgroundMode(wxBRUSHSTYLE_SOLID);
    const wxString caption = CategoryCaption(category);
    const wxSize text = dc.GetTextExtent(caption);
    // GetBottom is the last pixel inside the rectangle, hence the + 1. The caption ends 10 pixels
    // above the row's lower edge: in a row from 0 to 69, text 15 high starts at 69 + 1 - 15 - 10 =
    // 45.
    dc.DrawText(caption, rect.x + (rect.width - text.x) / 2, rect.GetBottom() + 1 - text.y - 10);
    const int iconX = rect.x + (rect.width - kIconSize) / 2, iconY = rect.y + kIconTop;
    dc.DrawBitmap(CategoryIcon(category), iconX, iconY, true);
    if (row == m_hover) {
        // A raised frame: white top and left, black bottom and right.
        const int l = iconX - 2, t = iconY - 2, r = iconX + 36, b = iconY + 36;
        dc.SetPen(*wxWHITE_PEN);
        dc.DrawLine(l, t, r, t);
        dc.DrawLine(l, t, l, b);
        dc.SetPen(*wxBLACK_PEN);
        dc.DrawLine(l, b, r, b);
        // DrawLine leaves out its end point, so b + 1 is what blackens the lower right corner.
        dc.DrawLine(r, t, r, b + 1);
    }
    // wx intersects a new clipping region with the current one, so without this the next row would
    // be clipped away.
    dc.DestroyClippingRegion();
}

void CCategoryListBox::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(kSideGrey));
    dc.Clear();
    const int width = GetClientSize().GetWidth();
    for (int row = std::max(m_top, 0); row < GetCount(); ++row) {
        const wxRect rect(0, (row - m_top) * kRowHeight, width, MeasureItem(row));
        // Rows below the window are not drawn; a partly visible last row is.
        if (rect.y > GetClientSize().GetHeight()) break;
        DrawItem(dc, row, rect);
    }
}

// The side bar.

CCategoryView::CCategoryView(wxWindow* parent, CTavrellDoc* document)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(kWidth, 100), wxBORDER_NONE), m_document(document) {
    SetBackgroundColour(kSideGrey);
    // The second argument of ScrollButtonBitmap picks the look: 0 normal, 1 pressed, 2 focused, 3
    // disabled.
    auto button = [this](int id, bool up, const char* name) {
        auto* b = new wxBitmapButton(this, id, ScrollButtonBitmap(up, 0), wxDefaultPosition, wxSize(kWidth, kButtonHeight),
                                     wxBORDER_NONE, wxDefaultValidator, name);
        b->SetBitmapPressed(ScrollButtonBitmap(up, 1));
        b->SetBitmapFocus(ScrollButtonBitmap(up, 2));
        b->SetBitmapDisabled(ScrollButtonBitmap(up, 3));
        b->SetMinSize(wxSize(kWidth, kButtonHeight));
        return b;
    };
    // The order of creation is also the Tab order: up button, list, down button.
    m_up = button(IDC_SCROLL_UP, true, "Category A");
    m_list = new CCategoryListBox(this, document);
    m_down = button(IDC_SCROLL_DOWN, false, "Category V");
    // These handle clicks on the buttons themselves; the entries in m_commandMap serve the same
    // ids when they arrive through OnCmdMsg.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnScrollUp(); }, IDC_SCROLL_UP);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnScrollDown(); }, IDC_SCROLL_DOWN);
    // Worked out anew at each UI update, so it follows the list without being told of changes.
    auto enabling = [this] {
        return ScrollEnabling(m_list->GetCount(), m_list->GetTopIndex(), m_list->GetClientSize().GetHeight());
    };
    m_commandMap.On(IDC_SCROLL_UP, [this](wxCommandEvent&) { OnScrollUp(); },
                    [enabling](wxUpdateUIEvent& event) { event.Enable(enabling().up); });
    m_commandMap.On(IDC_SCROLL_DOWN, [this](wxCommandEvent&) { OnScrollDown(); },
                    [enabling](wxUpdateUIEvent& event) { event.Enable(enabling().down); });
    m_commandMap.On(ID_NEXT_CATEGORY, [this](wxCommandEvent&) { m_list->SelectNextRow(1); });
    m_commandMap.On(ID_PREV_CATEGORY, [this](wxCommandEvent&) { m_list->SelectNextRow(-1); });
    // Bound after the children exist, because OnSize uses all three.
    Bind(wxEVT_SIZE, &CCategoryView::OnSize, this);
    SetMinSize(wxSize(kWidth, -1));
    SetMaxSize(wxSize(kWidth, -1));
}

// With 6 rows and a height of 300, top row 0 needs 6 * 70 = 420 pixels, so down is on. At top row
// 2 the remaining 4 rows need 280 and it goes off. An empty list has top index -1, which turns
// both off.
CCategoryView::Enabling CCategoryView::ScrollEnabling(int itemCount, int topIndex, int clientHeight) {
    Enabling e{};
    e.up = topIndex != -1 && topIndex != 0;
    e.down = topIndex != -1 && clientHeight < (itemCount - topIndex) * CCategoryListBox::kRowHeight;
    return e;
}

void CCategoryView::RefreshEnabling() {
    const Enabling e = ScrollEnabling(m_list->GetCount(), m_list->GetTopIndex(), m_list->GetClientSize().GetHeight());
    m_up->Enable(e.up);
    m_down->Enable(e.down);
}

void CCategoryView::OnSize(wxSizeEvent& event) {
    const wxSize size = event.GetSize();
    m_up->SetSize(0, 0, kWidth, kButtonHeight);
    // A window lower than the two buttons together gives the list height 0 instead of a negative
    // one.
    m_list->SetSize(0, kButtonHeight, kWidth, std::max(0, size.GetHeight() - 2 * kButtonHeight));
    m_down->SetSize(0, size.GetHeight() - kButtonHeight, kWidth, kButtonHeight);
    RefreshEnabling();
}

void CCategoryView::OnScrollUp() {
    // Checked again here because the command can also come through OnCmdMsg, whatever state the
    // button is in.
    const Enabling e = ScrollEnabling(m_list->GetCount(), m_list->GetTopIndex(), m_list->GetClientSize().GetHeight());
    if (e.up && m_list->GetTopIndex() > 0) {
        m_list->ClearHover();
        m_list->SetTopIndex(m_list->GetTopIndex() - 1);
    }
    RefreshEnabling();
}

void CCategoryView::OnScrollDown() {
    const Enabling e = ScrollEnabling(m_list->GetCount(), m_list->GetTopIndex(), m_list->GetClientSize().GetHeight());
    const int top = m_list->GetTopIndex();
    if (e.down && top != -1 && top != m_list->GetCount() - 1) {
        m_list->ClearHover();
        m_list->SetTopIndex(top + 1);
    }
    RefreshEnabling();
}

bool CCategoryView::OnCmdMsg(unsigned id, int code, void* extra, void* handlerInfo) {
    // These four ids stay here: when the event is null or the map does not handle it, the document
    // is not asked.
    if (id == IDC_SCROLL_UP || id == IDC_SCROLL_DOWN || id == ID_NEXT_CATEGORY || id == ID_PREV_CATEGORY) {
        auto* event = static_cast<wxEvent*>(extra);
        return event && m_commandMap.Dispatch(*event);
    }
    return m_document && m_document->RouteCommandToView(id, code, extra, handlerInfo);
}

void CCategoryView::OnUpdate(int hint, intptr_t) {
    if (hint == HINT_SHOW_CATEGORY) m_list->LoadCategories(true);
    // The list of an opened or rescanned site is the document's own, not the store's.
    if (hint == HINT_REBUILD_GENERATORS && m_document) m_list->LoadCategoriesFrom(m_document->CategoryOptions());
    // Comes after the list is refilled, since the row count and top row decide the state of the
    // buttons.
    RefreshEnabling();
    Refresh();
}

// The heading.

CHeadingView::CHeadingView(wxWindow* parent)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxSize(200, kHeight), wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetMinSize(wxSize(-1, kHeight));
    SetMaxSize(wxSize(-1, kHeight));
    SetCanFocus(false);
    m_record.LoadFromRegistry();
    Bind(wxEVT_PAINT, &CHeadingView::OnDraw, this);
}

void CHeadingView::OnInitialUpdate() {
    // Uses the record read at construction. Without the Welcome category the heading starts with
    // Database.
    m_section = m_record.GetWelcome() ? kCategoryWelcome : kCategoryDatabase;
    Refresh();
}

void CHeadingView::OnUpdate(int hint, intptr_t object) {
    if (hint == HINT_SELECT_CATEGORY) {
        // The same section again needs no repaint; the other hints fall through to Refresh.
        if (static_cast<int>(object) == m_section) return;
        m_section = static_cast<int>(object);
    }
    Refresh();
}

void CHeadingView::OnDraw(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(kSideGrey));
    dc.Clear();
    // Until OnInitialUpdate or a hint sets a section, only the grey background is shown.
    if (m_section < 0) return;
    const wxSize client = GetClientSize();
    dc.SetClippingRegion(wxRect(client));
    wxFont font(wxFontInfo(18).FaceName("Arial"));
    dc.SetFont(font);
    dc.SetTextForeground(*wxWHITE);
    const wxString caption = CategoryCaption(m_section);
    const wxSize text = dc.GetTextExtent(caption);
    dc.DrawText(caption, 5, (client.GetHeight() - text.GetHeight()) / 2);
    dc.DrawBitmap(CategoryIcon(m_section), client.GetWidth() - 36, 1, true);
}

}  // namespace pernoly
