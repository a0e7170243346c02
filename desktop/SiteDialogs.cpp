#include "desktop/SiteDialogs.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/colordlg.h>
#include <wx/combobox.h>
#include <wx/dcclient.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <wx/valtext.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>

#include "Database/QDB.h"
#include "Database/QDBParameterStore.h"
#include "app/TavrellDoc.h"
#include "desktop/DesktopShell.h"
#include "desktop/DialogResources.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"
#include "platform/Text.h"
#include "settings/OptionPages.h"
#include "settings/UrlEntry.h"

namespace pernoly {

namespace {

wxString Wx(const std::string& text) { return wxString::FromUTF8(text.c_str()); }

template <class T>
T* Control(const wxWindow* owner, int id) {
    return wxDynamicCast(owner->FindWindow(id), T);
}

void LoadDialog(wxDialog* dialog, wxWindow* parent, const char* name) {
    LoadDialogResources();
    wxXmlResource::Get()->LoadDialog(dialog, parent, name);
}

bool IsEnter(const wxKeyEvent& event) {
    return event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER;
}

void FillListBox(wxListBox* box, const std::vector<std::string>& list) {
    const int selection = box->GetSelection();
    wxArrayString items;
    for (const std::string& entry : list) items.Add(Wx(entry));
    box->Set(items);
    if (selection >= 0 && static_cast<size_t>(selection) < list.size()) box->SetSelection(selection);
}

void SortNoCase(std::vector<std::string>& list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const std::string& a, const std::string& b) { return CompareNoCase(a, b) < 0; });
}

wxColour ColourOf(uint32_t c) { return wxColour(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
uint32_t ColourRef(const wxColour& c) {
    return static_cast<uint32_t>(c.Red()) | (static_cast<uint32_t>(c.Green()) << 8) |
           (static_cast<uint32_t>(c.Blue()) << 16);
}

}  // namespace

// New URLs to Search.

CFileNewDlg::CFileNewDlg(wxWindow* parent) {
    LoadDialog(this, parent, "IDD_171");
    m_url = Control<wxComboBox>(this, 1000);
    m_box = Control<wxListBox>(this, 1003);
    FindWindow(1200)->Hide();
    m_filter.LoadFromRegistry();
    std::vector<std::string> history;
    for (const std::string& entry : NewUrlHistory(m_filter)) {
        const size_t at = SortedInsertPosition(history, entry);
        history.insert(history.begin() + static_cast<std::ptrdiff_t>(at), entry);
    }
    for (const std::string& entry : history) m_url->Append(Wx(entry));
    FindWindow(1127)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAdd(); });
    FindWindow(1128)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnReplace(); });
    FindWindow(1129)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDelete(); });
    FindWindow(1130)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDeleteAll(); });
    FindWindow(wxID_OK)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); });
    FindWindow(wxID_HELP)->Bind(wxEVT_BUTTON, [](wxCommandEvent&) { ShowHelpContext(65619); });
    // Enter anywhere adds the typed URL; it never presses "&Scan".
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (IsEnter(event))
            OnAdd();
        else
            event.Skip();
    });
    Fit();
}

void CFileNewDlg::ShowList() { FillListBox(m_box, m_list); }

void CFileNewDlg::OnAdd() {
    if (AddNewEntry(m_list, m_url->GetValue().utf8_string())) ShowList();
}

void CFileNewDlg::OnReplace() {
    const std::string message = NewUrlReplace(m_list, m_box->GetSelection(), m_url->GetValue().utf8_string());
    if (!message.empty()) PlatformMessageBox(message, "", MB_OK);
    ShowList();
}

void CFileNewDlg::OnDelete() {
    const int selection = m_box->GetSelection();
    if (selection < 0 || static_cast<size_t>(selection) >= m_list.size()) return;
    m_list.erase(m_list.begin() + selection);
    ShowList();
}

void CFileNewDlg::OnDeleteAll() {
    m_list.clear();
    ShowList();
}

void CFileNewDlg::OnOK() {
    const std::string message = NewUrlScan(m_list, m_filter);
    if (!message.empty()) {
        PlatformMessageBox(message, "", MB_OK | MB_ICONSTOP);
        return;
    }
    // The record writes its start URLs without a user part; the typed ones stay in memory.
    m_filter.SaveToRegistry();
    EndModal(wxID_OK);
}

// The site list.

CAddRemoveSitesDlg::CAddRemoveSitesDlg(CTavrellDoc* document, wxWindow* parent) : m_document(document) {
    if (m_document && m_document->GetDatabase() && m_document->GetDatabase()->IsConnected())
        for (auto set = m_document->GetDatabase()->GetStartUrls(); set && !set->IsEOF(); set->MoveNext()) {
            std::string url;
            if (set->GetString(1, url)) m_list.push_back(url);
        }
    Build(parent);
}

