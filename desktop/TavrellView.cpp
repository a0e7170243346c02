/*
 * Shows the page of a site's current category in a web view and keeps that view in step with the
 * core document. Hints from the core arrive as wx objects, are unpacked into a code and a value,
 * and end in a category change, a rebuild of the generators or a redraw, then go on to the side
 * bar and heading. Category and tab changes meet in ShowCategory, which picks the page and passes
 * it to NavigateTo, where the browser is made on first use. OnCreate must succeed before the rest
 * is usable, since it takes the core pointer and builds the window, strips and sizer.
 */
#include "desktop/TavrellView.h"

#include <wx/app.h>
#include <wx/filesys.h>
#include <wx/sizer.h>
#include <wx/tglbtn.h>
#include <wx/webview.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "Database/QDB.h"
#include "app/CategoryPages.h"
#include "desktop/CategoryView.h"
#include "desktop/ChildFrame.h"
#include "desktop/DesktopIds.h"
#include "desktop/MainFrame.h"
#include "desktop/TavrellDocWx.h"
#include "desktop/TavrellViewCommands.h"
#include "desktop/GtkNative.h"
#include "desktop/WxText.h"
#include "platform/RunState.h"
#include "platform/SafeFile.h"
#include "platform/Shell.h"
#include "platform/StringTable.h"

namespace pernoly {

namespace {

// The handler is a function-local static handed out by reference, so the setter and the timer
// share one object for all views, built on first use.
std::function<void(CTavrellDoc&)>& StartScanHandler() {
    static std::function<void(CTavrellDoc&)> handler;
    return handler;
}

// Posts the hovered link's address, and "" on leaving it, to the status pane.
constexpr const char* kStatusScript = R"JS((function () {
  function post(text) {
    try {
      var h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.pernolyStatus;
      if (h) h.postMessage(text); else if (window.pernolyStatus) window.pernolyStatus.postMessage(text);
    } catch (e) {}
  }
  function link(e) { return e.target && e.target.closest ? e.target.closest('a[href]') : null; }
  document.addEventListener('mouseover', function (e) { var a = link(e); if (a) post(a.href); }, true);
  document.addEventListener('mouseout', function (e) { if (link(e)) post(''); }, true);
})();)JS";

bool WriteFile(const std::string& path, const std::string& text) { return WriteFileSafely(path, text); }

}  // namespace

// The browser.

bool CWebBrowser::Create(wxWindow* parent, int id, const std::string& url,
                         const std::function<void(wxWebView*)>& bind) {
    // Two-step creation: New makes an object without a native window, which leaves room for bind
    // to attach handlers before Create starts the first load. m_view is set only once Create has
    // succeeded, so after a failure Get() stays null and the next navigation tries again.
    wxWebView* view = wxWebView::New(wxWebViewBackendDefault);
    if (!view) return false;
    if (bind) bind(view);
    if (!view->Create(parent, id, Wx(url), wxDefaultPosition, wxDefaultSize, wxBORDER_NONE)) {
        delete view;
        return false;
    }
    m_view = view;
    AllowFileAccessFromFileUrls(m_view, true);
    RouteWebViewAccelerators(m_view);
    // The name must match the one kStatusScript posts to and the one BindBrowser tests for, or the
    // hover texts are lost.
    m_view->AddScriptMessageHandler("pernolyStatus");
    m_view->AddUserScript(kStatusScript, wxWEBVIEW_INJECT_AT_DOCUMENT_END);
    m_view->EnableContextMenu(true);
    return true;
}

// The template registers itself with the manager, which owns it from then on; the caller must not
// delete the returned pointer.
wxDocTemplate* RegisterTavrellTemplate(wxDocManager& manager) {
    return new wxDocTemplate(&manager, "Pernoly Files (*.qdb)", "*.qdb", "", "qdb", "Pernoly Document",
                             "Pernoly View", CLASSINFO(CTavrellDocWx), CLASSINFO(CTavrellView));
}

