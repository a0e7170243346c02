// The commands of the browser view without its window: editing an output's data or settings
// and regenerating it, publishing it to a folder or an FTP server, opening its template in the
// text editor, the category help, and the enabling of every command. The view hands itself in
// through IViewCommandHost and its dialogs through IViewDialogs; the browser's own commands
// (Back, Forward, Stop, Print, Copy) stay in the view.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/OutputGenerators.h"
#include "app/PublishTargets.h"
#include "app/TavrellDoc.h"
#include "app/ViewDialogs.h"
#include "settings/CategoryOption.h"
#include "settings/IndexModel.h"
#include "settings/Options.h"

namespace pernoly {

class CAppletFiles;
class CTavrellDoc;

// Command ids of the view. Print, Copy, Save and Save As keep the platform's stock numbers;
// the desktop maps its own stock ids onto them.
inline constexpr unsigned kCmdNavigateBack = 32771;
inline constexpr unsigned kCmdNavigateForward = 32772;
// Also the document's Stop Scanning; the view is asked first.
inline constexpr unsigned kCmdStop = ID_STOP_SCANNING;
inline constexpr unsigned kCmdSourceUrls = 32798;
inline constexpr unsigned kCmdEditApplet = 32799;
inline constexpr unsigned kCmdPublishApplet = 32800;
inline constexpr unsigned kCmdEditTemplate = 32801;
inline constexpr unsigned kCmdHelp = 32802;
inline constexpr unsigned kCmdRefreshBrowser = 32813;
inline constexpr unsigned kCmdDatabaseSourceUrls = 131;
inline constexpr unsigned kCmdSubstituteKeywords = 133;
inline constexpr unsigned kCmdHelpDatabases = 134;
inline constexpr unsigned kCmdEditIndex = 135;
inline constexpr unsigned kCmdPublishIndex = 136;
inline constexpr unsigned kCmdEditSiteMap = 145;
inline constexpr unsigned kCmdEditWhatsNew = 146;
inline constexpr unsigned kCmdPublishSiteMap = 147;
inline constexpr unsigned kCmdPublishWhatsNew = 148;
inline constexpr unsigned kCmdTemplate = 149;
inline constexpr unsigned kCmdFileSave = 57603;
inline constexpr unsigned kCmdFileSaveAs = 57604;
inline constexpr unsigned kCmdFilePrint = 57607;
inline constexpr unsigned kCmdHelpCategory = 57610;
inline constexpr unsigned kCmdEditCopy = 57634;
inline constexpr unsigned kCmdAppletCode = 57639;
inline constexpr unsigned kCmdHelpIndex = 57645;
inline constexpr unsigned kCmdHelpCategoryAlt = 57347;

// Every command the view handles (or, for Save and Save As, enables), in table order.
const std::vector<unsigned>& ViewCommandIds();
// The four ids of the category help.
bool IsCategoryHelpCommand(unsigned id);

// A command's prompt from the string table: the status-bar text, and the tool tip after the
// line break (empty when the prompt has none).
struct CCommandPrompt {
    std::string status;
    std::string tip;
};
CCommandPrompt CommandPrompt(unsigned id);

// What decides the enabling: the view's category (-1 before the first) and tabs, the
// document's switches, the program's scanning flag, the browser's state, whether a help page
// is shown and whether the document has a database file (Save, Save As).
struct CViewCommandState {
    int category = -1;
    int indexTab = 0;
    int siteMapTab = 0;
    CCategoryOption switches;
    bool scanning = false;
    bool browserBusy = false;
    bool canGoBack = false;
    bool canGoForward = false;
    bool helpShown = false;
    bool fileDatabase = true;
};

struct CCommandUi {
    bool enabled = true;
    // Only the category help shows a check mark.
    bool checkable = false;
    bool checked = false;
};
CCommandUi ViewCommandUi(unsigned id, const CViewCommandState& state);

// The categories' help pages (file names in the Helpers folder); empty for Channels and for no
// category, which show kNoHelpPage.
std::string CategoryHelpPage(int category);
inline constexpr const char* kNoHelpPage = "no_help.htm";
inline constexpr const char* kNoHelpText = "No Help For This Category";

// Why the index editor closed by itself.
inline constexpr const char* kIndexEditorClosedByScan =
    "The scan has ended, so the index editor was closed: the keywords and pages it showed were "
    "those of before the scan. Open it again to edit the new index.";

// One output as a publish target.
struct CPublishTarget {
    int kind = -1;              // the record's kind, 0..7
    EOutputKind output{};       // the generator
    std::string locationLabel;  // empty: the dialog's own
};
// The output of a kind 0..7; false for any other.
bool PublishTargetOfKind(int kind, CPublishTarget& target);
// The output shown for the category and tab: index tabs 0..2 give kinds 5, 0, 7, site-map tabs
// 0..2 kinds 6, 1, 4, What's New 3, Channels 2. False for anything else.
bool PublishTargetOf(int category, int indexTab, int siteMapTab, CPublishTarget& target);

// Why a local publish of source to destination cannot start (empty when it can): the
// destination is the source itself, a folder, in a folder that is not there, or a file of the
// site's that a publish must leave alone (OpenPublishTarget's refusal).
std::string LocalPublishRefusal(const std::string& source, const std::string& destination,
                                const CPublishedSite& site = {});
// The same for a target opened (OpenPublishTarget).
std::string LocalPublishRefusal(const std::string& source, const CPublishPlace& place);
// The Publish dialog's first offer for the output file: its name in the user's home folder (the
// current folder without one). The output itself, in the site's output folder, is no target.
std::string DefaultPublishTarget(const std::string& output);

// The template below the program folder ("Templates/...") of the output shown, empty where
// there is none (Welcome, Database, Channels, the CGI and RDF tabs).
std::string TemplateOf(int category, int indexTab, int siteMapTab);

// What the commands need of the view.
class IViewCommandHost {
public:
    virtual ~IViewCommandHost() = default;
    virtual CTavrellDoc* GetViewDocument() = 0;
    virtual int GetCategory() const = 0;
    virtual int GetIndexTab() const = 0;
    virtual int GetSiteMapTab() const = 0;
    // The view's generator of the output; null before the generators are built.
    virtual CAppletFiles* GetGenerator(EOutputKind output) = 0;
    virtual bool GetHelpShown() const = 0;
    virtual void SetHelpShown(bool shown) = 0;
    // Set by Edit Template, cleared by Refresh.
    virtual bool GetTemplateEdited() const = 0;
    virtual void SetTemplateEdited(bool edited) = 0;
    // The working record of the publish commands.
    virtual CPublishOption& PublishRecord() = 0;
    virtual void SelectCategory(int category, bool force) = 0;
    virtual void NavigateTo(const std::string& path) = 0;
    virtual void WriteMessagePage(const std::string& path, const std::string& text) = 0;
    // The browser's Refresh of the page it shows.
    virtual void RefreshBrowser() = 0;
    // The program's help viewer, as a context request.
    virtual void ShowHelpContext(uint32_t contextId) = 0;
    // The desktop's text editor program; empty when there is none.
    virtual std::string TextEditorProgram() = 0;
    // A line in the status bar.
    virtual void ShowStatusText(const std::string& text) = 0;
};

class CViewCommands {
public:
    CViewCommands(IViewCommandHost& view, IViewDialogs& dialogs) : m_view(view), m_dialogs(dialogs) {}

