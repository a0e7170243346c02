/*
 * Fills the main frame's tool bar and status bar and turns a typed address into a search command.
 * LoadToolBar adds the buttons and CAddressBar::CreateBar appends the address controls to the same
 * bar, then realizes it, so it has to come second. Labels and help texts are cut from string-table
 * prompts at the last line break. GoToUrl classifies the text, records it in the stored filter
 * options and only then starts the search. FitToFrame compares later frame widths with the widths
 * CreateBar measured.
 */
#include "desktop/MainBars.h"

#include <wx/dcclient.h>
#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>

#include "app/StartUrl.h"
#include "desktop/DesktopArt.h"
#include "desktop/DesktopIds.h"
#include "desktop/DesktopShell.h"
#include "desktop/GtkNative.h"
#include "desktop/WxText.h"
#include "platform/MessageBox.h"
#include "platform/StringTable.h"
#include "settings/Options.h"

namespace pernoly {

namespace {

// Resource 128: 0 stands for a separator.
constexpr int kMainTools[] = {wxID_NEW,        wxID_OPEN,          wxID_SAVE, wxID_PRINT,       0,
                              ID_NAVIGATE_BACK, ID_NAVIGATE_FORWARD, ID_STOP,  ID_REFRESH_BROWSER, 0,
                              ID_EDIT_APPLET,   ID_PUBLISH_APPLET,   ID_EDIT_TEMPLATE, 0, ID_CATEGORY_HELP_BUTTON};

// The string table holds the stock commands under the numbers of the platform's ids.
uint32_t PromptIdOf(int id) {
    switch (id) {
        case wxID_NEW: return 57600;
        case wxID_OPEN: return 57601;
        case wxID_SAVE: return 57603;
        case wxID_PRINT: return 57607;
        default: return static_cast<uint32_t>(CommandIdOf(id));
    }
}

}  // namespace

const wxFont& GetLabelFont() {
    // Built on the first call, not at program start, because wxWidgets has to be running before a
    // font can be made. The reference stays valid until the program ends.
    static wxFont font = [] {
        wxFont f(wxFontInfo(wxSize(0, 10)).Family(wxFONTFAMILY_SWISS));
        f.SetWeight(wxFONTWEIGHT_NORMAL);
        return f;
    }();
    return font;
}

std::string ToolLabelOf(const std::string& prompt) {
    // "Open a site\nOpen" gives "Open", and "a\nb\nc" gives "c". A prompt that ends in a line
    // break gives an empty label.
    const size_t br = prompt.rfind('\n');
    return br == std::string::npos ? prompt : prompt.substr(br + 1);
}

CFlatBar::CFlatBar(wxWindow* parent, wxWindowID id)
    : wxToolBar(parent, id, wxDefaultPosition, wxDefaultSize, wxTB_FLAT | wxTB_TEXT | wxTB_HORIZONTAL) {
    SetToolBitmapSize(wxSize(16, 15));
}

// The bar is not realized here: the caller may still add controls, as CAddressBar::CreateBar does
// before its Realize.
bool CFlatBar::LoadToolBar(int resourceId, bool withLabels) {
    if (resourceId != 128) return false;
    for (int id : kMainTools) {
        if (id == 0) {
            AddSeparator();
            continue;
        }
        const std::string prompt = StringOf(PromptIdOf(id));
        const std::string label = ToolLabelOf(prompt);
        // With no line break rfind returns npos, and substr(0, npos) is the whole prompt, so the
        // label and the long help are then the same text.
        const std::string longHelp = prompt.substr(0, prompt.rfind('\n'));
        wxToolBarToolBase* tool = AddTool(id, withLabels ? Wx(label) : wxString(), ToolBitmap(id), Wx(label));
        if (tool) tool->SetLongHelp(Wx(longHelp));
    }
    return true;
}

bool CFlatBar::OnLeftClick(int toolId, bool toggleDown) {
    // A named local, so it lives until the base call has returned: the command's handlers, and a
    // modal dialog they open, run inside that call.
    CToolTipsAway away(this);
    return wxToolBar::OnLeftClick(toolId, toggleDown);
}

CAddressComboBox::CAddressComboBox(wxWindow* parent)
    : wxComboBox(parent, ID_ADDRESS_COMBO, wxString(), wxDefaultPosition, wxSize(CAddressBar::kMinComboWidth, -1), 0, nullptr,
                 wxCB_DROPDOWN | wxTE_PROCESS_ENTER) {
    // Enter normally ends in PreTranslateMessage, which does not skip it, so GoToUrl runs once per
    // key press and not again from this event.
    Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { GoToUrl(); });
    Bind(wxEVT_COMBOBOX_DROPDOWN, &CAddressComboBox::OnDropDown, this);
    Bind(wxEVT_CHAR_HOOK, &CAddressComboBox::PreTranslateMessage, this);
}

void CAddressComboBox::OnDropDown(wxCommandEvent& event) { event.Skip(); }

void CAddressComboBox::PreTranslateMessage(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER) {
        GoToUrl();
        return;
    }
    event.Skip();
}

