// The ODBC data-source picker: the driver manager's data sources with their drivers'
// descriptions, and an optional user and password. The driver manager here has no prompt of
// its own, so the options sheet's ODBC page and the scheduler sheet ask through this one.
#pragma once

#include <wx/dialog.h>

#include <string>
#include <vector>

#include "Database/OdbcConnection.h"

class wxListCtrl;

namespace pernoly {

class CDataSourceDlg : public wxDialog {
public:
    // systemOnly lists the machine's system data sources alone (what the service can see).
    CDataSourceDlg(wxWindow* parent, bool systemOnly);
    const std::vector<COdbcDataSource>& Sources() const { return m_sources; }
    wxListCtrl* List() const { return m_list; }
    // The connect string of the selected source after OK; empty without a selection.
    std::string GetConnect() const;

private:
    std::vector<COdbcDataSource> m_sources;
    wxListCtrl* m_list;
};

// Runs the picker; true with the connect string of the chosen source.
bool ChooseDataSource(wxWindow* parent, bool systemOnly, std::string& connect);

}  // namespace pernoly