    // The tool-bar commands, dispatched by category.
    void OnEditApplet();
    void OnPublishApplet();
    void OnEditTemplate();
    void OnHelp();
    void OnRefreshBrowser();
    void OnCategoryHelp();

    void OnDatabaseSourceUrls();
    void OnSourceUrls();
    void OnSubstituteKeywords();
    void OnEditIndex();
    void OnPublishIndex();
    void OnEditSiteMap();
    void OnEditWhatsNew();
    void OnPublishSiteMap();
    void OnPublishWhatsNew();
    void OnTemplate();
    void OnAppletCode();
    void EditChannel();
    void PublishChannel();

    // Shows a help page of the Helpers folder, writing the "No Help For This Category" page in
    // its place when the file is missing.
    void ShowHelpPage(const std::string& name);
    // Uploads the generator's output by FTP to the record's target; the staging folder is
    // cleared afterwards in any case. False when nothing or not all was uploaded (told).
    // what: the output's name for a failure's box ("HTML site map"); empty names none.
    bool PublishFiles(const CPublishOption& target, CAppletFiles& generator, const std::string& what = {});

    // The view's update hints: 114 (the database was opened or rescanned, so its ids changed)
    // drops the index model; the next Edit Index builds a new one. An index editor open at
    // that moment is closed first, since every edit in it would name rows by the old ids.
    void OnUpdate(int hint);

    IIndexModel* GetIndexModel() const { return m_indexModel.get(); }

private:
    void Publish(const CPublishTarget& target);
    // Copies the output to the local file: false, with a box naming the cause, when refused or
    // failed; true with the status bar telling what went where. accepted runs once the target
    // was not refused, before anything is copied.
    bool PublishLocal(const std::string& source, const std::string& destination, CAppletFiles& generator,
                      const std::function<void()>& accepted = {});
    void Regenerate(EOutputKind output, bool interactive);

    IViewCommandHost& m_view;
    IViewDialogs& m_dialogs;
    std::unique_ptr<IIndexModel> m_indexModel;
    // The index editor is open on m_indexModel, which must outlive it.
    bool m_editingIndex = false;
    // Hint 114 came while the editor was open: the model goes once the editor has closed.
    bool m_indexModelStale = false;
};

}  // namespace pernoly
