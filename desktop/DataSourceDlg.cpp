/*
 * Lists ODBC data sources in two columns and turns the selected row, with the typed user and
 * password, into a connect string. The constructor fetches the sources once into m_sources and
 * inserts the rows in that order, so a row number doubles as the index GetConnect uses. The list
 * must therefore stay unsorted while the dialog is open.
 */
#include "desktop/DataSourceDlg.h"

#include <wx/listctrl.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "desktop/DialogResources.h"
#include "settings/OptionPages.h"

namespace pernoly {

CDataSourceDlg::CDataSourceDlg(wxWindow* parent, bool systemOnly) : m_sources(ListDataSources(systemOnly)) {
    LoadDialogResources();
    wxXmlResource::Get()->LoadDialog(this, parent, "IDD_DATA_SOURCES");
    m_list = XRCCTRL(*this, "DATA_SOURCE_LIST", wxListCtrl);
    m_list->InsertColumn(0, "Data Source");
    m_list->InsertColumn(1, "Driver");
    for (size_t i = 0; i < m_sources.size(); ++i) {
        const long row = m_list->InsertItem(static_cast<long>(i), wxString::FromUTF8(m_sources[i].name.c_str()));
        m_list->SetItem(row, 1, wxString::FromUTF8(m_sources[i].description.c_str()));
    }
    m_list->SetColumnWidth(0, wxLIST_AUTOSIZE_USEHEADER);
    m_list->SetColumnWidth(1, wxLIST_AUTOSIZE_USEHEADER);
    if (!m_sources.empty()) m_list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    Fit();
}

std::string CDataSourceDlg::GetConnect() const {
    const long row = m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    // With nothing selected GetNextItem gives -1, which must be caught before the cast to size_t
    // turns it into a huge index.
    if (row < 0 || static_cast<size_t>(row) >= m_sources.size()) return std::string();
    return MakeDsnConnectString(m_sources[static_cast<size_t>(row)].name,
                                XRCCTRL(*this, "DATA_SOURCE_USER", wxTextCtrl)->GetValue().utf8_string(),
                                XRCCTRL(*this, "DATA_SOURCE_PASSWORD", wxTextCtrl)->GetValue().utf8_string());
}

bool ChooseDataSource(wxWindow* parent, bool systemOnly, std::string& connect) {
    CDataSourceDlg dialog(parent, systemOnly);
    if (dialog.ShowModal() != wxID_OK) return false;
    // After OK connect is overwritten even when no row was selected; only a cancel leaves the
    // caller's string alone.
    connect = dialog.GetConnect();
    return !connect.empty();
}

}  // namespace pernoly
