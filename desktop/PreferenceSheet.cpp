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
#include "desktop/DesktopShell.h"
#include "desktop/DialogResources.h"
#include "desktop/ProxyPage.h"
#include "platform/MessageBox.h"
#include "platform/StringTable.h"
#include "settings/Options.h"

namespace pernoly {

namespace {

template <class T>
T* Control(const wxWindow* owner, int id) {
    return wxDynamicCast(owner->FindWindow(id), T);
}

bool Checked(const wxWindow* owner, int id) { return Control<wxCheckBox>(owner, id)->GetValue(); }
void Check(const wxWindow* owner, int id, int32_t value) { Control<wxCheckBox>(owner, id)->SetValue(value != 0); }
void EnableId(const wxWindow* owner, int id, bool on) {
    if (wxWindow* w = owner->FindWindow(id)) w->Enable(on);
}
std::string Utf8(const wxString& text) { return text.utf8_string(); }
wxString Wx(const std::string& text) { return wxString::FromUTF8(text.c_str()); }

bool IsEnter(const wxKeyEvent& event) {
    return event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER;
}

void LoadPanel(wxPanel* panel, wxWindow* parent, const char* name) {
    LoadDialogResources();
    wxXmlResource::Get()->LoadPanel(panel, parent, name);
}

// An unsigned number edit with a range: a text outside it is refused with the standard message
// and the edit takes the focus back, so the page stays until it is corrected.
template <class T>
class CRangeValidator : public wxValidator {
public:
    CRangeValidator(T* value, T low, T high) : m_value(value), m_low(low), m_high(high) {}
    wxObject* Clone() const override { return new CRangeValidator(*this); }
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
    bool TransferFromWindow() override {
        auto* edit = wxDynamicCast(GetWindow(), wxTextCtrl);
        long long value = 0;
        if (!edit || !Parse(edit->GetValue(), value)) return !edit || !edit->IsEnabled();
        *m_value = static_cast<T>(value);
        return true;
    }

private:
    bool Parse(const wxString& text, long long& value) const {
        const std::string s = text.utf8_string();
        if (s.empty() || s.size() > 10 || s.find_first_not_of("0123456789") != std::string::npos) return false;
        value = std::stoll(s);
        return value >= static_cast<long long>(m_low) && value <= static_cast<long long>(m_high);
    }
    T* m_value;
    T m_low, m_high;
};

CategoryPageFactory& CategoryFactory() {
    static CategoryPageFactory factory;
    return factory;
}

}  // namespace

// Search page.

CSearchPage::CSearchPage(wxWindow* parent, CSearchPageData& data) : m_data(data) {
    LoadPanel(this, parent, "IDD_157");
    FindWindow(1002)->SetValidator(CRangeValidator<int32_t>(&m_data.limit, 1, 100));
    Control<wxRadioButton>(this, 1000)->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnScanAll(); });
    Control<wxRadioButton>(this, 1001)->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnScanDepth(); });
}

bool CSearchPage::TransferDataToWindow() {
    Check(this, 1004, m_data.dir);
    Control<wxRadioButton>(this, m_data.all == 1 ? 1001 : 1000)->SetValue(true);
    Control<wxTextCtrl>(this, 1006)->ChangeValue(Wx(m_data.index));
    Check(this, 1149, m_data.robots);
    Check(this, 1150, m_data.cookies);
    EnableDepth();
    return wxPanel::TransferDataToWindow();
}

bool CSearchPage::TransferDataFromWindow() {
    m_data.dir = Checked(this, 1004);
    m_data.all = Control<wxRadioButton>(this, 1001)->GetValue() ? 1 : 0;
    m_data.index = Utf8(Control<wxTextCtrl>(this, 1006)->GetValue());
    m_data.robots = Checked(this, 1149);
    m_data.cookies = Checked(this, 1150);
    // The depth is read only while it is asked for: the disabled edit is not validated.
    return wxPanel::TransferDataFromWindow();
}

void CSearchPage::EnableDepth() { EnableId(this, 1002, m_data.all == 1); }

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

