/*
 * Builds the dialogs that edit start URLs, keyword and title substitutions, the What's New
 * settings, and a few short texts. Each constructor loads its layout from a resource, fills the
 * controls and binds the buttons to handlers. The handlers of the URL lists change a member vector
 * first and then refill the list box from it, so a row's index is also its index in the vector.
 * Most dialogs hold their edits in members and hand them on only at OK. Substitution differs:
 * Replace and Delete act through m_substitution at once, and closing stores no more than the
 * chosen mode.
 */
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
#include "desktop/DesktopIds.h"
#include "desktop/DesktopShell.h"
#include "desktop/DialogControls.h"
#include "desktop/DialogResources.h"
#include "desktop/WxText.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"
#include "platform/Text.h"
#include "settings/OptionPages.h"
#include "settings/UrlEntry.h"

namespace pernoly {

namespace {

// Set() replaces the items and drops the selection, so the index is read first and put back
// afterwards if it still exists. With three entries and row 1 deleted, row 1 is selected again and
// now shows the former row 2. With row 2 deleted, 2 < 2 fails and nothing is selected.
void FillListBox(wxListBox* box, const std::vector<std::string>& list) {
    const int selection = box->GetSelection();
    wxArrayString items;
    for (const std::string& entry : list) items.Add(Wx(entry));
    box->Set(items);
    if (selection >= 0 && static_cast<size_t>(selection) < list.size()) box->SetSelection(selection);
}

// The sort is stable: entries that differ only in case keep the order they had among themselves.
void SortNoCase(std::vector<std::string>& list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const std::string& a, const std::string& b) { return CompareNoCase(a, b) < 0; });
}

}  // namespace

// New URLs to Search.

CFileNewDlg::CFileNewDlg(wxWindow* parent) {
    LoadResourceDialog(this, parent, IDD_FILE_NEW);
    m_url = Control<wxComboBox>(this, IDC_NEW_URL);
    m_box = Control<wxListBox>(this, IDC_NEW_URL_LIST);
    // Nothing here binds a handler to this button of the layout, so it is not shown.
    FindWindow(IDC_NEW_URL_BROWSE)->Hide();
    m_filter.LoadFromRegistry();
    std::vector<std::string> history;
    // Insertion sort: each position is computed against the entries placed so far, so the combo
    // box can be filled only after the loop has ended.
    for (const std::string& entry : NewUrlHistory(m_filter)) {
        const size_t at = SortedInsertPosition(history, entry);
        history.insert(history.begin() + static_cast<std::ptrdiff_t>(at), entry);
    }
    for (const std::string& entry : history) m_url->Append(Wx(entry));
    FindWindow(IDC_NEW_URL_ADD)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAdd(); });
    FindWindow(IDC_NEW_URL_REPLACE)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnReplace(); });
    FindWindow(IDC_NEW_URL_DELETE)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDelete(); });
    FindWindow(IDC_NEW_URL_DELETE_ALL)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDeleteAll(); });
    FindWindow(wxID_OK)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); });
    FindWindow(wxID_HELP)->Bind(wxEVT_BUTTON, [](wxCommandEvent&) { ShowHelpContext(HID_FILE_NEW); });
    // Enter anywhere adds the typed URL; it never presses "&Scan".
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        // Enter is consumed by not skipping it. All other keys must be skipped, or typing in the
        // combo box would stop working.
        if (IsEnter(event))
            OnAdd();
        else
            event.Skip();
    });
    Fit();
}

void CFileNewDlg::ShowList() { FillListBox(m_box, m_list); }

// The box is refilled only when AddNewEntry reports a change. The typed text stays in the combo
// box either way.
void CFileNewDlg::OnAdd() {
    if (AddNewEntry(m_list, m_url->GetValue().utf8_string())) ShowList();
}

// With no row selected the selection is -1 and goes to NewUrlReplace as it is; what the user has
// to be told comes back as text, and an empty message shows no box. The refill keeps the same row
// selected, so it can be replaced again.
void CFileNewDlg::OnReplace() {
    const std::string message = NewUrlReplace(m_list, m_box->GetSelection(), m_url->GetValue().utf8_string());
    if (!message.empty()) PlatformMessageBox(message, "", MB_OK);
    ShowList();
}

// Without a selection the index is -1, which must not reach erase(). As the refill selects the
// same index again, pressing Delete repeatedly removes one entry after the other.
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