// The tab strip.

CTabStrip::CTabStrip(wxWindow* parent, int id, const std::vector<std::string>& labels)
    : wxPanel(parent, id, wxDefaultPosition, wxSize(-1, kHeight)) {
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    for (size_t i = 0; i < labels.size(); ++i) {
        auto* tab = new wxToggleButton(this, wxID_ANY, Wx(labels[i]), wxDefaultPosition, wxSize(-1, kHeight),
                                       wxBU_EXACTFIT);
        // A toggle button pops up when it is clicked while down, so SetSelection runs even for the
        // tab already chosen and presses it again. The comparison comes first because SetSelection
        // overwrites m_selection: with tab 1 chosen, a click on 1 gives changed = false and no
        // callback, a click on 2 gives true and one callback that already sees 2.
        tab->Bind(wxEVT_TOGGLEBUTTON, [this, i](wxCommandEvent&) {
            const bool changed = static_cast<int>(i) != m_selection;
            SetSelection(static_cast<int>(i));
            if (changed && m_changed) m_changed();
        });
        m_tabs.push_back(tab);
        sizer->Add(tab, 0, wxEXPAND);
    }
    SetSizer(sizer);
    SetMinSize(wxSize(-1, kHeight));
    SetMaxSize(wxSize(-1, kHeight));
    SetSelection(0);
}

// An index outside the strip is ignored and the old selection stays. SetValue sends no toggle
// event, so setting the buttons here neither re-enters the click handler nor calls the change
// handler.
void CTabStrip::SetSelection(int tab) {
    if (tab < 0 || tab >= static_cast<int>(m_tabs.size())) return;
    m_selection = tab;
    for (size_t i = 0; i < m_tabs.size(); ++i) m_tabs[i]->SetValue(static_cast<int>(i) == tab);
}

// The view.

wxIMPLEMENT_DYNAMIC_CLASS(CTavrellView, wxView);

void CTavrellView::SetStartScanHandler(std::function<void(CTavrellDoc&)> handler) {
    StartScanHandler() = std::move(handler);
}

CTavrellView::CTavrellView() : m_timer(this, kStartTimerId) {
    Bind(wxEVT_TIMER, &CTavrellView::OnTimer, this, kStartTimerId);
}

// The core document is owned by the wx document and held here as a plain pointer, so it must still
// exist when the view goes. m_document is null if OnCreate gave up before taking it, and then
// there is nothing to leave.
CTavrellView::~CTavrellView() {
    m_commands.reset();
    KillStartTimer();
    m_indexModel = nullptr;  // owned by the index editor's model code once it exists
    DeleteGenerators();
    if (m_document) m_document->RemoveView(this);
}

// The folder in the run state wins; the platform's program folder serves only while that one is
// empty.
std::string CTavrellView::HelpersFolder() {
    const std::string& folder = RunState().programFolder;
    return (folder.empty() ? GetProgramFolder() : folder) + "/Helpers";
}

CTavrellDoc* CTavrellView::Core() const { return m_document; }
CTavrellDocWx* CTavrellView::Document() const { return dynamic_cast<CTavrellDocWx*>(GetDocument()); }
CChildFrame* CTavrellView::ChildFrame() const { return dynamic_cast<CChildFrame*>(GetFrame()); }

