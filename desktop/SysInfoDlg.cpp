/*
 * Gathers the system report when the dialog is constructed and shows it in a read-only box. Build
 * makes the controls, and wx's call to TransferDataToWindow leads to DoDataExchange, where
 * CSysInfo writes the text through CSysInfoEditBox. The copy button takes its text from CSysInfo
 * again, not from the box. CDesktopSysInfoFacts adds the window libraries to the base facts and
 * passes other questions on to them.
 */
#include "desktop/SysInfoDlg.h"

#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/dcscreen.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <wx/versioninfo.h>
#include <wx/webview.h>

#include "desktop/DesktopShell.h"

namespace pernoly {

namespace {

// The edit box as the report's writer: the tab stop in dialog units becomes tenths of a
// millimetre at the screen's resolution, which is how wxTextAttr counts tabs.
class CSysInfoEditBox : public ISysInfoEdit {
public:
    explicit CSysInfoEditBox(wxTextCtrl* edit) : m_edit(edit) {}
    void SetTabStop(int dialogUnits) override {
        const int pixels = m_edit->ConvertDialogToPixels(wxSize(dialogUnits, 0)).x;
        const wxSize ppi = wxScreenDC().GetPPI();
        // Falls back to 96 when the screen reports no resolution, which also keeps the division
        // below from dividing by zero.
        const int dpi = ppi.x > 0 ? ppi.x : 96;
        wxArrayInt tabs;
        // An inch is 254 tenths of a millimetre: 48 pixels at 96 dpi give 48 * 254 / 96 = 127.
        tabs.Add(static_cast<int>(pixels * 254 / dpi));
        wxTextAttr attr;
        attr.SetTabs(tabs);
        // The default style applies to text added afterwards, so the tab stop has to be set before
        // the report is written.
        m_edit->SetDefaultStyle(attr);
    }
    void ReplaceSelection(const std::string& text) override {
        long from = 0, to = 0;
        m_edit->GetSelection(&from, &to);
        // With nothing selected, from and to are both the caret position, so the text is inserted
        // there and successive calls append.
        m_edit->Replace(from, to, wxString::FromUTF8(text));
    }

private:
    wxTextCtrl* m_edit;
};

}  // namespace

std::string CDesktopSysInfoFacts::LanguageName() {
    const int language = wxLocale::GetSystemLanguage();
    // Neither value names a real language, so the base class answers; it does so too when wx has
    // no name for the one found.
    if (language == wxLANGUAGE_UNKNOWN || language == wxLANGUAGE_DEFAULT) return CSystemFacts::LanguageName();
    const wxString name = wxLocale::GetLanguageName(language);
    if (name.empty()) return CSystemFacts::LanguageName();
    return std::string(name.utf8_str());
}

std::vector<std::string> CDesktopSysInfoFacts::ModuleNames() {
    std::vector<std::string> names = CSystemFacts::ModuleNames();
    // After the program and curl, before the database libraries.
    auto at = names.begin();
    while (at != names.end() && *at != kOdbcManager) ++at;
    // When the list has no kOdbcManager the search stops at the end and both names are appended.
    names.insert(at, {kWx, kWebView});
    return names;
}

CModuleVersion CDesktopSysInfoFacts::ModuleVersion(const std::string& name) {
    if (name == kWx) {
        const wxVersionInfo info = wxGetLibraryVersionInfo();
        return {CModuleVersion::EState::version, std::string(info.GetVersionString().utf8_str())};
    }
    if (name == kWebView) {
        // An absent backend gives the default CModuleVersion; one that is present but reports no
        // text gives noVersion below.
        if (!wxWebView::IsBackendAvailable(wxWebViewBackendDefault)) return {};
        const wxVersionInfo info = wxWebView::GetBackendVersionInfo();
        const std::string text(info.GetVersionString().utf8_str());
        if (text.empty()) return {CModuleVersion::EState::noVersion, {}};
        return {CModuleVersion::EState::version, text};
    }
    return CSystemFacts::ModuleVersion(name);
}

CSysInfoDlg::CSysInfoDlg(wxWindow* parent, const std::string& title)
    : wxDialog(parent, kDialogId, "System Info", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE) {
    {
        // The facts live only inside this block, so m_info can use them only while it is being
        // constructed.
        CDesktopSysInfoFacts facts;
        m_info = std::make_unique<CSysInfo>(title, facts);
    }
    Build();
}

CSysInfoDlg::CSysInfoDlg(wxWindow* parent, const std::string& title, ISysInfoFacts& facts)
    : wxDialog(parent, kDialogId, "System Info", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE),
      m_info(std::make_unique<CSysInfo>(title, facts)) {
    Build();
}

void CSysInfoDlg::Build() {
    // 300 x 215 dialog units.
    SetClientSize(ConvertDialogToPixels(wxSize(300, 215)));
    m_edit = new wxTextCtrl(this, kEditId, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                            wxTE_MULTILINE | wxTE_READONLY | wxVSCROLL | wxTE_DONTWRAP);
    auto* hint = new wxStaticText(this, wxID_ANY,
                                  "When contacting technical support, please copy and paste the above information "
                                  "into your email.");
    auto* copy = new wxButton(this, kCopyId, "Copy To Clipboard");
    copy->SetDefault();
    // Escape and the close box copy nothing.
    EndModalAsCancelOnEscape(*this);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(m_edit, 1, wxEXPAND | wxALL, 8);
    top->Add(hint, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    top->Add(copy, 0, wxALIGN_RIGHT | wxALL, 8);
    SetSizer(top);
    Layout();
    // Wrap needs the width the first Layout gave the edit box; the second Layout then makes room
    // for the hint's extra lines.
    hint->Wrap(m_edit->GetSize().x);
    Layout();
    CentreOnParent();

    Bind(wxEVT_BUTTON, &CSysInfoDlg::OnOK, this, kCopyId);
}

bool CSysInfoDlg::DoDataExchange(bool saving) {
    // Only the first load fills the box. A second one would insert the report again at the caret,
    // since the writer replaces just the selection.
    if (!saving && !m_filled) {
        m_filled = true;
        CSysInfoEditBox box(m_edit);
        m_info->FillEdit(box);
        // Writing leaves the caret at the end; this brings the report's first line back into view.
        m_edit->SetInsertionPoint(0);
    }
    return true;
}

void CSysInfoDlg::OnOK(wxCommandEvent&) {
    // The whole report, whatever part of it is selected or scrolled away; the text keeps its
    // tabs and CR LF line ends.
    m_edit->SetSelection(-1, -1);
    m_edit->ShowPosition(m_edit->GetLastPosition());
    if (wxTheClipboard->Open()) {
        // The clipboard takes ownership of the data object, so it is not deleted here.
        wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(m_info->GetText())));
        wxTheClipboard->Close();
        // Hands the text to a clipboard manager, where one runs, so it outlives the program.
        wxTheClipboard->Flush();
    }
    EndModal(wxID_OK);
}

}  // namespace pernoly
