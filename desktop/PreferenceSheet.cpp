/*
 * Builds and runs the seven-page options sheet over plain data structures. RunPreferenceSheet
 * copies the caller's data and hands the pages references into that copy; the transfer methods
 * move values between the copy and the controls, while the list pages write each change into it at
 * once. Number edits are carried by a range validator that points straight at its field. Only OK
 * moves the copy back to the caller, runs the store callback and then writes the database mode, in
 * that order.
 */
#include "desktop/PreferenceSheet.h"

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "Database/OdbcConnection.h"
#include "desktop/DataSourceDlg.h"
#include "desktop/DesktopIds.h"
#include "desktop/DesktopShell.h"
#include "desktop/DialogControls.h"
#include "desktop/DialogResources.h"
#include "desktop/PropertySheet.h"
#include "desktop/ProxyPage.h"
#include "desktop/WxText.h"
#include "platform/MessageBox.h"
#include "platform/StringTable.h"
#include "settings/Options.h"

namespace pernoly {

namespace {

bool Checked(const wxWindow* owner, int id) { return Control<wxCheckBox>(owner, id)->GetValue(); }
void Check(const wxWindow* owner, int id, int32_t value) { Control<wxCheckBox>(owner, id)->SetValue(value != 0); }

// The controls exist only after this load, so the pages call it before they look one up by id.
void LoadPanel(wxPanel* panel, wxWindow* parent, const char* name) {
    LoadDialogResources();
    wxXmlResource::Get()->LoadPanel(panel, parent, name);
}

// An unsigned number edit with a range: a text outside it is refused with the standard message
// and the edit takes the focus back, so the page stays until it is corrected.
template <class T>
class CRangeValidator : public wxValidator {
public:
    // SetValidator keeps a clone, so a temporary can be passed in. The clone shares the value
    // pointer, and the field behind it must outlive the edit.
    CRangeValidator(T* value, T low, T high) : m_value(value), m_low(low), m_high(high) {}
    wxObject* Clone() const override { return new CRangeValidator(*this); }
    // A disabled edit passes unread, so a leftover text in it cannot hold up OK.
    bool Validate(wxWindow*) override {
        auto* edit = wxDynamicCast(GetWindow(), wxTextCtrl);
        if (!edit || !edit->IsEnabled()) return true;
        long long value = 0;
        if (Parse(edit->GetValue(), value)) return true;
        PlatformMessageBox("Please enter an integer between " + std::to_string(m_low) + " and " +
                               std::to_string(m_high) + ".",
                           "", MB_OK | MB_ICONEXCLAMATION);
        edit->SetFocus();
        edit->SelectAll();
        return false;
    }
    bool TransferToWindow() override {
        if (auto* edit = wxDynamicCast(GetWindow(), wxTextCtrl)) edit->ChangeValue(std::to_string(*m_value));
        return true;
    }
    // In an enabled edit a bad text fails the transfer. In a disabled one it leaves the field as
    // it was and reports success, though a text within the range is stored even then.
    bool TransferFromWindow() override {
        auto* edit = wxDynamicCast(GetWindow(), wxTextCtrl);
        long long value = 0;
        if (!edit || !Parse(edit->GetValue(), value)) return !edit || !edit->IsEnabled();
        *m_value = static_cast<T>(value);
        return true;
    }

private:
    // Digits only: signs, blanks and an empty text are refused. At most ten digits are let
    // through, so std::stoll cannot overflow. With a range of 1 to 100, "007" gives 7, while "0"
    // and "101" fail.
    bool Parse(const wxString& text, long long& value) const {
        const std::string s = text.utf8_string();
        if (s.empty() || s.size() > 10 || s.find_first_not_of("0123456789") != std::string::npos) return false;
        value = std::stoll(s);
        return value >= static_cast<long long>(m_low) && value <= static_cast<long long>(m_high);
    }
    T* m_value;
    T m_low, m_high;
};

// Empty until SetCategoryPageFactory is called; a sheet built before that gets a blank Category
// page.
CategoryPageFactory& CategoryFactory() {
    static CategoryPageFactory factory;
    return factory;
}

}  // namespace

// Search page.

CSearchPage::CSearchPage(wxWindow* parent, CSearchPageData& data) : m_data(data) {
    LoadPanel(this, parent, IDD_SEARCH_PAGE);
    // The validator is the only link between the depth edit and m_data.limit: the base class calls
    // that end both transfers move the number.
    FindWindow(IDC_SCAN_DEPTH)->SetValidator(CRangeValidator<int32_t>(&m_data.limit, 1, 100));
    Control<wxRadioButton>(this, IDC_SCAN_ALL)->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) {
        OnScanAll();
    });
    Control<wxRadioButton>(this, IDC_SCAN_TO_DEPTH)->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) {
        OnScanDepth();
    });
}