void CListPageControls::Show() {
    m_state.list = m_list;
    wxArrayString items;
    for (const std::string& entry : m_list) items.Add(Wx(entry));
    m_box->Set(items);
    if (m_state.selection >= 0 && static_cast<size_t>(m_state.selection) < m_list.size())
        m_box->SetSelection(m_state.selection);
}

void CListPageControls::TakeIn() {
    m_state.list = m_list;
    m_state.edit = Utf8(m_edit->GetValue());
    m_state.selection = m_box->GetSelection();
}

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

void CListPageControls::OnSelChange() {
    TakeIn();
    ListPageSelect(m_state, m_box->GetSelection());
    Finish();
}

CDomainPage::CDomainPage(wxWindow* parent, std::vector<std::string>& domains)
    : m_controls((LoadPanel(this, parent, "IDD_259"), this), EListPage::Domain, domains, 1140, 1141, 1142, 1143,
                 1144, 1145) {}

bool CDomainPage::TransferDataToWindow() {
    m_controls.Show();
    return true;
}

CFilterPage::CFilterPage(wxWindow* parent, std::vector<std::string>& exclude, std::vector<std::string>& include)
    : m_controls((LoadPanel(this, parent, "IDD_230"), this), EListPage::Prefix, exclude, 1072, 1073, 1074, 1075,
                 1076, 1077),
      m_include(include) {
    FindWindow(1078)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnButInclude(); });
}

bool CFilterPage::TransferDataToWindow() {
    m_controls.Show();
    return true;
}

void CFilterPage::OnButInclude() {
    CIncludePage dialog(this, m_include);
    dialog.ShowModal();
}

CIncludePage::CIncludePage(wxWindow* parent, std::vector<std::string>& include) : m_include(include), m_copy(include) {
    LoadDialogResources();
    wxXmlResource::Get()->LoadDialog(this, parent, "IDD_262");
    m_controls = std::make_unique<CListPageControls>(this, EListPage::Prefix, m_include, 1150, 1151, 1152, 1153,
                                                     1154, 1155);
    m_controls->Show();
    FindWindow(wxID_CANCEL)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnCancel(); });
    Fit();
}

void CIncludePage::OnCancel() {
    m_include.clear();
    m_include = m_copy;
    EndModal(wxID_CANCEL);
}

// Connection page.

CConnPage::CConnPage(wxWindow* parent, CConnPageData& data) : m_data(data) {
    LoadPanel(this, parent, "IDD_227");
    FindWindow(1005)->SetValidator(CRangeValidator<uint32_t>(&m_data.timeout, 1, 3600));
    FindWindow(1059)->SetValidator(CRangeValidator<uint32_t>(&m_data.connNum, 1, 10));
    m_agent = Control<wxComboBox>(this, 1080);
    for (const std::string& agent : UserAgentEntries()) m_agent->Append(Wx(agent));
    FindWindow(1060)->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnUseAuth(); });
}

bool CConnPage::TransferDataToWindow() {
    Check(this, 1060, m_data.useAuth);
    Control<wxTextCtrl>(this, 1061)->ChangeValue(Wx(m_data.userId));
    Control<wxTextCtrl>(this, 1062)->ChangeValue(Wx(m_data.password));
    const int selected = SelectUserAgent(UserAgentEntries(), m_data.agent);
    if (selected >= 0)
        m_agent->SetSelection(selected);
    else
        m_agent->ChangeValue(Wx(m_data.agent));
    EnableAccount();
    return wxPanel::TransferDataToWindow();
}

bool CConnPage::TransferDataFromWindow() {
    if (!wxPanel::TransferDataFromWindow()) return false;
    m_data.useAuth = Checked(this, 1060);
    m_data.userId = Utf8(Control<wxTextCtrl>(this, 1061)->GetValue());
    m_data.password = Utf8(Control<wxTextCtrl>(this, 1062)->GetValue());
    m_data.agent = Utf8(m_agent->GetValue());
    return true;
}

void CConnPage::EnableAccount() {
    const bool on = Checked(this, 1060);
    for (int id : {1061, 1062, 1098, 1099}) EnableId(this, id, on);
}