// A message from NewUrlScan keeps the dialog open and returns before SaveToRegistry. The opener
// can therefore take a result of wxID_OK to mean that the scan check gave no message and the
// options were saved.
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
    // m_sites stays null on this path, which is how OnOK knows that the list goes to the document.
    // Without a connected database the list starts empty. A null record set ends the loop at once,
    // and rows whose URL cannot be read are left out.
    if (m_document && m_document->GetDatabase() && m_document->GetDatabase()->IsConnected())
        for (auto set = m_document->GetDatabase()->GetStartUrls(); set && !set->IsEOF(); set->MoveNext()) {
            std::string url;
            if (set->GetString(1, url)) m_list.push_back(url);
        }
    // Build sorts and shows m_list, so it has to run after the list is filled.
    Build(parent);
}

// The dialog edits a copy and keeps a pointer to the opener's vector, which must outlive it. That
// vector is written only in OnOK, so cancelling leaves it as it was.
CAddRemoveSitesDlg::CAddRemoveSitesDlg(std::vector<std::string>& sites, wxWindow* parent)
    : m_sites(&sites), m_list(sites) {
    Build(parent);
}

// Sorting comes before the first ShowList, so that box rows and m_list indexes agree from the
// start; OnDelete passes a box row straight on as a list index.
void CAddRemoveSitesDlg::Build(wxWindow* parent) {
    LoadResourceDialog(this, parent, IDD_SITE_LIST);
    SortNoCase(m_list);
    m_edit = Control<wxTextCtrl>(this, IDC_SITE_EDIT);
    m_box = Control<wxListBox>(this, IDC_SITE_LIST);
    // The two focus handlers keep the flag that the Enter hook below reads. They must skip the
    // event, because the native control needs it for its own focus handling, such as the caret.
    m_edit->Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& event) {
        m_editHasFocus = true;
        event.Skip();
    });
    m_edit->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
        m_editHasFocus = false;
        event.Skip();
    });
    FindWindow(IDC_SITE_ADD)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAdd(); });
    FindWindow(IDC_SITE_DELETE)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDelete(); });
    FindWindow(wxID_OK)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); });
    FindWindow(wxID_HELP)->Bind(wxEVT_BUTTON, [](wxCommandEvent&) { ShowHelpContext(HID_SITE_LIST); });
    // Enter adds only from the entry edit, and never closes the dialog.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (!IsEnter(event)) return event.Skip();
        if (m_editHasFocus) OnAdd();
    });
    ShowList();
    Fit();
}

void CAddRemoveSitesDlg::ShowList() { FillListBox(m_box, m_list); }

// A new entry is appended or placed by AddNewEntry and then sorted in, so the order holds after
// every addition.
void CAddRemoveSitesDlg::OnAdd() {
    const std::string typed = m_edit->GetValue().utf8_string();
    if (AddNewEntry(m_list, typed)) {
        SortNoCase(m_list);
        ShowList();
    }
    // The edit ends up with the trimmed text whether or not an entry was added. ChangeValue,
    // unlike SetValue, sends no text event.
    m_edit->ChangeValue(Wx(TrimString(typed)));
}

void CAddRemoveSitesDlg::OnDelete() {
    if (SiteListDelete(m_list, m_box->GetSelection())) ShowList();
}

// The opener's vector takes precedence over the document. On the document path SetSourceUrls runs
// first, so that StoreScanScope works with the new list already in place. With neither target the
// dialog just closes.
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
    // The window id follows the mode and equals the number by which the list's placeholder is
    // looked up. Being virtual, the control holds no texts itself: it knows a row count and asks
    // OnGetItemText for the cells it draws.
    CRowList(wxWindow* parent, CSubstitution& substitution, int mode, const char* heading)
        : wxListCtrl(parent, mode == CSubstitution::kTitles ? IDC_SUBST_TITLE_LIST : IDC_SUBST_KEYWORD_LIST,
                     wxDefaultPosition, wxSize(400, 200), wxLC_REPORT | wxLC_VIRTUAL | wxLC_SINGLE_SEL),
          m_substitution(substitution),
          m_mode(mode) {
        InsertColumn(0, heading);
        InsertColumn(1, "Substitution");
        // Both columns get half the client width: 400 pixels give 200 each, and 401 also give 200
        // with one pixel left over. The event is skipped so that the control still does its own
        // resizing.
        Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
            const int half = GetClientSize().x / 2;
            SetColumnWidth(0, half);
            SetColumnWidth(1, half);
            event.Skip();
        });
    }
    // A virtual list learns of added or removed rows only through SetItemCount. Refresh is needed
    // as well, since texts may differ while the count stays the same.
    void Reload() {
        SetItemCount(static_cast<long>(m_substitution.Rows(m_mode).size()));
        Refresh();
    }
    // Set by ShowMode after the first Reload, so a list that is never shown never has its rows
    // counted.
    bool loaded = false;