bool CSearchPage::TransferDataToWindow() {
    Check(this, IDC_SCAN_START_DIR, m_data.dir);
    // Only 1 means "to depth"; any other value selects the full scan. SetValue sends no radio
    // event, so EnableDepth has to be called here as well.
    Control<wxRadioButton>(this, m_data.all == 1 ? IDC_SCAN_TO_DEPTH : IDC_SCAN_ALL)->SetValue(true);
    Control<wxTextCtrl>(this, IDC_SCAN_INDEX_FILE)->ChangeValue(Wx(m_data.index));
    Check(this, IDC_SCAN_ROBOTS, m_data.robots);
    Check(this, IDC_SCAN_COOKIES, m_data.cookies);
    EnableDepth();
    return wxPanel::TransferDataToWindow();
}

// The other fields are taken even when the depth is then refused. They go into the sheet's copy,
// so a later Cancel still drops them.
bool CSearchPage::TransferDataFromWindow() {
    m_data.dir = Checked(this, IDC_SCAN_START_DIR);
    m_data.all = Control<wxRadioButton>(this, IDC_SCAN_TO_DEPTH)->GetValue() ? 1 : 0;
    m_data.index = Utf8(Control<wxTextCtrl>(this, IDC_SCAN_INDEX_FILE)->GetValue());
    m_data.robots = Checked(this, IDC_SCAN_ROBOTS);
    m_data.cookies = Checked(this, IDC_SCAN_COOKIES);
    // The depth is read only while it is asked for: the disabled edit is not validated.
    return wxPanel::TransferDataFromWindow();
}

// Looks at m_data.all, not at the radio buttons, so callers must set the field first.
void CSearchPage::EnableDepth() {
    EnableId(this, IDC_SCAN_DEPTH, m_data.all == 1);
}

void CSearchPage::OnScanAll() {
    m_data.all = 0;
    EnableDepth();
}

void CSearchPage::OnScanDepth() {
    m_data.all = 1;
    EnableDepth();
}

// The list pages.

CListPageControls::CListPageControls(wxWindow* owner, EListPage kind, std::vector<std::string>& list, int editId,
                                     int listId, int addId, int replaceId, int deleteId, int deleteAllId)
    : m_owner(owner),
      m_kind(kind),
      m_list(list),
      m_edit(Control<wxTextCtrl>(owner, editId)),
      m_box(Control<wxListBox>(owner, listId)) {
    // The handlers capture this, so the object must stay at its address for as long as the owner
    // can send events; the pages hold it as a member and CIncludePage through a pointer.
    owner->FindWindow(addId)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAdd(); });
    owner->FindWindow(replaceId)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnReplace(); });
    owner->FindWindow(deleteId)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDelete(); });
    owner->FindWindow(deleteAllId)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDeleteAll(); });
    m_box->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { OnSelChange(); });
    // Enter anywhere on the page adds, and never reaches the default button.
    owner->Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (IsEnter(event))
            OnAdd();
        else
            event.Skip();
    });
}

// Set() drops the box's selection, so it is put back from m_state. An index of -1, or one past the
// end of the list, leaves nothing selected. SetSelection sends no event and so does not lead back
// into OnSelChange.
void CListPageControls::Show() {
    m_state.list = m_list;
    wxArrayString items;
    for (const std::string& entry : m_list) items.Add(Wx(entry));
    m_box->Set(items);
    if (m_state.selection >= 0 && static_cast<size_t>(m_state.selection) < m_list.size())
        m_box->SetSelection(m_state.selection);
}

// First half of each button's work: the list, the edit's text and the selection (-1 for none) go
// into m_state, which the ListPage functions then change.
void CListPageControls::TakeIn() {
    m_state.list = m_list;
    m_state.edit = Utf8(m_edit->GetValue());
    m_state.selection = m_box->GetSelection();
}

// m_list must be written before Show(), which copies it back into m_state and fills the box from
// it.
void CListPageControls::Finish() {
    m_list = m_state.list;
    m_edit->ChangeValue(Wx(m_state.edit));
    Show();
}

void CListPageControls::OnAdd() {
    TakeIn();
    ListPageAdd(m_kind, m_state);
    Finish();
}

// A message does not end the operation: Finish still runs and shows whatever ListPageReplace left
// in m_state.
void CListPageControls::OnReplace() {
    TakeIn();
    const std::string message = ListPageReplace(m_kind, m_state);
    if (!message.empty()) PlatformMessageBox(message, "", MB_OK);
    Finish();
}