void CConnPage::OnUseAuth() {
    m_data.useAuth = Checked(this, 1060);
    EnableAccount();
}

// ODBC page.

COdbcPage::COdbcPage(wxWindow* parent, COdbcPageData& data) : m_data(data) {
    LoadPanel(this, parent, "IDD_275");
    for (int id : {1150, 1151, 1155})
        FindWindow(id)->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) {
            TransferDataFromWindow();
            EnableDsn();
        });
    FindWindow(1153)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowse(); });
}

bool COdbcPage::TransferDataToWindow() {
    const int ids[] = {1150, 1151, 1155};
    Control<wxRadioButton>(this, ids[m_data.mode >= 0 && m_data.mode <= 2 ? m_data.mode : 0])->SetValue(true);
    Control<wxTextCtrl>(this, 1152)->ChangeValue(Wx(m_data.dsn));
    EnableDsn();
    return true;
}

bool COdbcPage::TransferDataFromWindow() {
    m_data.mode = Control<wxRadioButton>(this, 1155)->GetValue() ? 2 : Control<wxRadioButton>(this, 1151)->GetValue() ? 1 : 0;
    m_data.dsn = Utf8(Control<wxTextCtrl>(this, 1152)->GetValue());
    return true;
}

void COdbcPage::EnableDsn() {
    EnableId(this, 1152, m_data.mode == 2);
    EnableId(this, 1153, m_data.mode == 2);
}

void COdbcPage::OnBrowse() {
    std::string connect;
    if (!ChooseDataSource(this, false, connect)) return;
    CDatabase database;
    try {
        if (!database.OpenEx(connect)) return;
        Control<wxTextCtrl>(this, 1152)->ChangeValue(Wx(DataSourceEditText(database.GetConnect())));
        m_data.dsn = DataSourceEditText(database.GetConnect());
        database.Close();
    } catch (const CDBException& error) {
        error.ReportError();
    }
}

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
    SetSheetStyle(wxPROPSHEET_NOTEBOOK);
    // No Apply: the sheet's values take effect only through OK.
    Create(parent, wxID_ANY, Wx(LoadStringId(captionId).value_or("")), wxDefaultPosition, wxDefaultSize,
           wxDEFAULT_DIALOG_STYLE);
    SetExtraStyle(GetExtraStyle() | wxWS_EX_VALIDATE_RECURSIVELY);
    CreateButtons(wxOK | wxCANCEL | wxHELP);
    wxBookCtrlBase* book = GetBookCtrl();
    book->AddPage(new CSearchPage(book, data.search), "Search");
    book->AddPage(new CDomainPage(book, data.filter.domainList), "Include");
    book->AddPage(new CFilterPage(book, data.filter.excludeList, data.filter.includeList), "Exclude");
    book->AddPage(new CConnPage(book, data.connection), "Connection");
    m_proxyPage = new CProxyPage(book, data.proxy);
    book->AddPage(m_proxyPage, "Proxies");
    wxWindow* category = CategoryFactory() ? CategoryFactory()(book, data.category) : nullptr;
    book->AddPage(category ? category : new wxPanel(book), "Category");
    m_odbcPage = new COdbcPage(book, odbc);
    book->AddPage(m_odbcPage, "ODBC");
    if (firstPage >= 0 && static_cast<size_t>(firstPage) < book->GetPageCount()) book->SetSelection(firstPage);
    book->Bind(wxEVT_BOOKCTRL_PAGE_CHANGING, &CGeneralPreferenceSheet::OnPageChanging, this);
    FindWindow(wxID_HELP)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnHelp(); });
    LayoutDialog();
}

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
    odbc.dsn = GetGlobalOptions().GetDsn() ? GetGlobalOptions().GetDsn() : "";
    // The pages work on a copy: Cancel hands nothing back.
    CLocalOptionsSheet copy = data;
    CGeneralPreferenceSheet sheet(captionId, parent, 0, copy, odbc);
    if (sheet.ShowModal() != wxID_OK) return false;
    data = std::move(copy);
    if (store) store(data);
    sheet.GetOdbcPage()->StoreToOptions();
    return true;
}

}  // namespace pernoly
