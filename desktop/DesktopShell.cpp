#include "desktop/DesktopShell.h"

#include <wx/app.h>
#include <wx/dc.h>
#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/font.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/gdicmn.h>
#include <wx/generic/msgdlgg.h>
#include <wx/webview.h>

#include <algorithm>
#include <mutex>

#include "desktop/ShellWindows.h"
#include "desktop/WxText.h"
#include "platform/MessageBox.h"
#include "platform/RunState.h"

namespace pernoly {

namespace {

// The wx dialog style and the answers of its buttons for one button set of the flags.
struct BoxButtons {
    long style;
    int onYes, onNo, onOk, onCancel;
    const char *yesLabel, *noLabel, *cancelLabel, *okLabel;
};

BoxButtons ButtonsOf(unsigned flags) {
    const unsigned set = flags & 0xF;
    const unsigned defaultButton = (flags >> 8) & 0xF;
    BoxButtons b{wxOK, IDYES, IDNO, IDOK, IDOK, nullptr, nullptr, nullptr, nullptr};
    switch (set) {
        case MB_OKCANCEL:
            b = {wxOK | wxCANCEL, IDYES, IDNO, IDOK, IDCANCEL, nullptr, nullptr, nullptr, nullptr};
            if (defaultButton >= 1) b.style |= wxCANCEL_DEFAULT;
            break;
        case MB_ABORTRETRYIGNORE:
            b = {wxYES_NO | wxCANCEL, IDABORT, IDRETRY, IDIGNORE, IDIGNORE, "&Abort", "&Retry", "&Ignore", nullptr};
            if (defaultButton == 1) b.style |= wxNO_DEFAULT;
            if (defaultButton >= 2) b.style |= wxCANCEL_DEFAULT;
            break;
        case MB_YESNOCANCEL:
            b = {wxYES_NO | wxCANCEL, IDYES, IDNO, IDCANCEL, IDCANCEL, nullptr, nullptr, nullptr, nullptr};
            if (defaultButton == 1) b.style |= wxNO_DEFAULT;
            if (defaultButton >= 2) b.style |= wxCANCEL_DEFAULT;
            break;
        case MB_YESNO:
            // No cancel button: closing the box answers No.
            b = {wxYES_NO, IDYES, IDNO, IDNO, IDNO, nullptr, nullptr, nullptr, nullptr};
            if (defaultButton >= 1) b.style |= wxNO_DEFAULT;
            break;
        case MB_RETRYCANCEL:
            b = {wxOK | wxCANCEL, IDYES, IDNO, IDRETRY, IDCANCEL, nullptr, nullptr, nullptr, "&Retry"};
            if (defaultButton >= 1) b.style |= wxCANCEL_DEFAULT;
            break;
        default:
            break;
    }
    return b;
}

long IconOf(unsigned flags) {
    switch (flags & 0xF0) {
        case MB_ICONSTOP: return wxICON_ERROR;
        case MB_ICONQUESTION: return wxICON_QUESTION;
        case MB_ICONEXCLAMATION: return wxICON_WARNING;
        case MB_ICONINFORMATION: return wxICON_INFORMATION;
        default: return 0;  // wx then picks the information (or question) icon
    }
}

std::mutex g_helpMutex;
HelpContextHandler g_help;

}  // namespace

int ShowDesktopMessageBox(const std::string& text, const std::string& caption, unsigned flags) {
    const BoxButtons buttons = ButtonsOf(flags);
    const std::string title = caption.empty() ? RunState().shortVersion : caption;
    // wx's own dialog rather than GTK's: a real wx window, placed and drawn by wx, which the
    // program's window tests can see, photograph and answer.
    wxGenericMessageDialog box(nullptr, Wx(text), Wx(title), buttons.style | IconOf(flags) | wxCENTRE);
    // wx lays a box out as wide as its longest line, so a long path or reason ran off the
    // screen; the lines shown are broken at blanks to fit (the message itself stays whole).
    box.Bind(wxEVT_INIT_DIALOG, [&box](wxInitDialogEvent& event) {
        const int widest = std::max(400, wxGetDisplaySize().GetWidth() * 3 / 5);
        bool wrapped = false;
        for (wxWindow* child : box.GetChildren()) {
            auto* line = dynamic_cast<wxStaticText*>(child);
            if (!line || line->GetBestSize().GetWidth() <= widest) continue;
            line->Wrap(widest);
            wrapped = true;
        }
        if (wrapped && box.GetSizer()) {
            box.GetSizer()->SetSizeHints(&box);
            box.Fit();
            box.Centre();
        }
        event.Skip();
    });
    // While a scan's progress window is up the window manager gives the focus back to it just
    // after the box opens, and the box stays behind it; the box asks for the focus once shown,
    // and again when it loses it so early (a few times at most: the box is modal, so nothing of
    // the program's wants the focus from it).
    const auto busyShown = [] {
        const auto& busy = CBusyDlgWx::Windows();
        return std::any_of(busy.begin(), busy.end(), [](CBusyDlgWx* w) { return w->IsShown(); });
    };
    box.Bind(wxEVT_SHOW, [&box, busyShown](wxShowEvent& event) {
        event.Skip();
        if (event.IsShown() && busyShown()) box.CallAfter([&box] { box.Raise(); });
    });
    box.Bind(wxEVT_ACTIVATE, [&box, busyShown, raisesLeft = 3](wxActivateEvent& event) mutable {
        event.Skip();
        if (!event.GetActive() && raisesLeft > 0 && box.IsShown() && busyShown()) {
            --raisesLeft;
            box.CallAfter([&box] { box.Raise(); });
        }
    });
    if (buttons.yesLabel) {
        box.SetYesNoCancelLabels(wxString::FromUTF8(buttons.yesLabel), wxString::FromUTF8(buttons.noLabel),
                                 wxString::FromUTF8(buttons.cancelLabel));
    } else if (buttons.okLabel) {
        box.SetOKCancelLabels(wxString::FromUTF8(buttons.okLabel), wxID_CANCEL);
    }
    switch (box.ShowModal()) {
        case wxID_YES: return buttons.onYes;
        case wxID_NO: return buttons.onNo;
        case wxID_OK: return buttons.onOk;
        default: return buttons.onCancel;
    }
}

void InstallDesktopMessageBoxes() {
    SetMessageBoxHandler(ShowDesktopMessageBox);
    SetMessageBoxGuiThread([] {
        // Called on the asking thread: CallAfter queues thread-safely and wakes the loop.
        if (wxTheApp) wxTheApp->CallAfter([] { ServeQueuedBoxes(); });
    });
}

void RemoveDesktopMessageBoxes() {
    SetMessageBoxGuiThread(nullptr);
    SetMessageBoxHandler(nullptr);
}

const char* const kHtmlFileWildcard =
    "HTML Files (*.htm;*.html)|*.htm;*.html;*.HTM;*.HTML|"
    "Channel Files (*.cdf)|*.cdf;*.CDF|"
    "CGI Data Files (*.dat)|*.dat;*.DAT|"
    "RDF Files (*.rdf)|*.rdf;*.RDF|"
    "All Files (*.*)|*";

std::string WithDefaultHtmlExtension(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) return path;
    return path + ".htm";
}