void CListPageControls::OnDelete() {
    TakeIn();
    ListPageDelete(m_state);
    Finish();
}

void CListPageControls::OnDeleteAll() {
    TakeIn();
    ListPageDeleteAll(m_state);
    Finish();
}

// The box already holds the new selection when its event arrives, so TakeIn picks up the new
// index, not the old one.
void CListPageControls::OnSelChange() {
    TakeIn();
    ListPageSelect(m_state, m_box->GetSelection());
    Finish();
}

// Members are built before the constructor's body runs, and CListPageControls looks up its
// controls at once. The comma expression therefore loads the panel first and then yields this as
// the owner.
CDomainPage::CDomainPage(wxWindow* parent, std::vector<std::string>& domains)
    : m_controls((LoadPanel(this, parent, IDD_DOMAIN_PAGE), this), EListPage::Domain, domains,
                 IDC_DOMAIN_EDIT, IDC_DOMAIN_LIST, IDC_DOMAIN_ADD, IDC_DOMAIN_REPLACE, IDC_DOMAIN_DELETE,
                 IDC_DOMAIN_DELETE_ALL) {}

// There is no transfer back, since m_controls changes the domain list itself. A text typed into
// the edit but never added is not part of the list.
bool CDomainPage::TransferDataToWindow() {
    m_controls.Show();
    return true;
}

CFilterPage::CFilterPage(wxWindow* parent, std::vector<std::string>& exclude,
                         std::vector<std::string>& include)
    : m_controls((LoadPanel(this, parent, IDD_EXCLUDE_PAGE), this), EListPage::Prefix, exclude,
                 IDC_EXCLUDE_EDIT, IDC_EXCLUDE_LIST, IDC_EXCLUDE_ADD, IDC_EXCLUDE_REPLACE, IDC_EXCLUDE_DELETE,
                 IDC_EXCLUDE_DELETE_ALL),
      m_include(include) {
    FindWindow(IDC_EXCLUDE_BUT_INCLUDE)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnButInclude(); });
}

bool CFilterPage::TransferDataToWindow() {
    m_controls.Show();
    return true;
}

// The result of ShowModal is not needed: the dialog edits m_include directly and restores it on
// Cancel. The list still belongs to the sheet's copy, so cancelling the sheet drops these edits
// too.
void CFilterPage::OnButInclude() {
    CIncludePage dialog(this, m_include);
    dialog.ShowModal();
}

// m_copy is taken before the controls exist and so holds the untouched list. The controls are made
// in the body because they can be found only once the dialog is loaded.
CIncludePage::CIncludePage(wxWindow* parent, std::vector<std::string>& include) : m_include(include), m_copy(include) {
    LoadResourceDialog(this, parent, IDD_INCLUDE_LIST);
    m_controls = std::make_unique<CListPageControls>(this, EListPage::Prefix, m_include, IDC_INCLUDE_EDIT,
                                                     IDC_INCLUDE_LIST, IDC_INCLUDE_ADD, IDC_INCLUDE_REPLACE,
                                                     IDC_INCLUDE_DELETE, IDC_INCLUDE_DELETE_ALL);
    m_controls->Show();
    FindWindow(wxID_CANCEL)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnCancel(); });
    Fit();
}

// m_include refers to the same vector that m_controls edits, so assigning the copy undoes all
// changes made since the dialog was built. The close box ends here too.
void CIncludePage::OnCancel() {
    m_include.clear();
    m_include = m_copy;
    EndModal(wxID_CANCEL);
}

// Connection page.

CConnPage::CConnPage(wxWindow* parent, CConnPageData& data) : m_data(data) {
    LoadPanel(this, parent, IDD_CONN_PAGE);
    FindWindow(IDC_CONN_TIMEOUT)->SetValidator(CRangeValidator<uint32_t>(&m_data.timeout, 1, 3600));
    FindWindow(IDC_CONN_COUNT)->SetValidator(CRangeValidator<uint32_t>(&m_data.connNum, 1, 10));
    m_agent = Control<wxComboBox>(this, IDC_CONN_AGENT);
    for (const std::string& agent : UserAgentEntries()) m_agent->Append(Wx(agent));
    FindWindow(IDC_CONN_USE_AUTH)->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnUseAuth(); });
}

