// The main frame's bars: the flat tool bar with text labels, the address controls (on the same
// tool bar, since a GTK MDI frame lays out one tool bar) and the four-pane status bar.
#pragma once

#include <wx/combobox.h>
#include <wx/font.h>
#include <wx/toolbar.h>

#include <string>
#include <vector>

class wxFrame;
class wxStaticText;

namespace pernoly {

// The program-wide label font: 10 pixels high, normal weight (the address label, the combo box
// and the side bar's captions).
const wxFont& GetLabelFont();

// The text after the prompt's last line break, or the whole prompt.
std::string ToolLabelOf(const std::string& prompt);

class CFlatBar : public wxToolBar {
public:
    CFlatBar(wxWindow* parent, wxWindowID id);
    // The buttons of tool-bar resource 128 with their glyphs, short help and the prompt (pane 0);
    // with labels, each shows the text after its prompt's last line break. False for another id.
    bool LoadToolBar(int resourceId, bool withLabels);
    // A click's command runs with the bar's tool tips put away: a dialog it opens is not covered
    // by the tip of the button that opened it.
    bool OnLeftClick(int toolId, bool toggleDown) override;
};

class CAddressComboBox : public wxComboBox {
public:
    explicit CAddressComboBox(wxWindow* parent);
    // The typed address as a start URL into the history, then command 144 to the main window.
    void GoToUrl();
    // A local HTML file chosen with the file dialog, as a file URL, then GoToUrl.
    void OpenHtmlFile();
    // The drop-down list's height cannot be set on GTK; nothing to do.
    void OnDropDown(wxCommandEvent& event);
    // Enter runs GoToUrl; the clipboard keys are native in a GTK entry.
    void PreTranslateMessage(wxKeyEvent& event);

    // Tests and the view point the command elsewhere; the default posts 144 to the top window.
    using SearchCommand = std::function<void()>;
    void SetSearchCommand(SearchCommand command) { m_search = std::move(command); }

private:
    SearchCommand m_search;
};

class CAddressBar {
public:
    static constexpr int kMinComboWidth = 160;
    // What the frame's borders and the bar's padding take from a frame's width.
    static constexpr int kFrameSlack = 24;

    // Adds a separator, the "Address" label, the combo box and the Open HTML tool to the bar.
    bool CreateBar(wxFrame* frame, wxToolBar* bar);
    CAddressComboBox* GetComboBox() const { return m_combo; }
    // The combo box takes the bar's width less every other item, at least 160. Where the tools'
    // labels leave it no room the tools show their icons only: an address box that did not fit
    // would go into the bar's overflow, where a box has no entry.
    void FitToFrame(int frameWidth);
    int LabelWidth() const { return m_labelWidth; }
    // The bar's width with every tool labelled, and with icons only: the narrowest frame.
    int LabelledWidth() const { return m_labelledWidth; }
    int IconsOnlyWidth() const { return m_iconsOnlyWidth; }

private:
    wxToolBar* m_bar = nullptr;
    wxStaticText* m_label = nullptr;
    CAddressComboBox* m_combo = nullptr;
    int m_labelWidth = 100;
    int m_labelledWidth = 0;
    int m_iconsOnlyWidth = 0;
};

class CMainStatusBar {
public:
    static constexpr int kPaneWidths[4] = {-1, 100, 44, 44};
    bool CreateBar(wxFrame* frame);
};

}  // namespace pernoly