protected:
    // The control may ask for a row while its count is out of step with the rows, so an index out
    // of range gives an empty text.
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
    LoadResourceDialog(this, parent, IDD_SUBSTITUTE);
    // m_lists is indexed by mode, and ShowMode finds the other list as 1 - mode. This holds only
    // while the two modes are 0 for keywords and 1 for titles.
    m_lists[0] = new CRowList(this, m_substitution, CSubstitution::kKeywords, "Current Keyword");
    m_lists[1] = new CRowList(this, m_substitution, CSubstitution::kTitles, "Current Title");
    // The placeholders are named by their numeric id written as text, hence to_string.
    wxXmlResource::Get()->AttachUnknownControl(std::to_string(IDC_SUBST_KEYWORD_LIST), m_lists[0], this);
    wxXmlResource::Get()->AttachUnknownControl(std::to_string(IDC_SUBST_TITLE_LIST), m_lists[1], this);
    // One handler serves both lists: only the shown one can be clicked, and OnRowSelected picks
    // the rows by m_mode.
    for (CRowList* list : m_lists)
        list->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& event) { OnRowSelected(event.GetIndex()); });
    FindWindow(IDC_SUBST_SHOW_KEYWORDS)->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) {
        OnShowKeywords();
    });
    FindWindow(IDC_SUBST_SHOW_TITLES)->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnShowTitles(); });
    FindWindow(IDC_SUBST_REPLACE)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnReplace(); });
    FindWindow(IDC_SUBST_DELETE)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDelete(); });
    FindWindow(wxID_OK)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        GetGlobalOptions().SetSubstitutionMode(m_mode);
        EndModal(wxID_OK);
    });
    FindWindow(wxID_HELP)->Bind(wxEVT_BUTTON, [](wxCommandEvent&) { ShowHelpContext(HID_SUBSTITUTE); });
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
    // Any stored value other than kTitles becomes kKeywords, so a stray setting can never index
    // past m_lists.
    const int mode = GetGlobalOptions().GetSubstitutionMode() == CSubstitution::kTitles ? CSubstitution::kTitles
                                                                                        : CSubstitution::kKeywords;
    // Setting a radio button from code sends no event, so ShowMode has to be called explicitly
    // below.
    Control<wxRadioButton>(this,
                           mode == CSubstitution::kTitles ? IDC_SUBST_SHOW_TITLES : IDC_SUBST_SHOW_KEYWORDS)
        ->SetValue(true);
    ShowMode(mode);
    SetSize(ConvertDialogToPixels(wxSize(300, 240)));
}

// The lists are child windows, which wx destroys with their parent; m_lists does not own them.
CDbSubstituteDlg::~CDbSubstituteDlg() = default;

// m_mode is -1 until the constructor's first ShowMode, and there is no current list before that.
wxListCtrl* CDbSubstituteDlg::CurrentList() const { return m_mode < 0 ? nullptr : m_lists[m_mode]; }

// Switches to one list and fills it on its first showing only. m_mode changes first, as the row
// handlers work by it. Layout comes last, because sizers leave out hidden windows and the space
// has to be shared out again.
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

// Copies the row into the two edits. OnReplace later reads the edits and not the row, so the user
// can change either text first.
void CDbSubstituteDlg::OnRowSelected(long row) {
    const auto& rows = m_substitution.Rows(m_mode);
    if (row < 0 || static_cast<size_t>(row) >= rows.size()) return;
    Control<wxTextCtrl>(this, IDC_SUBST_CURRENT)->ChangeValue(Wx(rows[static_cast<size_t>(row)].current));
    Control<wxTextCtrl>(this, IDC_SUBST_WITH)->ChangeValue(Wx(rows[static_cast<size_t>(row)].substitution));
}