bool CConnPage::TransferDataToWindow() {
    Check(this, IDC_CONN_USE_AUTH, m_data.useAuth);
    Control<wxTextCtrl>(this, IDC_CONN_USER)->ChangeValue(Wx(m_data.userId));
    Control<wxTextCtrl>(this, IDC_CONN_PASSWORD)->ChangeValue(Wx(m_data.password));
    // A negative index means the stored agent is not among the entries; it is then shown as typed
    // text and comes back unchanged through GetValue.
    const int selected = SelectUserAgent(UserAgentEntries(), m_data.agent);
    if (selected >= 0)
        m_agent->SetSelection(selected);
    else
        m_agent->ChangeValue(Wx(m_data.agent));
    EnableAccount();
    return wxPanel::TransferDataToWindow();
}

// The numbers go first, so a refused timeout or connection count leaves the account and agent
// fields as they were.
bool CConnPage::TransferDataFromWindow() {
    if (!wxPanel::TransferDataFromWindow()) return false;
    m_data.useAuth = Checked(this, IDC_CONN_USE_AUTH);
    m_data.userId = Utf8(Control<wxTextCtrl>(this, IDC_CONN_USER)->GetValue());
    m_data.password = Utf8(Control<wxTextCtrl>(this, IDC_CONN_PASSWORD)->GetValue());
    m_data.agent = Utf8(m_agent->GetValue());
    return true;
}

// Reads the check box itself, so TransferDataToWindow has to set that first. Disabling only greys
// the fields: their texts are still stored on OK.
void CConnPage::EnableAccount() {
    const bool on = Checked(this, IDC_CONN_USE_AUTH);
    for (int id : {IDC_CONN_USER, IDC_CONN_PASSWORD, IDC_CONN_USER_LABEL, IDC_CONN_PASSWORD_LABEL})
        EnableId(this, id, on);
}

void CConnPage::OnUseAuth() {
    m_data.useAuth = Checked(this, IDC_CONN_USE_AUTH);
    EnableAccount();
}

// ODBC page.

COdbcPage::COdbcPage(wxWindow* parent, COdbcPageData& data) : m_data(data) {
    LoadPanel(this, parent, IDD_ODBC_PAGE);
    for (int id : {IDC_ODBC_FILE_SYSTEM, IDC_ODBC_SYSTEM, IDC_ODBC_WITH_DSN})
        FindWindow(id)->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) {
            // Takes the clicked mode into m_data first, because EnableDsn decides by m_data.mode.
            TransferDataFromWindow();
            EnableDsn();
        });
    FindWindow(IDC_ODBC_BROWSE)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowse(); });
}

bool COdbcPage::TransferDataToWindow() {
    const int ids[] = {IDC_ODBC_FILE_SYSTEM, IDC_ODBC_SYSTEM, IDC_ODBC_WITH_DSN};
    // A mode outside 0 to 2 would index past the array. A stored 5, for example, shows as the
    // first button.
    Control<wxRadioButton>(this, ids[m_data.mode >= 0 && m_data.mode <= 2 ? m_data.mode : 0])->SetValue(true);
    Control<wxTextCtrl>(this, IDC_ODBC_DSN)->ChangeValue(Wx(m_data.dsn));
    EnableDsn();
    return true;
}

bool COdbcPage::TransferDataFromWindow() {
    // Mode 0 is what remains when neither of the other two buttons is set.
    m_data.mode = Control<wxRadioButton>(this, IDC_ODBC_WITH_DSN)->GetValue() ? 2
                  : Control<wxRadioButton>(this, IDC_ODBC_SYSTEM)->GetValue() ? 1
                                                                              : 0;
    m_data.dsn = Utf8(Control<wxTextCtrl>(this, IDC_ODBC_DSN)->GetValue());
    return true;
}

void COdbcPage::EnableDsn() {
    EnableId(this, IDC_ODBC_DSN, m_data.mode == 2);
    EnableId(this, IDC_ODBC_BROWSE, m_data.mode == 2);
}

void COdbcPage::OnBrowse() {
    std::string connect;
    if (!ChooseDataSource(this, false, connect)) return;
    CDatabase database;
    try {
        // The chosen source is opened before its name is taken. When the open returns false or
        // throws, the edit and m_data.dsn keep their old values.
        if (!database.OpenEx(connect)) return;
        Control<wxTextCtrl>(this, IDC_ODBC_DSN)->ChangeValue(Wx(DataSourceEditText(database.GetConnect())));
        m_data.dsn = DataSourceEditText(database.GetConnect());
        database.Close();
    } catch (const CDBException& error) {
        error.ReportError();
    }
}

