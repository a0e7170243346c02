/*
 * Connects the menu and toolbar commands of the browser view to the code that runs them.
 * BindCommands creates the CTavrellViewCommands host and enters the handlers in m_commandMap;
 * OnCmdMsg later offers each event to that map and then to the document. Site-editing handlers
 * pass through the host to the core CViewCommands object, which calls back through the host's
 * overrides to read or change the view. Back, Forward, Stop, Print and Copy act directly on the
 * web view, which may be absent and is tested before each use. BindCommands has to run before any
 * handler that reaches m_commands.
 */
#include "desktop/TavrellViewCommands.h"

#include <wx/webview.h>

#include "app/TavrellDoc.h"
#include "desktop/DesktopIds.h"
#include "desktop/DesktopShell.h"
#include "desktop/TavrellDocWx.h"
#include "desktop/TavrellView.h"
#include "desktop/TextEditor.h"
#include "platform/RunState.h"

namespace pernoly {

namespace {

// Holds the one print handler shared by every view. The static is built on the first call, so
// setting it during start-up does not depend on the initialization order of other files. Callers
// get a reference: SetBrowserPrintHandler assigns through it and ExecBrowserCommand reads through
// it.
BrowserPrintHandler& PrintHandler() {
    static BrowserPrintHandler handler;
    return handler;
}

// The view commands that take wx's stock ids.
constexpr struct {
    unsigned command;
    int wxId;
} kStockIds[] = {{kCmdFilePrint, wxID_PRINT}, {kCmdEditCopy, wxID_COPY}, {kCmdFileSave, wxID_SAVE},
                 {kCmdFileSaveAs, wxID_SAVEAS}};

}  // namespace

void SetBrowserPrintHandler(BrowserPrintHandler handler) { PrintHandler() = std::move(handler); }

// The stock table is searched first, and only commands not listed there go through the general
// WxIdOf mapping. kCmdEditCopy, for example, becomes wxID_COPY here, and ViewCommandOfWxId turns
// wxID_COPY back into kCmdEditCopy. Both directions read the same table, so a new stock pair is
// added in one place.
int WxIdOfViewCommand(unsigned command) {
    for (const auto& stock : kStockIds)
        if (stock.command == command) return stock.wxId;
    return WxIdOf(static_cast<int>(command));
}

// Has to stay the inverse of WxIdOfViewCommand: OnUpdateCommand receives only the wx id and looks
// up the command's state by the number returned here.
unsigned ViewCommandOfWxId(int id) {
    for (const auto& stock : kStockIds)
        if (stock.wxId == id) return stock.command;
    return static_cast<unsigned>(CommandIdOf(id));
}

// The members are initialized in the order the class declares them, so m_dialogs must stay
// declared before m_commands, which is handed a reference to it. The frame and the document for
// the dialogs are read from the view once, here, whereas GetViewDocument asks the view on each
// call.
CTavrellViewCommands::CTavrellViewCommands(CTavrellView& view)
    : m_view(view), m_dialogs(view.GetFrame(), view.Core()), m_commands(*this, m_dialogs) {}

// Builds a fresh snapshot on each call, so nothing has to be invalidated when the view changes.
// OnUpdateCommand calls it for each update event, which is why it should stay cheap and free of
// side effects. Without a document the switches keep their default value, and without a web view
// browserBusy is false.
CViewCommandState CTavrellViewCommands::State() const {
    CViewCommandState state;
    state.category = m_view.Category();
    state.indexTab = m_view.IndexTab();
    state.siteMapTab = m_view.SiteMapTab();
    if (CTavrellDoc* doc = m_view.Core()) state.switches = doc->CategoryOptions();
    state.scanning = RunState().scanning != 0;
    wxWebView* web = m_view.Browser().Get();
    state.browserBusy = web && web->IsBusy();
    state.canGoBack = m_view.BackEnabled();
    state.canGoForward = m_view.ForwardEnabled();
    state.helpShown = m_view.HelpShown();
    state.fileDatabase = m_view.SaveEnabled();
    return state;
}

CTavrellDoc* CTavrellViewCommands::GetViewDocument() { return m_view.Core(); }
int CTavrellViewCommands::GetCategory() const { return m_view.Category(); }
int CTavrellViewCommands::GetIndexTab() const { return m_view.IndexTab(); }
int CTavrellViewCommands::GetSiteMapTab() const { return m_view.SiteMapTab(); }
CAppletFiles* CTavrellViewCommands::GetGenerator(EOutputKind output) { return m_view.Generator(output); }
bool CTavrellViewCommands::GetHelpShown() const { return m_view.HelpShown(); }
void CTavrellViewCommands::SetHelpShown(bool shown) { m_view.SetHelpShown(shown); }
bool CTavrellViewCommands::GetTemplateEdited() const { return m_view.TemplateEdited(); }
void CTavrellViewCommands::SetTemplateEdited(bool edited) { m_view.SetTemplateEdited(edited); }
CPublishOption& CTavrellViewCommands::PublishRecord() { return m_view.PublishRecord(); }
void CTavrellViewCommands::SelectCategory(int category, bool force) { m_view.SelectCategory(category, force); }
void CTavrellViewCommands::NavigateTo(const std::string& path) { m_view.NavigateTo(path); }
// WriteMessagePage is a static function of the view, so this override does not use m_view.
void CTavrellViewCommands::WriteMessagePage(const std::string& path, const std::string& text) {
    CTavrellView::WriteMessagePage(path, text);
}
void CTavrellViewCommands::RefreshBrowser() {
    if (wxWebView* web = m_view.Browser().Get()) web->Reload();
}
// The namespace qualifier is needed: without it the name would find this member first and the call
// would recurse without end.
void CTavrellViewCommands::ShowHelpContext(uint32_t contextId) { pernoly::ShowHelpContext(contextId); }
std::string CTavrellViewCommands::TextEditorProgram() { return DefaultTextEditor(); }
void CTavrellViewCommands::ShowStatusText(const std::string& text) { m_view.OnStatusTextChange(text); }

// The handlers of CTavrellView.

void CTavrellView::BindCommands() {
    m_commands = std::make_unique<CTavrellViewCommands>(*this);
    const struct {
        unsigned command;
        void (CTavrellView::*handler)(wxCommandEvent&);
    } handlers[] = {
        {kCmdEditApplet, &CTavrellView::OnEditApplet},
        {kCmdPublishApplet, &CTavrellView::OnPublishApplet},
        {kCmdEditTemplate, &CTavrellView::OnEditTemplate},
        {kCmdHelp, &CTavrellView::OnHelp},
        {kCmdNavigateBack, &CTavrellView::OnNavigateBack},
        {kCmdNavigateForward, &CTavrellView::OnNavigateForward},
        {kCmdStop, &CTavrellView::OnStopScanning},
        {kCmdRefreshBrowser, &CTavrellView::OnRefreshBrowser},
        {kCmdFilePrint, &CTavrellView::OnFilePrint},
        {kCmdEditCopy, &CTavrellView::OnEditCopy},
        {kCmdDatabaseSourceUrls, &CTavrellView::OnDatabaseSourceUrls},
        {kCmdSourceUrls, &CTavrellView::OnSourceUrls},
        {kCmdSubstituteKeywords, &CTavrellView::OnSubstituteKeywords},
        {kCmdHelpDatabases, &CTavrellView::OnCategoryHelp},
        {kCmdHelpIndex, &CTavrellView::OnCategoryHelp},
        {kCmdHelpCategory, &CTavrellView::OnCategoryHelp},
        {kCmdHelpCategoryAlt, &CTavrellView::OnCategoryHelp},
        {kCmdEditIndex, &CTavrellView::OnEditIndex},
        {kCmdPublishIndex, &CTavrellView::OnPublishIndex},
        {kCmdEditSiteMap, &CTavrellView::OnEditSiteMap},
        {kCmdEditWhatsNew, &CTavrellView::OnEditWhatsNew},
        {kCmdPublishSiteMap, &CTavrellView::OnPublishSiteMap},
        {kCmdPublishWhatsNew, &CTavrellView::OnPublishWhatsNew},
        {kCmdTemplate, &CTavrellView::OnTemplate},
        {kCmdAppletCode, &CTavrellView::OnAppletCode},
    };
    // The member pointer is copied into the lambda because the handlers array is local and gone
    // once this function returns. Capturing h by reference would leave the map with dangling
    // entries.
    for (const auto& h : handlers)
        m_commandMap.On(WxIdOfViewCommand(h.command), [this, handler = h.handler](wxCommandEvent& event) {
            (this->*handler)(event);
        });
    // Enabling is bound for every id in ViewCommandIds(), not just for those in the table above.
    // Save and Save As have no handler in that table, and their state comes straight from
    // SaveEnabled() rather than from a full State() snapshot.
    for (unsigned command : ViewCommandIds()) {
        if (command == kCmdFileSave || command == kCmdFileSaveAs)
            m_commandMap.OnUpdate(WxIdOfViewCommand(command), [this](wxUpdateUIEvent& event) { OnUpdateFileSave(event); });
        else
            m_commandMap.OnUpdate(WxIdOfViewCommand(command), [this](wxUpdateUIEvent& event) { OnUpdateCommand(event); });
    }
}

// The comparison is made between wx ids, after mapping, so that a command with a stock id is
// recognised by that stock id and not by its command number.
bool CTavrellView::IsViewCommand(int wxId) {
    for (unsigned command : ViewCommandIds())
        if (WxIdOfViewCommand(command) == wxId) return true;
    return false;
}

// The extra pointer must have been passed as a wxEvent*, since the cast from void* cannot check
// it. The id and the code must both agree with the event, otherwise the message is refused before
// any handler runs. The event's id is cast to unsigned to match the parameter, so a negative wx id
// compares equal only to the same value converted the same way.
bool CTavrellView::OnCmdMsg(unsigned id, int code, void* extra, void* handlerInfo) {
    // The frame's route hands the event itself; a bare id has nothing to run.
    auto* event = static_cast<wxEvent*>(extra);
    if (!event || static_cast<unsigned>(event->GetId()) != id || code != CommandCodeOf(*event)) return false;
    if (m_commandMap.Dispatch(*event)) return true;
    // What the view does not handle goes on to its document.
    CTavrellDocWx* doc = Document();
    return doc && doc->OnCmdMsg(*event, handlerInfo);
}

// Before BindCommands has run there is no state to ask, and the event is left untouched. The check
// mark is set only for checkable commands, because wx applies a check state to the control as soon
// as a handler supplies one.
void CTavrellView::OnUpdateCommand(wxUpdateUIEvent& event) {
    if (!m_commands) return;
    const CCommandUi ui = ViewCommandUi(ViewCommandOfWxId(event.GetId()), m_commands->State());
    event.Enable(ui.enabled);
    if (ui.checkable) event.Check(ui.checked);
}

void CTavrellView::OnUpdateFileSave(wxUpdateUIEvent& event) { event.Enable(SaveEnabled()); }

// This and the following forwarders drop the wx event: the core commands work from the state they
// read through the host. OnCategoryHelp is bound to four ids, so the core is not told which of
// them was chosen.
void CTavrellView::OnEditApplet(wxCommandEvent&) { m_commands->Commands().OnEditApplet(); }
void CTavrellView::OnPublishApplet(wxCommandEvent&) { m_commands->Commands().OnPublishApplet(); }
void CTavrellView::OnEditTemplate(wxCommandEvent&) { m_commands->Commands().OnEditTemplate(); }
void CTavrellView::OnHelp(wxCommandEvent&) { m_commands->Commands().OnHelp(); }
void CTavrellView::OnRefreshBrowser(wxCommandEvent&) { m_commands->Commands().OnRefreshBrowser(); }
void CTavrellView::OnDatabaseSourceUrls(wxCommandEvent&) { m_commands->Commands().OnDatabaseSourceUrls(); }
void CTavrellView::OnSourceUrls(wxCommandEvent&) { m_commands->Commands().OnSourceUrls(); }
void CTavrellView::OnSubstituteKeywords(wxCommandEvent&) { m_commands->Commands().OnSubstituteKeywords(); }
void CTavrellView::OnCategoryHelp(wxCommandEvent&) { m_commands->Commands().OnCategoryHelp(); }
void CTavrellView::OnEditIndex(wxCommandEvent&) { m_commands->Commands().OnEditIndex(); }
void CTavrellView::OnPublishIndex(wxCommandEvent&) { m_commands->Commands().OnPublishIndex(); }
void CTavrellView::OnEditSiteMap(wxCommandEvent&) { m_commands->Commands().OnEditSiteMap(); }
void CTavrellView::OnEditWhatsNew(wxCommandEvent&) { m_commands->Commands().OnEditWhatsNew(); }
void CTavrellView::OnPublishSiteMap(wxCommandEvent&) { m_commands->Commands().OnPublishSiteMap(); }
void CTavrellView::OnPublishWhatsNew(wxCommandEvent&) { m_commands->Commands().OnPublishWhatsNew(); }
void CTavrellView::OnTemplate(wxCommandEvent&) { m_commands->Commands().OnTemplate(); }
void CTavrellView::OnAppletCode(wxCommandEvent&) { m_commands->Commands().OnAppletCode(); }
// The channel, PublishFiles and ShowHelpPage calls have no entry in the BindCommands table and are
// made directly, so their callers must make sure that BindCommands has already run.
void CTavrellView::EditChannel() { m_commands->Commands().EditChannel(); }
void CTavrellView::PublishChannel() { m_commands->Commands().PublishChannel(); }
void CTavrellView::PublishFiles(const CPublishOption& target, CAppletFiles& generator) {
    m_commands->Commands().PublishFiles(target, generator);
}
void CTavrellView::ShowHelpPage(const std::string& name) { m_commands->Commands().ShowHelpPage(name); }

// GoBack is called without asking whether there is a page to go back to; the command's enabling,
// through canGoBack in State(), covers that.
void CTavrellView::OnNavigateBack(wxCommandEvent&) {
    if (wxWebView* web = Browser().Get()) web->GoBack();
}

void CTavrellView::OnNavigateForward(wxCommandEvent&) {
    if (wxWebView* web = Browser().Get()) web->GoForward();
}

void CTavrellView::OnStopScanning(wxCommandEvent&) {
    // The browser's Stop; a running scan is stopped from its progress dialog.
    if (wxWebView* web = Browser().Get()) web->Stop();
}

void CTavrellView::OnFilePrint(wxCommandEvent&) { ExecBrowserCommand(kBrowserCommandPrint, 0); }

void CTavrellView::OnEditCopy(wxCommandEvent&) { ExecBrowserCommand(kBrowserCommandCopy, 0); }

// Fails when there is no web view, when the run state says no browser is available, or when the
// command is neither Print nor Copy. Done means that the request was handed over, not that a page
// was printed or text copied, since neither call reports a result here. The option is ignored, and
// the Print and Copy handlers drop the answer.
int32_t CTavrellView::ExecBrowserCommand(int command, int /*option*/) {
    wxWebView* web = Browser().Get();
    if (!web || !RunState().browserAvailable) return kBrowserCommandFailed;
    switch (command) {
        case kBrowserCommandPrint:
            // An empty std::function tests false, so clearing the handler brings back the web
            // view's own Print(). Calling it without this test would throw std::bad_function_call.
            if (PrintHandler())
                PrintHandler()(*web);
            else
                web->Print();
            return kBrowserCommandDone;
        case kBrowserCommandCopy:
            web->Copy();
            return kBrowserCommandDone;
        default:
            return kBrowserCommandFailed;
    }
}

}  // namespace pernoly