// Checks the document, its manager and the parent frame before anything is made, so those failures
// leave no window behind. The view joins the core's list only after the strips and sizer exist,
// because hints sent through that list may lay them out.
bool CTavrellView::OnCreate(wxDocument* doc, long flags) {
    if (!wxView::OnCreate(doc, flags)) return false;
    auto* document = dynamic_cast<CTavrellDocWx*>(doc);
    auto* manager = document ? dynamic_cast<CDocManagerWx*>(document->GetDocumentManager()) : nullptr;
    wxMDIParentFrame* parent = manager ? manager->ParentFrame() : nullptr;
    if (!document || !parent) return false;
    m_document = &document->Core();
    auto* frame = new CChildFrame(doc, this, parent);
    if (!frame->OnCreateClient()) {
        frame->Destroy();
        return false;
    }
    SetFrame(frame);
    m_window = frame->ViewWindow();
    m_sizer = new wxBoxSizer(wxVERTICAL);
    m_indexStrip = new CTabStrip(m_window, IDC_INDEX_TABS, {" HTML ", " Java ", " CGI "});
    m_siteMapStrip = new CTabStrip(m_window, IDC_SITEMAP_TABS, {" HTML ", " Java ", " RDF "});
    m_siteMapStripCreated = m_siteMapStrip != nullptr;
    // Both strips stay in the sizer for the view's whole life; a hidden one takes no space, so
    // LayoutPanes switches them by showing and hiding alone.
    m_indexStrip->Hide();
    m_siteMapStrip->Hide();
    m_indexStrip->SetChangeHandler([this] { OnTabSelChange(); });
    m_siteMapStrip->SetChangeHandler([this] { OnTabSelChange(); });
    m_sizer->Add(m_indexStrip, 0, wxEXPAND);
    m_sizer->Add(m_siteMapStrip, 0, wxEXPAND);
    m_window->SetSizer(m_sizer);
    m_window->Bind(wxEVT_SIZE, &CTavrellView::OnSize, this);
    m_indexTab = 0;
    m_siteMapTab = 0;
    m_visibleStrip = nullptr;
    m_document->AddView(this);
    BindCommands();
    frame->Show();
    return true;
}

// A refused close returns before anything is undone, so the view keeps its address, its pending
// start timer and its activation.
bool CTavrellView::OnClose(bool deleteWindow) {
    if (!wxView::OnClose(deleteWindow)) return false;
    ShowSiteAddress(false);
    KillStartTimer();
    Activate(false);
    return true;
}

void CTavrellView::OnInitialUpdate() {
    if (CChildFrame* frame = ChildFrame()) {
        // A document window's parent is the frame's client area; the frame is its MDI parent.
        m_mainFrame = dynamic_cast<CMainFrame*>(frame->GetMDIParent());
        frame->Heading()->OnInitialUpdate();
    }
    // m_category starts at -1, so the welcome page counts as a change and is shown without force,
    // unless a scan is running.
    SelectCategory(kCategoryWelcome, false);
}

// Turns the wx hint into the core's code and value. A null hint, or an object of another class, is
// treated as a plain redraw.
void CTavrellView::OnUpdate(wxView*, wxObject* hint) {
    auto* h = dynamic_cast<CHintObject*>(hint);
    if (h && h->hint == HINT_INITIAL_UPDATE)
        OnInitialUpdate();
    else if (h)
        OnUpdate(h->hint, h->object);
    else
        OnUpdate(HINT_REDRAW, 0);
}

// Here the view acts first, then the side bar and heading get the same hint. Showing a category
// differs from selecting one: it sets the category directly and so skips SelectCategory's tests
// for an unchanged category and a running scan.
void CTavrellView::OnUpdate(int hint, intptr_t object) {
    CChildFrame* frame = ChildFrame();
    switch (hint) {
        case HINT_SELECT_CATEGORY:
            SelectCategory(static_cast<int>(object), false);
            break;
        case HINT_SHOW_CATEGORY:
            m_category = static_cast<int>(object);
            ShowCategory(m_category);
            break;
        case HINT_REBUILD_GENERATORS:
            // The database was opened (a new document's file exists only once its scan ran):
            // Save follows it without waiting for the next activation.
            UpdateSaveEnabled();
            // Only the current view may write to the shared address box; otherwise a database
            // opened in a background document would replace the active site's address.
            if (GetDocumentManager() && GetDocumentManager()->GetCurrentView() == this) ShowSiteAddress(true);
            RebuildGenerators();
            // The database's ids changed: the index editor's model goes with them.
            if (m_commands) m_commands->Commands().OnUpdate(hint);
            break;
        default:
            if (m_window) m_window->Refresh();
            break;
    }
    if (frame) {
        frame->SideBar()->OnUpdate(hint, object);
        frame->Heading()->OnUpdate(hint, object);
    }
}