CAddRemoveSitesDlg::CAddRemoveSitesDlg(std::vector<std::string>& sites, wxWindow* parent)
    : m_sites(&sites), m_list(sites) {
    Build(parent);
}

void CAddRemoveSitesDlg::Build(wxWindow* parent) {
    LoadDialog(this, parent, "IDD_284");
    SortNoCase(m_list);
    m_edit = Control<wxTextCtrl>(this, 1187);
    m_box = Control<wxListBox>(this, 1186);
    m_edit->Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& event) {
        m_editHasFocus = true;
        event.Skip();
    });
    m_edit->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
        m_editHasFocus = false;
        event.Skip();
    });
    FindWindow(1188)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAdd(); });
    FindWindow(1189)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDelete(); });
    FindWindow(wxID_OK)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); });
    FindWindow(wxID_HELP)->Bind(wxEVT_BUTTON, [](wxCommandEvent&) { ShowHelpContext(65636); });
    // Enter adds only from the entry edit, and never closes the dialog.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (!IsEnter(event)) return event.Skip();
        if (m_editHasFocus) OnAdd();
    });
    ShowList();
    Fit();
}

void CAddRemoveSitesDlg::ShowList() { FillListBox(m_box, m_list); }

void CAddRemoveSitesDlg::OnAdd() {
    const std::string typed = m_edit->GetValue().utf8_string();
    if (AddNewEntry(m_list, typed)) {
        SortNoCase(m_list);
        ShowList();
    }
    m_edit->ChangeValue(Wx(TrimString(typed)));
}

void CAddRemoveSitesDlg::OnDelete() {
    if (SiteListDelete(m_list, m_box->GetSelection())) ShowList();
}

void CAddRemoveSitesDlg::OnOK() {
    if (m_sites) {
        *m_sites = m_list;
    } else if (m_document) {
        m_document->SetSourceUrls(m_list);
        m_document->StoreScanScope();
    }
    EndModal(wxID_OK);
}

// Substitution.

// A virtual list over the rows of one mode, read once.
class CDbSubstituteDlg::CRowList : public wxListCtrl {
public:
    CRowList(wxWindow* parent, CSubstitution& substitution, int mode, const char* heading)
        : wxListCtrl(parent, mode == CSubstitution::kTitles ? 1004 : 1003, wxDefaultPosition, wxSize(400, 200),
                     wxLC_REPORT | wxLC_VIRTUAL | wxLC_SINGLE_SEL),
          m_substitution(substitution),
          m_mode(mode) {
        InsertColumn(0, heading);
        InsertColumn(1, "Substitution");
        Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
            const int half = GetClientSize().x / 2;
            SetColumnWidth(0, half);
            SetColumnWidth(1, half);
            event.Skip();
        });
    }
    void Reload() {
        SetItemCount(static_cast<long>(m_substitution.Rows(m_mode).size()));
        Refresh();
    }
    bool loaded = false;

protected:
    wxString OnGetItemText(long item, long column) const override {
        const auto& rows = m_substitution.Rows(m_mode);
        if (item < 0 || static_cast<size_t>(item) >= rows.size()) return wxString();
        return Wx(column == 0 ? rows[static_cast<size_t>(item)].current : rows[static_cast<size_t>(item)].substitution);
    }

private:
    CSubstitution& m_substitution;
    int m_mode;
};

CDbSubstituteDlg::CDbSubstituteDlg(CTavrellDoc* document, wxWindow* parent)
    : m_document(document), m_substitution(document ? document->GetDatabase() : nullptr) {
    LoadDialog(this, parent, "IDD_148");
    m_lists[0] = new CRowList(this, m_substitution, CSubstitution::kKeywords, "Current Keyword");
    m_lists[1] = new CRowList(this, m_substitution, CSubstitution::kTitles, "Current Title");
    wxXmlResource::Get()->AttachUnknownControl("1003", m_lists[0], this);
    wxXmlResource::Get()->AttachUnknownControl("1004", m_lists[1], this);
    for (CRowList* list : m_lists)
        list->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& event) { OnRowSelected(event.GetIndex()); });
    FindWindow(1006)->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnShowKeywords(); });
    FindWindow(1007)->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnShowTitles(); });
    FindWindow(1128)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnReplace(); });
    FindWindow(1129)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDelete(); });
    FindWindow(wxID_OK)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        GetGlobalOptions().SetSubstitutionMode(m_mode);
        EndModal(wxID_OK);
    });
    FindWindow(wxID_HELP)->Bind(wxEVT_BUTTON, [](wxCommandEvent&) { ShowHelpContext(65593); });
    // Enter replaces; Esc (and the frame's close box) end the dialog without storing the mode,
    // where wx would fall back to the one closing button, "&Close", which stores it.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (IsEnter(event))
            OnReplace();
        else if (event.GetKeyCode() == WXK_ESCAPE)
            EndModal(wxID_CANCEL);
        else
            event.Skip();
    });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { EndModal(wxID_CANCEL); });
    const int mode = GetGlobalOptions().GetSubstitutionMode() == CSubstitution::kTitles ? CSubstitution::kTitles
                                                                                        : CSubstitution::kKeywords;
    Control<wxRadioButton>(this, mode == CSubstitution::kTitles ? 1007 : 1006)->SetValue(true);
    ShowMode(mode);
    SetSize(ConvertDialogToPixels(wxSize(300, 240)));
}

