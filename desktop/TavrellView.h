// CTavrellView: the browser view of a site document. It shows the page of the category chosen in
// the side bar in a wxWebView, with a tab strip for the index and site-map variants; it owns the
// nine output generators of the document's database, rebuilt on hint 114, and the one-shot
// start timer of a prepared scan.
#pragma once

#include <wx/docview.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/OutputGenerators.h"
#include "app/TavrellDoc.h"
#include "desktop/CommandMap.h"
#include "generators/AppletFiles.h"
#include "settings/Options.h"

class wxWebView;
class wxWebViewEvent;
class wxToggleButton;

namespace pernoly {

class CChildFrame;
class CIndexUrlInfo;
class CMainFrame;
class CTavrellDocWx;
class CTavrellViewCommands;

// The browser control window, child 103.
class CWebBrowser {
public:
    // Creates the web view on its first page, so no blank page stays in its history. File pages
    // may read other file URLs (the applet viewers' data files); nothing wider is allowed.
    // bind runs before the native view exists: the first page's events can come while it is
    // made, and a handler bound afterwards would never see them.
    bool Create(wxWindow* parent, int id, const std::string& url, const std::function<void(wxWebView*)>& bind);
    wxWebView* Get() const { return m_view; }

private:
    wxWebView* m_view = nullptr;
};

// A strip of tabs as one radio group of toggle buttons, 25 pixels high.
class CTabStrip : public wxPanel {
public:
    static constexpr int kHeight = 25;
    CTabStrip(wxWindow* parent, int id, const std::vector<std::string>& labels);
    int GetSelection() const { return m_selection; }
    void SetSelection(int tab);
    // Called when the user picks another tab (TCN_SELCHANGE).
    void SetChangeHandler(std::function<void()> handler) { m_changed = std::move(handler); }
    wxToggleButton* Tab(int tab) const { return m_tabs[static_cast<size_t>(tab)]; }

private:
    std::vector<wxToggleButton*> m_tabs;
    int m_selection = 0;
    std::function<void()> m_changed;
};

class CTavrellView : public wxView, public IDocumentView {
    wxDECLARE_DYNAMIC_CLASS(CTavrellView);

public:
    CTavrellView();
    ~CTavrellView() override;

    // Tests watch the scan start of the timer; the default is the document's StartScan.
    static void SetStartScanHandler(std::function<void(CTavrellDoc&)> handler);

    // wxView.
    bool OnCreate(wxDocument* doc, long flags) override;
    bool OnClose(bool deleteWindow) override;
    void OnDraw(wxDC*) override {}
    void OnUpdate(wxView* sender, wxObject* hint) override;
    void OnActivateView(bool activate, wxView* activeView, wxView* deactiveView) override;
    void OnInitialUpdate();

    // The document's views.
    void OnUpdate(int hint, intptr_t object) override;
    bool IsTavrellView() const override { return true; }
    void UpdateWindow() override;
    void ArmStartTimer(unsigned milliseconds) override;
    // A command or update-UI event of the frame (extra: the wxEvent, code: kCommandNotify or
    // kUpdateCommandUi): the view's own commands first, then the document's.
    bool OnCmdMsg(unsigned id, int code, void* extra, void* handlerInfo) override;
    // The commands the view's map holds, by wx id.
    static bool IsViewCommand(int wxId);

