#include "desktop/IndexListCtrl.h"

#include <wx/renderer.h>
#include <wx/time.h>

#include <algorithm>
#include <unordered_set>

namespace pernoly {

wxIMPLEMENT_DYNAMIC_CLASS(CIndexListCtrl, wxListCtrl);

void CIndexListCtrl::Setup(const std::vector<std::pair<std::string, int>>& columns, TextOfRow text,
                           CheckOfRow check) {
    m_text = std::move(text);
    m_check = std::move(check);
    if (GetColumnCount() == 0)
        for (size_t i = 0; i < columns.size(); ++i)
            InsertColumn(static_cast<long>(i), wxString::FromUTF8(columns[i].first.c_str()),
                         wxLIST_FORMAT_LEFT, columns[i].second);
    EnableCheckBoxes(true);
}

void CIndexListCtrl::OnBoxClick(std::function<void(long)> handler) {
    m_boxClick = std::move(handler);
    // The rows are drawn by the list's main window (the child that is not its header), which
    // gets the mouse.
    for (wxWindow* child : GetChildren()) {
        if (static_cast<void*>(child) != static_cast<void*>(m_mainWin)) continue;
        for (auto type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_DCLICK, wxEVT_LEFT_UP})
            child->Bind(type, &CIndexListCtrl::OnMainWindowMouse, this);
    }
    // The list arms a label edit on a click that lands on a selected row, box or not.
    Bind(wxEVT_LIST_BEGIN_LABEL_EDIT, [this](wxListEvent& event) {
        if (wxGetLocalTimeMillis() - m_lastBoxClick < 1500)
            event.Veto();
        else
            event.Skip();
    });
}

void CIndexListCtrl::OnMainWindowMouse(wxMouseEvent& event) {
    auto* main = dynamic_cast<wxWindow*>(event.GetEventObject());
    int flags = 0;
    const long row = main && m_boxClick ? HitTest(event.GetPosition(), flags) : -1;
    wxRect rect;
    if (row < 0 || row >= static_cast<long>(m_rows.size()) || !GetItemRect(row, rect, wxLIST_RECT_BOUNDS)) {
        event.Skip();
        return;
    }
    const wxPoint at = ScreenToClient(main->ClientToScreen(event.GetPosition()));
    const int boxWidth = wxRendererNative::Get().GetCheckBoxSize(this).x;
    if (at.x >= rect.x + boxWidth + 6) {
        event.Skip();
        return;
    }
    // The click is the box's alone: no selection change, no label edit. A double click
    // toggles twice, as two clicks do.
    m_lastBoxClick = wxGetLocalTimeMillis();
    if (GetEditControl()) EndEditLabel(true);
    if (!event.LeftUp()) m_boxClick(row);
}

long CIndexListCtrl::FindRow(int32_t id) const {
    auto it = std::find_if(m_rows.begin(), m_rows.end(), [id](const CIndexUrlIds& r) { return r.id == id; });
    return it == m_rows.end() ? -1 : static_cast<long>(it - m_rows.begin());
}

void CIndexListCtrl::ClearRows() {
    m_rows.clear();
}

void CIndexListCtrl::RemoveRows(const std::function<bool(int32_t)>& remove) {
    std::vector<int32_t> selected = SelectedIds();
    m_rows.erase(
        std::remove_if(m_rows.begin(), m_rows.end(), [&](const CIndexUrlIds& r) { return remove(r.id); }),
        m_rows.end());
    selected.erase(std::remove_if(selected.begin(), selected.end(), remove), selected.end());
    Sync();
    SelectIds(selected);
}

void CIndexListCtrl::Empty() {
    m_rows.clear();
    Sync();
}

void CIndexListCtrl::Sync() {
    // An open label edit belongs to a row that may be gone.
    if (GetEditControl()) EndEditLabel(true);
    // A virtual list keeps its selection by row number: the rows may have moved, so it goes
    // and callers that keep one select it again by id.
    for (long row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row != -1;
         row = GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        SetItemState(row, 0, wxLIST_STATE_SELECTED);
    SetItemCount(static_cast<long>(m_rows.size()));
    Refresh();
}

std::vector<long> CIndexListCtrl::SelectedRows() const {
    std::vector<long> rows;
    for (long row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row != -1;
         row = GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        if (row < static_cast<long>(m_rows.size())) rows.push_back(row);
    return rows;
}

std::vector<int32_t> CIndexListCtrl::SelectedIds() const {
    std::vector<int32_t> ids;
    for (long row : SelectedRows()) ids.push_back(IdAt(row));
    return ids;
}

void CIndexListCtrl::SelectOnly(long row) {
    for (long r : SelectedRows())
        if (r != row) SetItemState(r, 0, wxLIST_STATE_SELECTED);
    if (row >= 0 && row < static_cast<long>(m_rows.size())) {
        SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                     wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        EnsureVisible(row);
    }
}

void CIndexListCtrl::SelectIds(const std::vector<int32_t>& ids) {
    const std::unordered_set<int32_t> wanted(ids.begin(), ids.end());
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (wanted.count(m_rows[i].id))
            SetItemState(static_cast<long>(i), wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

void CIndexListCtrl::SortRows(const RowLess& less) {
    const std::vector<int32_t> selected = SelectedIds();
    std::stable_sort(m_rows.begin(), m_rows.end(), less);
    Sync();
    SelectIds(selected);
}

wxString CIndexListCtrl::OnGetItemText(long item, long column) const {
    if (!m_text || item < 0 || item >= static_cast<long>(m_rows.size())) return wxString();
    return wxString::FromUTF8(m_text(m_rows[static_cast<size_t>(item)].id, column).c_str());
}

bool CIndexListCtrl::OnGetItemIsChecked(long item) const {
    if (!m_check || item < 0 || item >= static_cast<long>(m_rows.size())) return false;
    return m_check(m_rows[static_cast<size_t>(item)].id);
}

}  // namespace pernoly