// The text is read from the box itself, so a caller that brings its own address must call SetValue
// first. An address that classifies as empty leaves the stored options untouched.
void CAddressComboBox::GoToUrl() {
    CFilterOption filter;
    filter.LoadFromRegistry();
    const std::string url = ClassifyStartUrl(Utf8(GetValue()));
    if (url.empty()) {
        PlatformMessageBox("Please enter a starting URL.", "", MB_OK | MB_ICONSTOP);
        return;
    }
    RecordStartUrl(filter, url);
    // Stored before the command is posted: the new document reads NewSearchList.
    filter.SaveToRegistry();
    if (m_search) {
        m_search();
        return;
    }
    if (wxWindow* top = wxGetTopLevelParent(this)) {
        wxCommandEvent command(wxEVT_MENU, ID_SEARCH_NEW_URL_CMD);
        command.SetEventObject(top);
        // The event is queued as a copy, so the local may go out of scope, and the search starts
        // after the current key event has been dealt with.
        top->GetEventHandler()->AddPendingEvent(command);
    }
}

void CAddressComboBox::OpenHtmlFile() {
    wxFileDialog dialog(wxGetTopLevelParent(this), "Open", wxString(), wxString(),
                        "HTML Files (*.htm;*html)|*.htm;*.html;*.HTM;*.HTML|All Files (*.*)|*",
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK) return;
    std::string path = Utf8(dialog.GetPath());
    // Rewrites the path in place as a file URL. It then passes through the box and GoToUrl like
    // typed text; a cancelled dialog has already returned with the box unchanged.
    MakeFileUrl(path);
    SetValue(Wx(path));
    GoToUrl();
}

bool CAddressBar::CreateBar(wxFrame*, wxToolBar* bar) {
    if (!bar) return false;
    m_bar = bar;
    bar->AddSeparator();
    m_label = new wxStaticText(bar, wxID_STATIC, "Address");
    m_label->SetFont(GetLabelFont());
    {
        wxClientDC dc(m_label);
        int w = 0, h = 0;
        GetTextSize(dc, GetLabelFont(), "Address", w, h);
        m_label->SetMinSize(wxSize(w + 4, -1));
        // A caption 50 pixels wide gets a minimum width of 54 and a LabelWidth of 70.
        m_labelWidth = w + 4 + 16;
    }
    bar->AddControl(m_label);
    m_combo = new CAddressComboBox(bar);
    m_combo->SetFont(GetLabelFont());
    bar->AddControl(m_combo);
    const std::string prompt = StringOf(static_cast<uint32_t>(CommandIdOf(ID_OPEN_HTML_FILE)));
    wxToolBarToolBase* open = bar->AddTool(ID_OPEN_HTML_FILE, Wx(ToolLabelOf(prompt)), ToolBitmap(ID_OPEN_HTML_FILE),
                                           Wx(ToolLabelOf(prompt)));
    if (open) open->SetLongHelp(Wx(prompt.substr(0, prompt.rfind('\n'))));
    m_combo->SetMinSize(wxSize(kMinComboWidth, -1));
    // Realize comes after the last item is added and before the widths are taken, since both
    // widths must describe the finished bar.
    bar->Realize();
    FitToolWidths(bar);
    ExpandToolControl(bar, m_combo);
    m_labelledWidth = ToolBarWidth(bar, true);
    m_iconsOnlyWidth = ToolBarWidth(bar, false);
    m_combo->SetFocus();
    return true;
}

void CAddressBar::FitToFrame(int frameWidth) {
    // With a labelled width of 900 the labels show from a frame width of 924 upwards. The tests
    // let a size event arrive before CreateBar has run.
    if (m_bar && m_labelledWidth > 0) ShowToolLabels(m_bar, frameWidth >= m_labelledWidth + kFrameSlack);
    // One bar holds the tools and the address: the combo box's tool item takes whatever width
    // the frame leaves (ExpandToolControl), never less than the minimum, so it widens and narrows
    // with the frame and never lies over the Open HTML tool.
    if (!m_bar || !m_combo || m_combo->GetMinSize().GetWidth() == kMinComboWidth) return;
    m_combo->SetMinSize(wxSize(kMinComboWidth, -1));
    m_bar->Realize();
    FitToolWidths(m_bar);
    ExpandToolControl(m_bar, m_combo);
}

bool CMainStatusBar::CreateBar(wxFrame* frame) {
    wxStatusBar* bar = frame->CreateStatusBar(4);
    if (!bar) return false;
    frame->SetStatusWidths(4, kPaneWidths);
    // Menu and tool help texts go to pane 0, whose width of -1 takes what the fixed panes leave.
    frame->SetStatusBarPane(0);
    // Panes 1 to 3 take the strings ID_INDICATOR_1 to ID_INDICATOR_1 + 2, so those ids must stay
    // consecutive.
    for (int pane = 1; pane < 4; ++pane) bar->SetStatusText(Wx(StringOf(static_cast<uint32_t>(ID_INDICATOR_1 + pane - 1))), pane);
    return true;
}

}  // namespace pernoly
