// The options sheet: one property sheet of seven pages over the sheet's plain data, used by the
// General Options run (the registry defaults) and by a document's Local Options (its records).
// Each page is a panel of the dialog resources; its members are the data it was given.
#pragma once

#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/propdlg.h>

#include <cstdint>
#include <functional>
#include <string>

#include "app/TavrellDoc.h"
#include "settings/OptionPages.h"

class wxBookCtrlEvent;
class wxComboBox;
class wxKeyEvent;
class wxListBox;
class wxTextCtrl;

namespace pernoly {

class CProxyPage;

// The program-wide database mode the ODBC page edits.
struct COdbcPageData {
    int mode = 0;
    std::string dsn;
};

class CSearchPage : public wxPanel {
public:
    CSearchPage(wxWindow* parent, CSearchPageData& data);
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;
    void OnScanAll();
    void OnScanDepth();

private:
    void EnableDepth();
    CSearchPageData& m_data;
};

// The three URL-list pages share one window: the Include page (host names), the Exclude page
// and the "Include URL List" dialog's list (URL prefixes).
class CListPageControls {
public:
    CListPageControls(wxWindow* owner, EListPage kind, std::vector<std::string>& list, int editId, int listId,
                      int addId, int replaceId, int deleteId, int deleteAllId);
    void Show();
    void OnAdd();
    void OnReplace();
    void OnDelete();
    void OnDeleteAll();
    void OnSelChange();

private:
    void TakeIn();
    void Finish();
    wxWindow* m_owner;
    EListPage m_kind;
    std::vector<std::string>& m_list;
    CListPageState m_state;
    wxTextCtrl* m_edit;
    wxListBox* m_box;
};

class CDomainPage : public wxPanel {
public:
    CDomainPage(wxWindow* parent, std::vector<std::string>& domains);
    bool TransferDataToWindow() override;
    CListPageControls& Controls() { return m_controls; }

private:
    CListPageControls m_controls;
};

class CFilterPage : public wxPanel {
public:
    CFilterPage(wxWindow* parent, std::vector<std::string>& exclude, std::vector<std::string>& include);
    bool TransferDataToWindow() override;
    void OnButInclude();
    CListPageControls& Controls() { return m_controls; }

private:
    CListPageControls m_controls;
    std::vector<std::string>& m_include;
};

// The "Include URL List" dialog on the Exclude page's include list, edited in place; Cancel
// restores the list as it was when the dialog was built.
class CIncludePage : public wxDialog {
public:
    CIncludePage(wxWindow* parent, std::vector<std::string>& include);
    void OnCancel();
    CListPageControls& Controls() { return *m_controls; }

private:
    std::vector<std::string>& m_include;
    std::vector<std::string> m_copy;
    std::unique_ptr<CListPageControls> m_controls;
};

class CConnPage : public wxPanel {
public:
    CConnPage(wxWindow* parent, CConnPageData& data);
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;
    void OnUseAuth();

private:
    void EnableAccount();
    CConnPageData& m_data;
    wxComboBox* m_agent;
};

class COdbcPage : public wxPanel {
public:
    COdbcPage(wxWindow* parent, COdbcPageData& data);
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;
    void OnBrowse();
    // The page's values into the program-wide options, after OK.
    void StoreToOptions();

private:
    void EnableDsn();
    COdbcPageData& m_data;
};

// Makes the Category page of the sheet; the side bar's page is built with the frame's windows.
using CategoryPageFactory = std::function<wxWindow*(wxWindow* parent, CCategoryPageData& data)>;
void SetCategoryPageFactory(CategoryPageFactory factory);

class CGeneralPreferenceSheet : public wxPropertySheetDialog {
public:
    // Help contexts of the pages, in tab order.
    static constexpr uint32_t kHelpContexts[7] = {65552, 65584, 65573, 65572, 65560, 65590, 65632};

    CGeneralPreferenceSheet(uint32_t captionId, wxWindow* parent, int firstPage, CLocalOptionsSheet& data,
                            COdbcPageData& odbc);
    void OnHelp();
    COdbcPage* GetOdbcPage() const { return m_odbcPage; }
    CProxyPage* GetProxyPage() const { return m_proxyPage; }

private:
    void OnPageChanging(wxBookCtrlEvent& event);
    CProxyPage* m_proxyPage = nullptr;
    COdbcPage* m_odbcPage = nullptr;
};

// Shows the sheet modally over a copy of the data (the program's ODBC mode taken in first). On
// OK the data takes the pages' values, store runs (the records' transfers), then the ODBC page
// stores its values into the program-wide options, and the answer is true.
bool RunPreferenceSheet(uint32_t captionId, wxWindow* parent, CLocalOptionsSheet& data,
                        const std::function<void(const CLocalOptionsSheet&)>& store = {});

}  // namespace pernoly
