// CMainFrame: the program's one MDI frame. It carries the bars, keeps its placement in the user
// store, owns the schedule's task runner (polled by timer 50) and the frame-level commands: Open
// HTML File, the Scheduler and Options sheets, the web links and the help commands.
#pragma once

#include <wx/docmdi.h>
#include <wx/timer.h>

#include <functional>
#include <memory>
#include <string>

#include "desktop/CommandMap.h"
#include "desktop/MainBars.h"

namespace pernoly {

class CScheduleRunner;
class CScheduledOption;
struct CCategoryPageData;
struct CConnPageData;
struct CFilterPagesData;
struct CProxyPageData;
struct CSearchPageData;

class CMainFrame : public wxDocMDIParentFrame {
public:
    // The Scheduler sheet on the frame's schedule: true on OK (CRunSheet unless one is set here).
    using RunSheet = std::function<bool(CScheduledOption& schedule, wxWindow* parent)>;
    static void SetRunSheet(RunSheet sheet);

    // Creates the frame with its menu 128, bars, splash, base web address and runner; IsOk() is
    // false when a bar could not be made.
    CMainFrame(wxDocManager* manager, const wxString& title, bool scheduledRun);
    ~CMainFrame() override;
    bool IsOk() const { return m_created; }

    CFlatBar* ToolBar() const { return m_toolBar; }
    CAddressBar& AddressBar() { return m_addressBar; }
    CScheduleRunner& Runner() { return *m_runner; }
    wxTimer& ScheduleTimer() { return m_timer; }
    const std::string& BaseWebAddress() const { return m_baseWebAddress; }
    // The application's commands, offered after the document's and before the frame's own.
    void SetApplicationCommands(const CCommandMap* commands) { m_appCommands = commands; }
    // The command route of the menus, the tool bar and the accelerators: the active document's
    // browser view (through the side bar), then its document, the application, the frame. An
    // update of a view or document command that nothing reachable handles disables it.
    bool RouteCommand(wxEvent& event);

    bool OnCreate();
    void OnClose(wxCloseEvent& event);
    void OnShowWindow(wxShowEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnRunScheduledTask();
    void OnScheduledTaskDone();
    void OnOpenHtmlFile(wxCommandEvent& event);
    void OnToolsScheduler(wxCommandEvent& event);
    void OnUpdateToolsScheduler(wxUpdateUIEvent& event);
    // General Options: the defaults in the user store, edited in the options sheet.
    void OnToolsOptions(wxCommandEvent& event);
    // Its transfers, each on a record of its own loaded from the user store.
    static void SearchOptionToSheet(CSearchPageData& page);
    static void SheetToSearchOption(const CSearchPageData& page);
    static void ConnectionOptionToSheet(CConnPageData& page);
    static void SheetToConnectionOption(const CConnPageData& page);
    static void ProxyOptionToSheet(CProxyPageData& page);
    static void SheetToProxyOption(const CProxyPageData& page);
    static void FilterOptionToSheet(CFilterPagesData& pages);
    static void SheetToFilterOption(const CFilterPagesData& pages);
    static void CategoryOptionToSheet(CCategoryPageData& page);
    static void SheetToCategoryOption(const CCategoryPageData& page);
    void OnWebHomePage(wxCommandEvent&) { OpenWebLink(""); }
    void OnWebWhatsNew(wxCommandEvent&) { OpenWebLink("support/pernoly-history.htm"); }
    void OnWebDownload(wxCommandEvent&) { OpenWebLink("download/index.htm"); }
    void OnWebSupport(wxCommandEvent&) { OpenWebLink("support/index.htm"); }
    void OnWebFeedback(wxCommandEvent&) { OpenWebLink("support/pernoly-feedback.htm"); }
    // Opens the base web address followed by the page in the desktop's browser.
    void OpenWebLink(const std::string& page);
    void OnHelpCommand(wxCommandEvent& event);

    // "MainWindow" in the user store: 1 when the frame was last closed maximised.
    static bool IsMainWindowMaximized();

protected:
    bool TryBefore(wxEvent& event) override;

private:
    void SavePlacement();
    void RememberNormalRect();

    bool m_created = false;
    bool m_scheduledRun;
    bool m_placed = false;
    CFlatBar* m_toolBar = nullptr;
    CAddressBar m_addressBar;
    CMainStatusBar m_statusBar;
    std::string m_baseWebAddress;
    std::unique_ptr<CScheduleRunner> m_runner;
    wxTimer m_timer;
    wxRect m_normalRect;
    const CCommandMap* m_appCommands = nullptr;
    CCommandMap m_commands;
};

}  // namespace pernoly