// The message only informs: the data source name and the mode are stored after it in either case.
void COdbcPage::StoreToOptions() {
    int mode = m_data.mode;
    if (OdbcModeFallsBack(mode, m_data.dsn)) PlatformMessageBox(kNoDsnMessage, "", MB_OK);
    COptions& options = GetGlobalOptions();
    options.SetDsn(m_data.dsn.c_str());
    options.SetEnable(mode);
}

// The sheet.

void SetCategoryPageFactory(CategoryPageFactory factory) { CategoryFactory() = std::move(factory); }

CGeneralPreferenceSheet::CGeneralPreferenceSheet(uint32_t captionId, wxWindow* parent, int firstPage,
                                                 CLocalOptionsSheet& data, COdbcPageData& odbc) {
    // Has to come before Create, which makes the book control in this style.
    SetSheetStyle(wxPROPSHEET_NOTEBOOK);
    // No Apply: the sheet's values take effect only through OK.
    Create(parent, wxID_ANY, Wx(LoadStringId(captionId).value_or("")), wxDefaultPosition, wxDefaultSize,
           wxDEFAULT_DIALOG_STYLE);
    // The pages sit inside the book and not directly in the dialog; this style asks wx to carry
    // validation and transfers below the direct children.
    SetExtraStyle(GetExtraStyle() | wxWS_EX_VALIDATE_RECURSIVELY);
    CreateButtons(wxOK | wxCANCEL | wxHELP);
    wxBookCtrlBase* book = GetBookCtrl();
    // The order of the pages must match kHelpContexts, which OnHelp indexes by tab: Search is 0
    // and asks for 65552, ODBC is 6 and asks for 65632.
    book->AddPage(new CSearchPage(book, data.search), "Search");
    book->AddPage(new CDomainPage(book, data.filter.domainList), "Include");
    book->AddPage(new CFilterPage(book, data.filter.excludeList, data.filter.includeList), "Exclude");
    book->AddPage(new CConnPage(book, data.connection), "Connection");
    m_proxyPage = new CProxyPage(book, data.proxy);
    book->AddPage(m_proxyPage, "Proxies");
    wxWindow* category = CategoryFactory() ? CategoryFactory()(book, data.category) : nullptr;
    // An empty panel takes the place of a missing Category page, so ODBC keeps index 6 and its
    // help context.
    book->AddPage(category ? category : new wxPanel(book), "Category");
    m_odbcPage = new COdbcPage(book, odbc);
    book->AddPage(m_odbcPage, "ODBC");
    if (firstPage >= 0 && static_cast<size_t>(firstPage) < book->GetPageCount()) book->SetSelection(firstPage);
    // SetSelection sends page-changing events itself; binding after it keeps the opening selection
    // out of OnPageChanging.
    book->Bind(wxEVT_BOOKCTRL_PAGE_CHANGING, &CGeneralPreferenceSheet::OnPageChanging, this);
    FindWindow(wxID_HELP)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnHelp(); });
    LayoutDialog();
    WidenToShowEveryTab(*this);
}

// The current page is still the one being left. OnKillActive is asked only when that is the
// Proxies page, and a false answer keeps the tab where it is.
void CGeneralPreferenceSheet::OnPageChanging(wxBookCtrlEvent& event) {
    // The Proxies page may refuse to be left.
    if (GetBookCtrl()->GetCurrentPage() != m_proxyPage || m_proxyPage->OnKillActive()) return;
    event.Veto();
}

void CGeneralPreferenceSheet::OnHelp() {
    const int page = GetBookCtrl()->GetSelection();
    if (page >= 0 && page < 7) ShowHelpContext(kHelpContexts[page]);
}

bool RunPreferenceSheet(uint32_t captionId, wxWindow* parent, CLocalOptionsSheet& data,
                        const std::function<void(const CLocalOptionsSheet&)>& store) {
    COdbcPageData odbc;
    odbc.mode = GetGlobalOptions().GetEnable();
    // A std::string must not be built from a null pointer, so a missing name becomes an empty one.
    odbc.dsn = GetGlobalOptions().GetDsn() ? GetGlobalOptions().GetDsn() : "";
    // The pages work on a copy: Cancel hands nothing back.
    CLocalOptionsSheet copy = data;
    // The pages keep references to copy and odbc. Both are declared before the sheet and so are
    // destroyed after it.
    CGeneralPreferenceSheet sheet(captionId, parent, 0, copy, odbc);
    if (sheet.ShowModal() != wxID_OK) return false;
    // Until this point data is untouched: with a depth of 5, typing 20 and pressing Cancel leaves
    // 5. The move comes before store, which reads the new values from data.
    data = std::move(copy);
    if (store) store(data);
    sheet.GetOdbcPage()->StoreToOptions();
    return true;
}

}  // namespace pernoly