    void SelectCategory(int category, bool force);
    void ShowCategory(int category);
    void NavigateTo(const std::string& pathOrUrl);
    static bool WriteHelperPage(const std::string& path, const std::string& text);
    static bool WriteMessagePage(const std::string& path, const std::string& text);
    void KillStartTimer();
    void RebuildGenerators();
    void DeleteGenerators();
    void OnSize(wxSizeEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnTabSelChange();
    void OnStatusTextChange(const std::string& text);
    // Command 1 is Forward, 2 is Back.
    void OnCommandStateChange(int command, bool enabled);

    // The commands (desktop/TavrellViewCommands.cpp).
    void OnEditApplet(wxCommandEvent& event);
    void OnPublishApplet(wxCommandEvent& event);
    void OnEditTemplate(wxCommandEvent& event);
    void OnHelp(wxCommandEvent& event);
    void OnNavigateBack(wxCommandEvent& event);
    void OnNavigateForward(wxCommandEvent& event);
    void OnStopScanning(wxCommandEvent& event);
    void OnRefreshBrowser(wxCommandEvent& event);
    void OnFilePrint(wxCommandEvent& event);
    void OnEditCopy(wxCommandEvent& event);
    void OnUpdateFileSave(wxUpdateUIEvent& event);
    void OnDatabaseSourceUrls(wxCommandEvent& event);
    void OnSourceUrls(wxCommandEvent& event);
    void OnSubstituteKeywords(wxCommandEvent& event);
    void OnCategoryHelp(wxCommandEvent& event);
    void OnEditIndex(wxCommandEvent& event);
    void OnPublishIndex(wxCommandEvent& event);
    void OnEditSiteMap(wxCommandEvent& event);
    void OnEditWhatsNew(wxCommandEvent& event);
    void OnPublishSiteMap(wxCommandEvent& event);
    void OnPublishWhatsNew(wxCommandEvent& event);
    void OnTemplate(wxCommandEvent& event);
    void OnAppletCode(wxCommandEvent& event);
    // The enabling of every other command of the view.
    void OnUpdateCommand(wxUpdateUIEvent& event);
    void EditChannel();
    void PublishChannel();
    void PublishFiles(const CPublishOption& target, CAppletFiles& generator);
    // 6 print, 12 copy; 0 when done, E_FAIL without a browser control.
    int32_t ExecBrowserCommand(int command, int option);
    void ShowHelpPage(const std::string& name);
    CTavrellViewCommands* Commands() const { return m_commands.get(); }

    CTavrellDoc* Core() const;
    CTavrellDocWx* Document() const;
    CChildFrame* ChildFrame() const;
    CWebBrowser& Browser() { return m_browser; }
    CAppletFiles* Generator(EOutputKind kind) const;
    int LiveGenerators() const;
    int Category() const { return m_category; }
    int IndexTab() const { return m_indexTab; }
    int SiteMapTab() const { return m_siteMapTab; }
    CTabStrip* IndexStrip() const { return m_indexStrip; }
    CTabStrip* SiteMapStrip() const { return m_siteMapStrip; }
    CTabStrip* VisibleStrip() const { return m_visibleStrip; }
    bool IsStartTimerRunning() const { return m_startTimer != 0; }
    bool BackEnabled() const { return m_backEnabled; }
    bool ForwardEnabled() const { return m_forwardEnabled; }
    bool SaveEnabled() const { return m_saveEnabled; }
    bool HelpShown() const { return m_helpShown; }
    void SetHelpShown(bool shown) { m_helpShown = shown; }
    bool TemplateEdited() const { return m_templateEdited; }
    void SetTemplateEdited(bool edited) { m_templateEdited = edited; }
    CPublishOption& PublishRecord() { return m_publish; }
    CIndexUrlInfo*& IndexModel() { return m_indexModel; }
    // The URL of the last page the browser finished loading.
    const std::string& LoadedUrl() const { return m_loadedUrl; }
    int LoadedCount() const { return m_loadedCount; }
    CMainFrame* MainFrame() const { return m_mainFrame; }
    static std::string HelpersFolder();

private:
    void BindBrowser(wxWebView* web);
    void UpdateNavigationState();
    void LayoutPanes();
    void UpdateSaveEnabled();
    // The address box shows the site of the active document; a closing view empties it when it
    // shows its site, and the next active view puts its own in.
    void ShowSiteAddress(bool show);
    void BindCommands();

    CTavrellDoc* m_document = nullptr;
    CWebBrowser m_browser;
    int m_category = -1;
    CPublishOption m_publish;
    CTabStrip* m_siteMapStrip = nullptr;
    int m_siteMapTab = 0;
    CTabStrip* m_indexStrip = nullptr;
    CTabStrip* m_visibleStrip = nullptr;
    int m_indexTab = 0;
    CIndexUrlInfo* m_indexModel = nullptr;
    bool m_siteMapStripCreated = false;
    std::vector<std::unique_ptr<CAppletFiles>> m_generators = std::vector<std::unique_ptr<CAppletFiles>>(OutputKinds().size());
    unsigned m_startTimer = 0;
    bool m_helpShown = false;
    CMainFrame* m_mainFrame = nullptr;
    bool m_backEnabled = false, m_forwardEnabled = false;
    bool m_saveEnabled = true;
    bool m_templateEdited = false;
    wxTimer m_timer;
    wxPanel* m_window = nullptr;
    wxBoxSizer* m_sizer = nullptr;
    std::string m_loadedUrl;
    int m_loadedCount = 0;
    std::unique_ptr<CTavrellViewCommands> m_commands;
    CCommandMap m_commandMap;
};

// The template of resource 129: "Pernoly Files (*.qdb)", ".qdb", "Pernoly Document", with this view.
wxDocTemplate* RegisterTavrellTemplate(wxDocManager& manager);

}  // namespace pernoly