CDbSubstituteDlg::~CDbSubstituteDlg() = default;

wxListCtrl* CDbSubstituteDlg::CurrentList() const { return m_mode < 0 ? nullptr : m_lists[m_mode]; }

void CDbSubstituteDlg::ShowMode(int mode) {
    wxBusyCursor wait;
    m_mode = mode;
    CRowList* shown = m_lists[mode];
    CRowList* other = m_lists[1 - mode];
    // Each list sits in the placeholder window of its resource: that one is hidden and shown.
    other->GetParent()->Hide();
    other->Disable();
    shown->GetParent()->Show();
    shown->Enable();
    if (!shown->loaded) {
        shown->Freeze();
        shown->Reload();
        shown->Thaw();
        shown->loaded = true;
    }
    Layout();
}

void CDbSubstituteDlg::OnShowKeywords() { ShowMode(CSubstitution::kKeywords); }
void CDbSubstituteDlg::OnShowTitles() { ShowMode(CSubstitution::kTitles); }

void CDbSubstituteDlg::OnRowSelected(long row) {
    const auto& rows = m_substitution.Rows(m_mode);
    if (row < 0 || static_cast<size_t>(row) >= rows.size()) return;
    Control<wxTextCtrl>(this, 1005)->ChangeValue(Wx(rows[static_cast<size_t>(row)].current));
    Control<wxTextCtrl>(this, 1001)->ChangeValue(Wx(rows[static_cast<size_t>(row)].substitution));
}

void CDbSubstituteDlg::OnReplace() {
    std::string replace = Control<wxTextCtrl>(this, 1005)->GetValue().utf8_string();
    std::string with = Control<wxTextCtrl>(this, 1001)->GetValue().utf8_string();
    const std::string message = m_substitution.Replace(m_mode, replace, with);
    if (!message.empty()) {
        PlatformMessageBox(message, "", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // Cleared texts: the database changed.
    if (replace.empty() && with.empty()) m_changed = true;
    Control<wxTextCtrl>(this, 1005)->ChangeValue(Wx(replace));
    Control<wxTextCtrl>(this, 1001)->ChangeValue(Wx(with));
    m_lists[m_mode]->Refresh();
}

void CDbSubstituteDlg::OnDelete() {
    const long row = m_lists[m_mode]->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    std::string replace, with;
    const std::string message = m_substitution.Delete(m_mode, static_cast<int>(row), replace, with);
    if (!message.empty()) {
        PlatformMessageBox(message, "", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    m_changed = true;
    if (row >= 0) m_lists[m_mode]->SetItemState(row, 0, wxLIST_STATE_SELECTED);
    m_lists[m_mode]->Reload();
    Control<wxTextCtrl>(this, 1005)->ChangeValue(wxString());
    Control<wxTextCtrl>(this, 1001)->ChangeValue(wxString());
}

// Edit What's New.

CNewEditDlg::CNewEditDlg(CTavrellDoc* document, wxWindow* parent) : m_document(document) {
    LoadDialog(this, parent, "IDD_175");
    CQDB* db = m_document ? m_document->GetDatabase() : nullptr;
    if (db && db->IsConnected()) {
        CQDBParameterStore store(*db);
        m_option.LoadFromDatabase(store);
    }
    m_fore = m_option.GetForeColor();
    m_back = m_option.GetBackColor();
    auto* face = Control<wxComboBox>(this, 1085);
    std::vector<std::string> faces;
    for (const char* f : {"Arial", "Browser default", "Courier New", "Times New Roman"}) {
        faces.insert(faces.begin() + static_cast<std::ptrdiff_t>(SortedInsertPosition(faces, f)), f);
    }
    for (const std::string& f : faces) face->Append(Wx(f));
    face->SetValue(Wx(m_option.GetFontFace() ? m_option.GetFontFace() : ""));
    auto* size = Control<wxTextCtrl>(this, 1041);
    size->SetValidator(wxTextValidator(wxFILTER_DIGITS));
    size->ChangeValue(std::to_string(m_option.GetFontSize()));
    auto* spin = Control<wxSpinButton>(this, 1084);
    spin->SetRange(0, 20);
    spin->SetValue(static_cast<int>(std::min<uint32_t>(m_option.GetFontSize(), 20)));
    spin->Bind(wxEVT_SPIN, [size](wxSpinEvent& event) { size->ChangeValue(std::to_string(event.GetPosition())); });
    auto* days = Control<wxTextCtrl>(this, 1034);
    days->SetValidator(wxTextValidator(wxFILTER_DIGITS));
    days->ChangeValue(std::to_string(m_option.GetModified()));
    Control<wxCheckBox>(this, 1036)->SetValue(m_option.GetShowDate() != 0);
    Control<wxCheckBox>(this, 1035)->SetValue(m_option.GetShowUrl() != 0);
    wxWindow* fore = FindWindow(1045);
    wxWindow* back = FindWindow(1046);
    fore->Bind(wxEVT_PAINT, [this, fore](wxPaintEvent&) { PaintSample(fore, m_fore); });
    back->Bind(wxEVT_PAINT, [this, back](wxPaintEvent&) { PaintSample(back, m_back); });
    FindWindow(1048)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnForeColor(); });
    FindWindow(1049)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBackColor(); });
    FindWindow(wxID_OK)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); });
    FindWindow(wxID_HELP)->Bind(wxEVT_BUTTON, [](wxCommandEvent&) { ShowHelpContext(65607); });
    Fit();
}