// Both texts go to Replace as typed and are written back to the edits afterwards, since Replace
// can change them. When it returns a message, the edits keep what was typed.
void CDbSubstituteDlg::OnReplace() {
    std::string replace = Control<wxTextCtrl>(this, IDC_SUBST_CURRENT)->GetValue().utf8_string();
    std::string with = Control<wxTextCtrl>(this, IDC_SUBST_WITH)->GetValue().utf8_string();
    const std::string message = m_substitution.Replace(m_mode, replace, with);
    if (!message.empty()) {
        PlatformMessageBox(message, "", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // Cleared texts: the database changed.
    if (replace.empty() && with.empty()) m_changed = true;
    Control<wxTextCtrl>(this, IDC_SUBST_CURRENT)->ChangeValue(Wx(replace));
    Control<wxTextCtrl>(this, IDC_SUBST_WITH)->ChangeValue(Wx(with));
    m_lists[m_mode]->Refresh();
}

// GetNextItem gives -1 when nothing is selected, and this is passed to Delete, whose message is
// shown if there is one. m_changed is set only after that check.
void CDbSubstituteDlg::OnDelete() {
    const long row = m_lists[m_mode]->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    std::string replace, with;
    const std::string message = m_substitution.Delete(m_mode, static_cast<int>(row), replace, with);
    if (!message.empty()) {
        PlatformMessageBox(message, "", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    m_changed = true;
    // The selection belongs to the row index, not to the entry. Left alone, it would stay
    // highlighted while the edits below are emptied.
    if (row >= 0) m_lists[m_mode]->SetItemState(row, 0, wxLIST_STATE_SELECTED);
    m_lists[m_mode]->Reload();
    Control<wxTextCtrl>(this, IDC_SUBST_CURRENT)->ChangeValue(wxString());
    Control<wxTextCtrl>(this, IDC_SUBST_WITH)->ChangeValue(wxString());
}

// Edit What's New.

CNewEditDlg::CNewEditDlg(CTavrellDoc* document, wxWindow* parent) : m_document(document) {
    LoadResourceDialog(this, parent, IDD_WHATS_NEW_EDIT);
    // Without a connected database m_option keeps the values it was constructed with, and the
    // dialog still opens.
    CQDB* db = m_document ? m_document->GetDatabase() : nullptr;
    if (db && db->IsConnected()) {
        CQDBParameterStore store(*db);
        m_option.LoadFromDatabase(store);
    }
    // Working copies: the samples are painted from them, and m_option receives them only in OnOK,
    // so cancelling drops a chosen colour.
    m_fore = m_option.GetForeColor();
    m_back = m_option.GetBackColor();
    auto* face = Control<wxComboBox>(this, IDC_WN_FONT_FACE);
    std::vector<std::string> faces;
    for (const char* f : {"Arial", "Browser default", "Courier New", "Times New Roman"}) {
        faces.insert(faces.begin() + static_cast<std::ptrdiff_t>(SortedInsertPosition(faces, f)), f);
    }
    for (const std::string& f : faces) face->Append(Wx(f));
    // A null font face is shown as an empty text.
    face->SetValue(Wx(m_option.GetFontFace() ? m_option.GetFontFace() : ""));
    auto* size = Control<wxTextCtrl>(this, IDC_WN_FONT_SIZE);
    size->SetValidator(wxTextValidator(wxFILTER_DIGITS));
    size->ChangeValue(std::to_string(m_option.GetFontSize()));
    auto* spin = Control<wxSpinButton>(this, IDC_WN_FONT_SIZE_SPIN);
    spin->SetRange(0, 20);
    // Limited to the spin button's range, while the text keeps the real value: a stored 36 shows
    // as 36 with the spin button at 20. The minimum is taken while the number is still unsigned,
    // so a huge value cannot turn negative in the cast.
    spin->SetValue(static_cast<int>(std::min<uint32_t>(m_option.GetFontSize(), 20)));
    spin->Bind(wxEVT_SPIN, [size](wxSpinEvent& event) { size->ChangeValue(std::to_string(event.GetPosition())); });
    auto* days = Control<wxTextCtrl>(this, IDC_WN_DAYS);
    days->SetValidator(wxTextValidator(wxFILTER_DIGITS));
    days->ChangeValue(std::to_string(m_option.GetModified()));
    Control<wxCheckBox>(this, IDC_WN_SHOW_DATE)->SetValue(m_option.GetShowDate() != 0);
    Control<wxCheckBox>(this, IDC_WN_SHOW_URLS)->SetValue(m_option.GetShowUrl() != 0);
    wxWindow* fore = FindWindow(IDC_WN_FORE_SAMPLE);
    wxWindow* back = FindWindow(IDC_WN_BACK_SAMPLE);
    // The colour is read from the member at each paint, so after a change a Refresh of the sample
    // is enough.
    fore->Bind(wxEVT_PAINT, [this, fore](wxPaintEvent&) { PaintSample(fore, m_fore); });
    back->Bind(wxEVT_PAINT, [this, back](wxPaintEvent&) { PaintSample(back, m_back); });
    FindWindow(IDC_WN_FORE_COLOR)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnForeColor(); });
    FindWindow(IDC_WN_BACK_COLOR)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBackColor(); });
    FindWindow(wxID_OK)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); });
    FindWindow(wxID_HELP)->Bind(wxEVT_BUTTON, [](wxCommandEvent&) { ShowHelpContext(HID_WHATS_NEW_EDIT); });
    Fit();
}