std::unique_ptr<wxFileDialog> CreateHtmlFileDialog(wxWindow* parent, const std::string& initialPath) {
    wxString folder, name;
    if (!initialPath.empty()) {
        wxFileName initial(Wx(initialPath));
        folder = initial.GetPath();
        name = initial.GetFullName();
    }
    // A save-style picker: the chosen file may be one that does not exist yet (a publishing
    // target), and choosing an existing one asks nothing.
    return std::make_unique<wxFileDialog>(parent, wxString::FromUTF8(kHtmlFileTitle), folder, name,
                                          wxString::FromUTF8(kHtmlFileWildcard), wxFD_SAVE);
}

bool BrowseHtmlFile(std::string& path, const std::string& initialPath, wxWindow* parent) {
    std::unique_ptr<wxFileDialog> dialog = CreateHtmlFileDialog(parent, initialPath);
    if (dialog->ShowModal() != wxID_OK) return false;
    path = WithDefaultHtmlExtension(Utf8(dialog->GetPath()));
    return true;
}

void GetTextSize(wxDC& dc, const wxFont& font, const std::string& text, int& width, int& height) {
    const wxFont previous = dc.GetFont();
    dc.SetFont(font);
    wxCoord w = 0, h = 0;
    dc.GetTextExtent(Wx(text), &w, &h);
    width = w;
    height = dc.GetCharHeight();
    dc.SetFont(previous.IsOk() ? previous : wxNullFont);
}

void EndModalAsCancelOnEscape(wxDialog& dialog) {
    dialog.SetEscapeId(wxID_NONE);
    dialog.Bind(wxEVT_CHAR_HOOK, [&dialog](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE)
            dialog.EndModal(wxID_CANCEL);
        else
            event.Skip();
    });
    dialog.Bind(wxEVT_CLOSE_WINDOW, [&dialog](wxCloseEvent&) { dialog.EndModal(wxID_CANCEL); });
}

bool IsBrowserControlAvailable() { return wxWebView::IsBackendAvailable(wxWebViewBackendDefault); }

void SetHelpContextHandler(HelpContextHandler handler) {
    std::lock_guard<std::mutex> lock(g_helpMutex);
    g_help = std::move(handler);
}

void ShowHelpContext(uint32_t contextId) {
    HelpContextHandler handler;
    {
        std::lock_guard<std::mutex> lock(g_helpMutex);
        handler = g_help;
    }
    if (handler) handler(contextId);
}

}  // namespace pernoly