void CTavrellView::OnActivateView(bool activate, wxView* activeView, wxView* deactiveView) {
    if (activate) {
        UpdateSaveEnabled();
        ShowSiteAddress(true);
    }
    wxView::OnActivateView(activate, activeView, deactiveView);
}

// Before the initial update m_mainFrame is still null, so the application's top window is tried
// instead. When hiding, the box is emptied only if it still holds this site: if another view has
// already put its own address in, that one stays.
void CTavrellView::ShowSiteAddress(bool show) {
    CMainFrame* frame = m_mainFrame ? m_mainFrame : dynamic_cast<CMainFrame*>(wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
    CAddressComboBox* combo = frame ? frame->AddressBar().GetComboBox() : nullptr;
    if (!combo || !m_document) return;
    const wxString site = Wx(m_document->GetFirstStartUrlField());
    if (show) {
        // A new site has no address before its scan: what was typed stays.
        if (!site.empty() && combo->GetValue() != site) combo->ChangeValue(site);
    } else if (combo->GetValue() == site) {
        combo->ChangeValue(wxString());
    }
}

// Save needs a connected database that is a file; with no database, or one that is not a file, the
// flag goes false. Without a core document the flag keeps its last value.
void CTavrellView::UpdateSaveEnabled() {
    if (!m_document) return;
    CQDB* db = m_document->GetDatabase();
    m_saveEnabled = db && db->IsFileDatabase() && db->IsConnected();
}

void CTavrellView::UpdateWindow() {
    if (m_window) m_window->Update();
}

// force repeats a category that is already shown, but does not get past a running scan. The scan
// test comes before m_category is set, so a choice dropped during a scan is not remembered and the
// same category can be picked again afterwards.
void CTavrellView::SelectCategory(int category, bool force) {
    if (category == m_category && !force) return;
    // During a scan the side bar may move, the page does not.
    if (RunState().scanning.load() != 0) return;
    m_category = category;
    ShowCategory(category);
}

void CTavrellView::LayoutPanes() {
    if (!m_sizer) return;
    m_indexStrip->Show(m_visibleStrip == m_indexStrip);
    if (m_siteMapStripCreated) m_siteMapStrip->Show(m_visibleStrip == m_siteMapStrip);
    m_window->Layout();
}

// The strip is settled first, then the page is chosen from the category, both remembered tabs, the
// option switches and the generators' output paths. A page that comes with text is written to disk
// before the browser is sent to it.
void CTavrellView::ShowCategory(int category) {
    if (category == kCategorySiteMap)
        m_visibleStrip = m_siteMapStripCreated ? m_siteMapStrip : nullptr;
    else if (category == kCategoryIndex)
        m_visibleStrip = m_indexStrip;
    else
        m_visibleStrip = nullptr;
    LayoutPanes();
    // One arm of the conditional is a temporary, so the result is a temporary too, which the const
    // reference keeps alive to the end of the function.
    const CCategoryOption& switches = m_document ? m_document->CategoryOptions() : CCategoryOption();
    // Returns false and leaves path untouched when the kind has no live generator, as before the
    // first rebuild.
    OutputPathLookup lookup = [this](EOutputKind kind, std::string& path) {
        CAppletFiles* generator = Generator(kind);
        if (!generator) return false;
        generator->GetOutputPath(path);
        return true;
    };
    const CCategoryPageChoice page =
        ChooseCategoryPage(category, m_indexTab, m_siteMapTab, switches, lookup, HelpersFolder(),
                           m_document ? m_document->GetSiteName() : std::string(),
                           [](const std::string& path) { return FileExists(path); });
    if (!page.writeText.empty()) WriteHelperPage(page.path, page.writeText);
    m_helpShown = false;
    // The query is added after the conversion to a URL; converted along with the path, it would be
    // taken as part of the file name.
    std::string url = Utf8(wxFileSystem::FileNameToURL(Wx(page.path)));
    NavigateTo(url + page.query);
}

// Text without "://" is taken as a file path and converted. If no browser is available the URL
// goes to the desktop instead. The first call creates the browser directly on the URL, later calls
// load into the same one.
void CTavrellView::NavigateTo(const std::string& pathOrUrl) {
    std::string url = pathOrUrl;
    if (url.find("://") == std::string::npos) url = Utf8(wxFileSystem::FileNameToURL(Wx(url)));
    if (RunState().browserAvailable.load() == 0) {
        ShellOpen(url);
        return;
    }
    if (!m_browser.Get()) {
        if (!m_window || !m_browser.Create(m_window, IDC_BROWSER, url, [this](wxWebView* web) { BindBrowser(web); }))
            return;
        // Proportion 1 gives the browser all the height the strips, added with 0, leave over.
        m_sizer->Add(m_browser.Get(), 1, wxEXPAND);
        m_window->Layout();
        // Events that come while Create runs find Get() still null and change nothing, so the Back
        // and Forward flags are brought up to date here.
        UpdateNavigationState();
        return;
    }
    m_browser.Get()->LoadURL(Wx(url));
}

void CTavrellView::BindBrowser(wxWebView* web) {
    web->Bind(wxEVT_WEBVIEW_NAVIGATED, [this](wxWebViewEvent& event) {
        UpdateNavigationState();
        event.Skip();
    });
    web->Bind(wxEVT_WEBVIEW_LOADED, [this](wxWebViewEvent& event) {
        const std::string url = Utf8(event.GetURL());
        // Blank pages are neither recorded nor counted, so LoadedUrl and LoadedCount speak of real
        // pages only.
        if (url == "about:blank") return;
        m_loadedUrl = url;
        ++m_loadedCount;
        // A trace for timing the program from outside (bench/desktop_startup.sh).
        static const bool trace = [] {
            const char* value = std::getenv("PERNOLY_TRACE_PAGES");
            return value && *value == '1';
        }();
        if (trace) std::fprintf(stderr, "pernoly: loaded %s\n", url.c_str());
        UpdateNavigationState();
    });
    // Links that ask for a new window go to the desktop's browser, under ShellOpen's scheme rule.
    web->Bind(wxEVT_WEBVIEW_NEWWINDOW, [](wxWebViewEvent& event) { ShellOpen(Utf8(event.GetURL())); });
    web->Bind(wxEVT_WEBVIEW_SCRIPT_MESSAGE_RECEIVED, [this](wxWebViewEvent& event) {
        if (event.GetMessageHandler() == "pernolyStatus") OnStatusTextChange(Utf8(event.GetString()));
    });
}

void CTavrellView::UpdateNavigationState() {
    wxWebView* web = m_browser.Get();
    if (!web) return;
    OnCommandStateChange(2, web->CanGoBack());
    OnCommandStateChange(1, web->CanGoForward());
}

// Caches the state for the Back and Forward commands to read; other command numbers change
// nothing.
void CTavrellView::OnCommandStateChange(int command, bool enabled) {
    if (command == 1) m_forwardEnabled = enabled;
    if (command == 2) m_backEnabled = enabled;
}

void CTavrellView::OnStatusTextChange(const std::string& text) {
    // A text that comes before the main frame is known is dropped.
    if (!m_mainFrame) return;
    m_mainFrame->SetStatusText(Wx(text), 0);
    // Repaints the bar at once instead of waiting for the next paint event.
    if (wxStatusBar* bar = m_mainFrame->GetStatusBar()) bar->Update();
}

bool CTavrellView::WriteHelperPage(const std::string& path, const std::string& text) {
    return WriteFile(path, HelperPageText(text));
}

// The home address comes from the main frame when that is the top window, else from the string
// table.
bool CTavrellView::WriteMessagePage(const std::string& path, const std::string& text) {
    std::string home = StringOf(61469);
    if (auto* frame = dynamic_cast<CMainFrame*>(wxTheApp ? wxTheApp->GetTopWindow() : nullptr))
        home = frame->BaseWebAddress();
    return WriteFile(path, MessagePageText(text, home));
}

// Arming again drops the pending start and begins the wait anew, so at most one start is pending
// per view. m_startTimer is the running mark: nonzero while armed, 0 otherwise.
void CTavrellView::ArmStartTimer(unsigned milliseconds) {
    KillStartTimer();
    m_timer.StartOnce(static_cast<int>(milliseconds));
    m_startTimer = kStartTimerId;
}

void CTavrellView::KillStartTimer() {
    if (m_startTimer == 0) return;
    m_timer.Stop();
    m_startTimer = 0;
}

// A tick already queued when the timer was stopped finds m_startTimer at 0 and is dropped. The
// mark is cleared before the scan starts, so a timer armed again during the start is not cancelled
// afterwards.
void CTavrellView::OnTimer(wxTimerEvent& event) {
    if (m_startTimer == 0 || event.GetId() != static_cast<int>(m_startTimer)) return;
    KillStartTimer();
    if (!m_document) return;
    if (StartScanHandler())
        StartScanHandler()(*m_document);
    else
        m_document->StartScan();
}

// Empties the slots but keeps their number, since slot i must go on matching row i of the output
// table.
void CTavrellView::DeleteGenerators() {
    for (auto& generator : m_generators) generator.reset();
}

// The old generators go before new ones are made, and without a document the slots stay empty.
// CreateGenerator may give null for a kind; its slot then stays null and Generator returns null
// for it.
void CTavrellView::RebuildGenerators() {
    DeleteGenerators();
    if (!m_document) return;
    const std::string base = m_document->GetSiteBaseUrl();
    // One generator per row of the output table, in its order.
    for (size_t i = 0; i < m_generators.size(); ++i) {
        m_generators[i] = m_document->CreateGenerator(OutputKinds()[i].kind);
        if (!m_generators[i]) continue;
        m_generators[i]->SetBaseUrl(base);
    }
}

// The pointer is borrowed: the next rebuild or DeleteGenerators destroys the object, so callers
// must not keep it across hints.
CAppletFiles* CTavrellView::Generator(EOutputKind kind) const {
    for (size_t i = 0; i < m_generators.size(); ++i)
        if (OutputKinds()[i].kind == kind) return m_generators[i].get();
    return nullptr;
}

int CTavrellView::LiveGenerators() const {
    int live = 0;
    for (const auto& generator : m_generators) live += generator ? 1 : 0;
    return live;
}

// Skip lets the default size handling run as well. Before the first navigation there is no browser
// to fit, so nothing more is done.
void CTavrellView::OnSize(wxSizeEvent& event) {
    event.Skip();
    if (!m_browser.Get()) return;
    LayoutPanes();
    m_browser.Get()->Refresh();
}

// Each of the two categories remembers its own tab, so coming back to one shows the variant last
// picked there. ShowCategory is called directly because SelectCategory would return at once for an
// unchanged category.
void CTavrellView::OnTabSelChange() {
    if (!m_visibleStrip) return;
    if (m_category == kCategorySiteMap) m_siteMapTab = m_visibleStrip->GetSelection();
    if (m_category == kCategoryIndex) m_indexTab = m_visibleStrip->GetSelection();
    ShowCategory(m_category);
}

}  // namespace pernoly