// A paint handler must create a wxPaintDC, or the window is not marked as painted. The transparent
// pen leaves out the outline, so the colour reaches the edges.
void CNewEditDlg::PaintSample(wxWindow* sample, uint32_t colour) {
    wxPaintDC dc(sample);
    dc.SetBrush(wxBrush(ColourOf(colour)));
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRectangle(wxPoint(0, 0), sample->GetClientSize());
}

// A chooser set from outside takes the place of the colour dialog. With the dialog, colour is both
// the starting value and the result, and Cancel leaves it unchanged.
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
    if (ChooseColour(m_fore)) FindWindow(IDC_WN_FORE_SAMPLE)->Refresh();
}

void CNewEditDlg::OnBackColor() {
    if (ChooseColour(m_back)) FindWindow(IDC_WN_BACK_SAMPLE)->Refresh();
}

// Validate runs the validators of the edits, and a failure keeps the dialog open with m_option
// untouched.
void CNewEditDlg::OnOK() {
    if (!Validate()) return;
    const std::string size = Control<wxTextCtrl>(this, IDC_WN_FONT_SIZE)->GetValue().utf8_string();
    const std::string days = Control<wxTextCtrl>(this, IDC_WN_DAYS)->GetValue().utf8_string();
    // The lower bound comes before the cast: -3 gives 0, where a direct cast to unsigned would
    // give 4294967293.
    m_option.SetFontSize(static_cast<uint32_t>(std::max(0, StringToInt(size))));
    m_option.SetFontFace(Control<wxComboBox>(this, IDC_WN_FONT_FACE)->GetValue().utf8_str());
    m_option.SetShowDate(Control<wxCheckBox>(this, IDC_WN_SHOW_DATE)->GetValue() ? 1 : 0);
    m_option.SetShowUrl(Control<wxCheckBox>(this, IDC_WN_SHOW_URLS)->GetValue() ? 1 : 0);
    m_option.SetModified(StringToInt(days));
    m_option.SetForeColor(m_fore);
    m_option.SetBackColor(m_back);
    // m_option is complete by now, so Option() returns the new settings even when there is no
    // database to save them to.
    CQDB* db = m_document ? m_document->GetDatabase() : nullptr;
    if (db && db->IsConnected()) {
        CQDBParameterStore store(*db);
        m_option.SaveToDatabase(store);
    }
    EndModal(wxID_OK);
}

// The applet code, Add Keyword and Edit Tree Node.

CAppletCodeDlg::CAppletCodeDlg(wxWindow* parent) {
    LoadResourceDialog(this, parent, IDD_APPLET_CODE);
    Control<wxTextCtrl>(this, IDC_APPLET_CODE)->ChangeValue(kSnippet);
    // Both buttons close the dialog; the opener ignores how.
    FindWindow(wxID_CANCEL)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_CANCEL); });
    Fit();
}

CNewKeywordDlg::CNewKeywordDlg() {
    LoadResourceDialog(this, nullptr, IDD_ADD_KEYWORD);
    FindWindow(wxID_OK)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); });
    Fit();
}

// An empty text keeps the dialog open. The text is not trimmed, so a single space counts as a
// keyword.
void CNewKeywordDlg::OnOK() {
    m_keyword = Control<wxTextCtrl>(this, IDC_ADD_KEYWORD)->GetValue().utf8_string();
    if (!m_keyword.empty()) EndModal(wxID_OK);
}

CNewTitleDlg::CNewTitleDlg(wxWindow* parent) {
    LoadResourceDialog(this, parent, IDD_TREE_NODE);
    // The texts are set through SetTitleText and SetUrl after construction, so the edits are
    // filled when the dialog is about to show, not in the constructor.
    Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent&) {
        Control<wxTextCtrl>(this, IDC_NODE_TITLE)->ChangeValue(Wx(m_title));
        Control<wxTextCtrl>(this, IDC_NODE_URL)->ChangeValue(Wx(m_url));
    });
    // Only OK overwrites the members; after Cancel the getters still return what the opener had
    // set.
    FindWindow(wxID_OK)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        m_title = Control<wxTextCtrl>(this, IDC_NODE_TITLE)->GetValue().utf8_string();
        m_url = Control<wxTextCtrl>(this, IDC_NODE_URL)->GetValue().utf8_string();
        EndModal(wxID_OK);
    });
    Fit();
}

}  // namespace pernoly