void CNewEditDlg::PaintSample(wxWindow* sample, uint32_t colour) {
    wxPaintDC dc(sample);
    dc.SetBrush(wxBrush(ColourOf(colour)));
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRectangle(wxPoint(0, 0), sample->GetClientSize());
}

bool CNewEditDlg::ChooseColour(uint32_t& colour) {
    if (m_chooser) return m_chooser(colour);
    wxColourData data;
    data.SetColour(ColourOf(colour));
    wxColourDialog dialog(this, &data);
    if (dialog.ShowModal() != wxID_OK) return false;
    colour = ColourRef(dialog.GetColourData().GetColour());
    return true;
}

void CNewEditDlg::OnForeColor() {
    if (ChooseColour(m_fore)) FindWindow(1045)->Refresh();
}

void CNewEditDlg::OnBackColor() {
    if (ChooseColour(m_back)) FindWindow(1046)->Refresh();
}

void CNewEditDlg::OnOK() {
    if (!Validate()) return;
    const std::string size = Control<wxTextCtrl>(this, 1041)->GetValue().utf8_string();
    const std::string days = Control<wxTextCtrl>(this, 1034)->GetValue().utf8_string();
    m_option.SetFontSize(static_cast<uint32_t>(std::max(0, StringToInt(size))));
    m_option.SetFontFace(Control<wxComboBox>(this, 1085)->GetValue().utf8_str());
    m_option.SetShowDate(Control<wxCheckBox>(this, 1036)->GetValue() ? 1 : 0);
    m_option.SetShowUrl(Control<wxCheckBox>(this, 1035)->GetValue() ? 1 : 0);
    m_option.SetModified(StringToInt(days));
    m_option.SetForeColor(m_fore);
    m_option.SetBackColor(m_back);
    CQDB* db = m_document ? m_document->GetDatabase() : nullptr;
    if (db && db->IsConnected()) {
        CQDBParameterStore store(*db);
        m_option.SaveToDatabase(store);
    }
    EndModal(wxID_OK);
}

// The applet code, Add Keyword and Edit Tree Node.

CAppletCodeDlg::CAppletCodeDlg(wxWindow* parent) {
    LoadDialog(this, parent, "IDD_150");
    Control<wxTextCtrl>(this, 1018)->ChangeValue(kSnippet);
    // Both buttons close the dialog; the opener ignores how.
    FindWindow(wxID_CANCEL)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_CANCEL); });
    Fit();
}

CNewKeywordDlg::CNewKeywordDlg() {
    LoadDialog(this, nullptr, "IDD_187");
    FindWindow(wxID_OK)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); });
    Fit();
}

void CNewKeywordDlg::OnOK() {
    m_keyword = Control<wxTextCtrl>(this, 1047)->GetValue().utf8_string();
    if (!m_keyword.empty()) EndModal(wxID_OK);
}

CNewTitleDlg::CNewTitleDlg(wxWindow* parent) {
    LoadDialog(this, parent, "IDD_176");
    Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent&) {
        Control<wxTextCtrl>(this, 1045)->ChangeValue(Wx(m_title));
        Control<wxTextCtrl>(this, 1159)->ChangeValue(Wx(m_url));
    });
    FindWindow(wxID_OK)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        m_title = Control<wxTextCtrl>(this, 1045)->GetValue().utf8_string();
        m_url = Control<wxTextCtrl>(this, 1159)->GetValue().utf8_string();
        EndModal(wxID_OK);
    });
    Fit();
}

}  // namespace pernoly
