/*
 * Runs the page protocol of a property sheet on top of wxPropertySheetDialog, with helpers that
 * read, write and check controls by numeric id. Pages are added first, then Finish sizes the sheet
 * and opens one; afterwards the book's change events, SetActivePage and PressOK drive each page
 * through Open, TakeValues and OnOK. The opened flag of a page gates all of this, so a page never
 * shown is neither checked nor stored. m_pages and the book are filled together, so one index
 * names the same page in both.
 */
#include "desktop/PropertySheet.h"

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include <cerrno>
#include <cstdlib>

#include "desktop/DesktopShell.h"
#include "desktop/DialogResources.h"
#include "desktop/GtkNative.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"

namespace pernoly {

void ApplyResourceIds(wxWindow* root) {
    for (wxWindow* child : root->GetChildren()) {
        const wxString name = child->GetName();
        long id = 0;
        // A control named "IDC_12" gets id 12; a name whose rest is no whole number, or is zero or
        // negative, keeps the id it had.
        if (name.StartsWith("IDC_") && name.Mid(4).ToLong(&id) && id > 0) child->SetId(static_cast<int>(id));
        ApplyResourceIds(child);
    }
}

bool LoadResourcePanel(wxPanel* panel, wxWindow* parent, const char* name) {
    LoadDialogResources();
    if (!wxXmlResource::Get()->LoadPanel(panel, parent, name)) return false;
    ApplyResourceIds(panel);
    return true;
}

std::string WindowText(wxWindow* window, int id) {
    wxWindow* control = window->FindWindow(id);
    // A text box is read by its value, other controls by their label; an id that is not found
    // gives an empty string.
    if (auto* text = dynamic_cast<wxTextCtrl*>(control)) return std::string(text->GetValue().utf8_str());
    return control ? std::string(control->GetLabel().utf8_str()) : std::string();
}

void SetWindowText(wxWindow* window, int id, const std::string& text) {
    wxWindow* control = window->FindWindow(id);
    if (auto* box = dynamic_cast<wxTextCtrl*>(control))
        box->ChangeValue(wxString::FromUTF8(text.c_str()));
    else if (control)
        control->SetLabel(wxString::FromUTF8(text.c_str()));
}

bool TakeNumberBox(wxWindow* window, int id, int32_t min, int32_t max, int32_t& value) {
    const std::string text = TrimAscii(WindowText(window, id));
    char* end = nullptr;
    errno = 0;
    const long long n = text.empty() ? 0 : std::strtoll(text.c_str(), &end, 10);
    // end is set only when there was text, so the empty test has to come first. "12x" stops at the
    // x, and a number too large for long long sets errno: both get the integer message, while 0
    // for a range of 1 to 10000 gets the range message.
    const bool number = !text.empty() && *end == '\0' && errno == 0;
    if (!number || n < min || n > max) {
        const std::string message = !number ? std::string("Please enter an integer.")
                                            : "Please enter an integer between " + std::to_string(min) + " and " +
                                                  std::to_string(max) + ".";
        PlatformMessageBox(message, "", MB_OK | MB_ICONEXCLAMATION);
        if (wxWindow* box = window->FindWindow(id)) box->SetFocus();
        return false;
    }
    value = static_cast<int32_t>(n);
    return true;
}

void WidenToShowEveryTab(wxPropertySheetDialog& sheet) {
    wxBookCtrlBase* book = sheet.GetBookCtrl();
    const int tabs = book ? NotebookTabsWidth(book) : 0;
    if (tabs <= 0) return;
    // The sheet's width less the book's is what lies beside the book. Tabs of 600 in a 540 wide
    // book and a 560 wide sheet need 600 + 20 = 620.
    const int width = tabs + sheet.GetSize().x - book->GetSize().x;
    if (sheet.GetSize().x < width) sheet.SetSize(wxSize(width, sheet.GetSize().y));
}

CPropertySheet::CPropertySheet(wxWindow* parent, const std::string& caption) {
    Create(parent, wxID_ANY, wxString::FromUTF8(caption.c_str()), wxDefaultPosition, wxDefaultSize,
           wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    CreateButtons(wxOK | wxCANCEL | wxHELP);
    GetBookCtrl()->Bind(wxEVT_NOTEBOOK_PAGE_CHANGING, &CPropertySheet::OnPageChanging, this);
    GetBookCtrl()->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, &CPropertySheet::OnPageChanged, this);
    // These handlers do not skip the event, so the dialog's own OK handling does not run after
    // PressOK.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { PressOK(); }, wxID_OK);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnHelp(); }, wxID_HELP);
}

void CPropertySheet::AddPage(CSheetPage* page, const std::string& title) {
    m_pages.push_back(page);
    GetBookCtrl()->AddPage(page, wxString::FromUTF8(title.c_str()), false);
}

void CPropertySheet::Finish(int firstPage) {
    LayoutDialog();
    // Wide enough that every tab shows without scrolling.
    const int minWidth = FromDIP(560);
    if (GetSize().x < minWidth) SetSize(wxSize(minWidth, GetSize().y));
    WidenToShowEveryTab(*this);
    if (firstPage < 0 || static_cast<size_t>(firstPage) >= m_pages.size()) firstPage = 0;
    if (m_pages.empty()) return;
    // ChangeSelection sends no page events, so OnPageChanged will not open the page and it is done
    // here.
    GetBookCtrl()->ChangeSelection(static_cast<size_t>(firstPage));
    Open(m_pages[static_cast<size_t>(firstPage)]);
}

void CPropertySheet::Open(CSheetPage* page) {
    if (page->opened) return;
    // Set before the call, so that a page change made from within OnInitDialog cannot load the
    // page twice.
    page->opened = true;
    page->OnInitDialog();
}

int CPropertySheet::GetActiveIndex() const { return GetBookCtrl()->GetSelection(); }

CSheetPage* CPropertySheet::GetActivePage() const {
    const int i = GetActiveIndex();
    return i < 0 ? nullptr : m_pages.at(static_cast<size_t>(i));
}

bool CPropertySheet::SetActivePage(int index) {
    if (index < 0 || static_cast<size_t>(index) >= m_pages.size()) return false;
    if (index == GetActiveIndex()) return true;
    if (CSheetPage* current = GetActivePage(); current && current->opened && !current->TakeValues()) return false;
    GetBookCtrl()->ChangeSelection(static_cast<size_t>(index));
    Open(m_pages[static_cast<size_t>(index)]);
    return true;
}

void CPropertySheet::OnPageChanging(wxBookCtrlEvent& event) {
    // A page is checked when it is left; a refusal keeps it, with the focus in the box.
    CSheetPage* current = GetActivePage();
    if (current && current->opened && !current->TakeValues()) event.Veto();
}

void CPropertySheet::OnPageChanged(wxBookCtrlEvent& event) {
    const int i = event.GetSelection();
    if (i >= 0 && static_cast<size_t>(i) < m_pages.size()) Open(m_pages[static_cast<size_t>(i)]);
}

// Works in two passes: no page stores anything until every opened page has accepted its values.
bool CPropertySheet::PressOK() {
    // The shown page first, as it is the one the user looks at; then the others in order.
    if (CSheetPage* current = GetActivePage(); current && current->opened && !current->TakeValues()) return false;
    for (size_t i = 0; i < m_pages.size(); ++i) {
        CSheetPage* page = m_pages[i];
        if (!page->opened || page == GetActivePage()) continue;
        if (!page->TakeValues()) {
            GetBookCtrl()->ChangeSelection(i);
            return false;
        }
    }
    for (CSheetPage* page : m_pages)
        if (page->opened) page->OnOK();
    // EndModal is valid only for a modal sheet; otherwise just the return code is set and the
    // window stays.
    if (IsModal())
        EndModal(wxID_OK);
    else
        SetReturnCode(wxID_OK);
    return true;
}

void CPropertySheet::OnHelp() {
    if (CSheetPage* page = GetActivePage()) ShowHelpContext(page->helpContext);
}

}  // namespace pernoly
