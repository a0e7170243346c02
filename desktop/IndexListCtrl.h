// One list of the index editor: a virtual report list with check boxes whose rows are a vector
// of link entries (an id each). The page that owns it answers each row's texts and box from
// its model, so a large site costs one entry per row and nothing is copied into the control.
#pragma once

#include <wx/listctrl.h>

#include <functional>
#include <string>
#include <vector>

#include "settings/IndexUrlInfo.h"

namespace pernoly {

class CIndexListCtrl : public wxListCtrl {
public:
    using TextOfRow = std::function<std::string(int32_t id, long column)>;
    using CheckOfRow = std::function<bool(int32_t id)>;
    using RowLess = std::function<bool(const CIndexUrlIds& a, const CIndexUrlIds& b)>;

    CIndexListCtrl() = default;  // created from the dialog resources

    // Columns (heading, width in pixels), check boxes and the row providers.
    void Setup(const std::vector<std::pair<std::string, int>>& columns, TextOfRow text, CheckOfRow check);
    // A click on a row's box: the handler toggles, and the click neither selects nor starts a
    // label edit (the list's own handling would start one on a row that is selected already).
    void OnBoxClick(std::function<void(long row)> handler);
    bool HasColumns() const { return GetColumnCount() > 0; }

    const std::vector<CIndexUrlIds>& Rows() const { return m_rows; }
    void Reserve(size_t n) { m_rows.reserve(n); }
    int32_t IdAt(long row) const { return m_rows[static_cast<size_t>(row)].id; }
    long FindRow(int32_t id) const;
    // Row changes; Sync tells the control the new row count and redraws.
    void ClearRows();
    void AddRow(int32_t id) { m_rows.push_back({id, false}); }
    void RemoveRows(const std::function<bool(int32_t id)>& remove);
    // Empties the rows and the selection at once.
    void Empty();
    void Sync();

    // Selected rows, in row order, and their ids.
    std::vector<long> SelectedRows() const;
    std::vector<int32_t> SelectedIds() const;
    void SelectOnly(long row);
    void SelectIds(const std::vector<int32_t>& ids);
    // A stable sort that keeps the selected ids selected.
    void SortRows(const RowLess& less);

protected:
    wxString OnGetItemText(long item, long column) const override;
    bool OnGetItemIsChecked(long item) const override;

private:
    void OnMainWindowMouse(wxMouseEvent& event);

    std::vector<CIndexUrlIds> m_rows;
    std::function<void(long)> m_boxClick;
    wxLongLong m_lastBoxClick = 0;
    TextOfRow m_text;
    CheckOfRow m_check;

    wxDECLARE_DYNAMIC_CLASS(CIndexListCtrl);
};

}  // namespace pernoly
