/*
 * Decides which view commands are enabled for the category and tab shown, and carries them out on
 * the open site's outputs. Free functions map a category and tab to a row of the output kind
 * table; the handlers use that row to get a generator from the view. An edit runs a dialog, then
 * Generate, then RefreshBrowser, while a publish goes through Publish to PublishLocal or
 * PublishFiles. The index model is kept between edits, so a rebuild of the generators or a keyword
 * substitution has to drop it. A rebuild can also arrive while the index sheet is open, and two
 * flags shared by OnEditIndex and OnUpdate handle that.
 */
#include "app/ViewCommands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>

#include <cctype>
#include <cstdlib>

#include "Database/QDB.h"
#include "app/HelpTopics.h"
#include "app/TavrellDoc.h"
#include "generators/AppletFiles.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"
#include "platform/StringTable.h"
#include "platform/Text.h"

namespace pernoly {

namespace {

// A null pointer becomes an empty string, because building a std::string from null is undefined.
std::string Text(const char* text) { return text ? text : ""; }

// The output Refresh regenerates after Edit Template: the one shown, when it has a template.
const COutputKindInfo* TemplateOutputOf(int category, int indexTab, int siteMapTab) {
    // A tab with no output and an output without a template both give null, so callers have one
    // pointer to test.
    const COutputKindInfo* info = OutputKindAt(category, indexTab, siteMapTab);
    return info && info->templatePath ? info : nullptr;
}

}  // namespace

const std::vector<unsigned>& ViewCommandIds() {
    static const std::vector<unsigned> ids = {
        kCmdEditApplet,     kCmdPublishApplet,   kCmdEditTemplate,     kCmdHelp,          kCmdNavigateBack,
        kCmdNavigateForward, kCmdStop,   kCmdRefreshBrowser,   kCmdFilePrint,         kCmdEditCopy,
        kCmdFileSave,       kCmdFileSaveAs,     kCmdDatabaseSourceUrls, kCmdSourceUrls,     kCmdSubstituteKeywords,
        kCmdHelpDatabases,  kCmdHelpIndex,       kCmdHelpCategory,     kCmdHelpCategoryAlt,  kCmdEditIndex,
        kCmdPublishIndex,   kCmdEditSiteMap,    kCmdEditWhatsNew,    kCmdPublishSiteMap,   kCmdPublishWhatsNew,
        kCmdTemplate,        kCmdAppletCode,
    };
    return ids;
}

// ViewCommandUi gives these ids a check mark that follows helpShown; an id added here gets it
// without a case of its own.
bool IsCategoryHelpCommand(unsigned id) {
    return id == kCmdHelpDatabases || id == kCmdHelpIndex || id == kCmdHelpCategory || id == kCmdHelpCategoryAlt;
}

// Splits the string resource at its first newline: "Stop loading\nStop" gives "Stop loading" and
// "Stop". Text without a newline is returned whole as the first part, with the second left empty.
CCommandPrompt CommandPrompt(unsigned id) {
    const std::string text = StringOf(id);
    const size_t newline = text.find('\n');
    if (newline == std::string::npos) return {text, {}};
    return {text.substr(0, newline), text.substr(newline + 1)};
}

// An id without a case here keeps the default state of CCommandUi. The category numbers are those
// OnEditApplet switches on: 2 is the index, 3 the site map, 4 what's new and 5 the channel.
CCommandUi ViewCommandUi(unsigned id, const CViewCommandState& state) {
    CCommandUi ui;
    const int category = state.category;
    switch (id) {
        case kCmdEditApplet: ui.enabled = category != 0 && category != 1; break;
        case kCmdPublishApplet: {
            CPublishTarget target;
            // The order matters: PublishTargetOf fills target, and only when it succeeds may
            // target.output be used to look up the output's switch.
            ui.enabled = category >= 2 && PublishTargetOf(category, state.indexTab, state.siteMapTab, target) &&
                         OutputSwitchOn(OutputKindInfo(target.output), state.switches);
            break;
        }
        case kCmdEditTemplate:
            // This list is separate from the template paths in the output kind table, which
            // OnEditTemplate reads, so a change to either needs a look at the other. Each tab
            // counts only under its own category: category 2 with indexTab 2 is disabled, while
            // category 2 with siteMapTab 2 and indexTab 0 is enabled.
            ui.enabled = !(category == 0 || category == 1 || category == 5 || (category == 2 && state.indexTab == 2) ||
                           (category == 3 && state.siteMapTab == 2));
            break;
        case kCmdNavigateBack: ui.enabled = state.canGoBack; break;
        case kCmdNavigateForward: ui.enabled = state.canGoForward; break;
        case kCmdStop: ui.enabled = state.browserBusy; break;
        case kCmdRefreshBrowser: ui.enabled = !state.scanning; break;
        case kCmdSourceUrls: ui.enabled = category == 1; break;
        case kCmdFileSave:
        case kCmdFileSaveAs: ui.enabled = state.fileDatabase; break;
        default:
            if (IsCategoryHelpCommand(id)) {
                ui.checkable = true;
                ui.checked = state.helpShown;
            }
            break;
    }
    return ui;
}

std::string CategoryHelpPage(int category) {
    static const char* const kPages[] = {"we_help.htm", "db_help.htm", "in_help.htm", "tr_help.htm", "wh_help.htm"};
    // The upper bound is the last index of kPages and must grow with it. Category 5 falls outside
    // and gives an empty name, for which OnCategoryHelp shows the general no-help page.
    if (category < 0 || category > 4) return {};
    return kPages[category];
}

// When no row has this publish kind the result is false and target is left as it was, so callers
// must not use it then.
bool PublishTargetOfKind(int kind, CPublishTarget& target) {
    const COutputKindInfo* info = OutputKindOfPublishKind(kind);
    if (!info) return false;
    target.kind = kind;
    target.output = info->kind;
    target.locationLabel = info->locationLabel ? info->locationLabel : "";
    return true;
}

// Goes from the place shown to its publish kind, then back to a row by that kind. The output in
// target therefore comes from the row OutputKindOfPublishKind finds, not straight from the row at
// this tab.
bool PublishTargetOf(int category, int indexTab, int siteMapTab, CPublishTarget& target) {
    const COutputKindInfo* info = OutputKindAt(category, indexTab, siteMapTab);
    return info && PublishTargetOfKind(info->publishKind, target);
}

std::string TemplateOf(int category, int indexTab, int siteMapTab) {
    const COutputKindInfo* info = TemplateOutputOf(category, indexTab, siteMapTab);
    return info ? info->templatePath : std::string();
}

// The text Generate hands back is dropped; what was generated becomes visible when the caller
// refreshes the browser, which is why this does not refresh by itself. An output without a
// generator is skipped.
void CViewCommands::Regenerate(EOutputKind output, bool interactive) {
    CAppletFiles* generator = m_view.GetGenerator(output);
    if (!generator) return;
    std::string result;
    generator->Generate(result, std::string(), interactive);
}

// Categories 0 and 1 have nothing to edit and do nothing here, in step with the disabled state
// ViewCommandUi gives them.
void CViewCommands::OnEditApplet() {
    switch (m_view.GetCategory()) {
        case 2: OnEditIndex(); break;
        case 3: OnEditSiteMap(); break;
        case 4: OnEditWhatsNew(); break;
        case 5: EditChannel(); break;
        default: break;
    }
}

void CViewCommands::OnPublishApplet() {
    switch (m_view.GetCategory()) {
        case 2: OnPublishIndex(); break;
        case 3: OnPublishSiteMap(); break;
        case 4: OnPublishWhatsNew(); break;
        case 5: PublishChannel(); break;
        default: break;
    }
}

void CViewCommands::OnEditIndex() {
    CTavrellDoc* doc = m_view.GetViewDocument();
    if (!doc) return;
    // The model is created at the first edit and reused by later ones, until OnUpdate or
    // OnSubstituteKeywords resets it; the next edit then builds a new one from the database.
    if (!m_indexModel) {
        CQDB* db = doc->GetDatabase();
        if (!db) return;
        m_indexModel = m_dialogs.CreateIndexModel(*db);
        if (!m_indexModel) return;
    }
    // The model outlives the sheet, so bits left from an earlier edit, even a cancelled one, would
    // otherwise cause outputs to be regenerated again.
    m_indexModel->SetChangeMask(0);
    // Raised just around the sheet: while it is set, OnUpdate must not free the model the sheet is
    // working on.
    m_editingIndex = true;
    const int answer = m_dialogs.IndexEditSheet(*m_indexModel);
    m_editingIndex = false;
    // Tested before the answer, because a sheet ended by OnUpdate leaves a model that no longer
    // matches the site, whatever the answer says. The sheet has returned by now, so the model can
    // be freed.
    if (m_indexModelStale) {
        // The scan's end has written every output afresh: nothing to regenerate here.
        m_indexModelStale = false;
        m_indexModel.reset();
        PlatformMessageBox(kIndexEditorClosedByScan, "", MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (answer != IDOK) return;
    const int mask = m_indexModel->GetChangeMask();
    const CCategoryOption& switches = doc->CategoryOptions();
    const auto on = [&](EOutputKind kind) { return OutputSwitchOn(OutputKindInfo(kind), switches); };
    // Changed data affects each index output, so this branch takes precedence over the two rebuild
    // bits. The loop stops at the first tab without a row, which means the index tabs must be
    // numbered from 0 without gaps.
    if (mask & IIndexModel::kDataChanged) {
        // Every index output on, in tab order.
        for (int tab = 0; const COutputKindInfo* info = OutputKindAt(kCategoryIndex, tab, 0); ++tab)
            if (OutputSwitchOn(*info, switches)) Regenerate(info->kind, true);
    } else {
        // The two bits are independent: with both set, both outputs are rebuilt, each only if its
        // switch is on.
        if ((mask & IIndexModel::kRebuildHtmlIndex) && on(EOutputKind::HtmIndex)) Regenerate(EOutputKind::HtmIndex, false);
        if ((mask & IIndexModel::kRebuildJavaIndex) && on(EOutputKind::JavaIndex))
            Regenerate(EOutputKind::JavaIndex, false);
    }
    m_view.RefreshBrowser();
}

void CViewCommands::OnEditSiteMap() {
    CTavrellDoc* doc = m_view.GetViewDocument();
    if (!doc) return;
    bool modified = false;
    // An OK that changed nothing ends here as a Cancel does, without regenerating or refreshing.
    if (m_dialogs.TreeEditDlg(modified) == IDCANCEL || !modified) return;
    const CCategoryOption& switches = doc->CategoryOptions();
    // In generation order: the Java tree, the RDF outline, the HTML site map.
    for (const COutputKindInfo& info : OutputKinds())
        if (info.category == kCategorySiteMap && OutputSwitchOn(info, switches)) Regenerate(info.kind, true);
    m_view.RefreshBrowser();
}

void CViewCommands::OnEditWhatsNew() {
    CTavrellDoc* doc = m_view.GetViewDocument();
    if (!doc || m_dialogs.NewEditDlg() == IDCANCEL) return;
    // Regenerate is not used here because the start URL has to be set on the generator before
    // Generate runs.
    if (CAppletFiles* generator = m_view.GetGenerator(EOutputKind::WhatNew)) {
        generator->SetStartUrl(doc->GetFirstStartUrlField());
        std::string result;
        generator->Generate(result, std::string(), true);
    }
    m_view.RefreshBrowser();
}

void CViewCommands::EditChannel() {
    if (m_dialogs.ChannelEditSheet() == IDCANCEL) return;
    Regenerate(EOutputKind::Channel, true);
    m_view.RefreshBrowser();
}

void CViewCommands::OnDatabaseSourceUrls() { m_dialogs.SourceDlg(); }
void CViewCommands::OnSourceUrls() { m_dialogs.SourceDlg(); }
void CViewCommands::OnSubstituteKeywords() {
    // The substitutions changed the phrases and titles under the index editor's model.
    if (m_dialogs.SubstituteDlg() == IDOK) m_indexModel.reset();
}
void CViewCommands::OnTemplate() { m_dialogs.AppletCodeDlg(); }
void CViewCommands::OnAppletCode() { m_dialogs.AppletCodeDlg(); }

void CViewCommands::OnPublishIndex() {
    CPublishTarget target;
    // The tab that does not belong to the category is passed as 0, here and in the handlers below.
    if (PublishTargetOf(2, m_view.GetIndexTab(), 0, target)) Publish(target);
}

void CViewCommands::OnPublishSiteMap() {
    CPublishTarget target;
    if (PublishTargetOf(3, 0, m_view.GetSiteMapTab(), target)) Publish(target);
}

void CViewCommands::OnPublishWhatsNew() {
    CPublishTarget target;
    if (PublishTargetOf(4, 0, 0, target)) Publish(target);
}

void CViewCommands::PublishChannel() {
    CPublishTarget target;
    if (PublishTargetOf(5, 0, 0, target)) Publish(target);
}

// Works in two stages: the checks and the loading of the saved record come first, then the dialog
// calls back at each OK. The callback captures by reference, so it is valid only while this call
// is running.
void CViewCommands::Publish(const CPublishTarget& target) {
    CTavrellDoc* doc = m_view.GetViewDocument();
    CAppletFiles* generator = m_view.GetGenerator(target.output);
    if (!doc || !doc->GetDatabase() || !generator) return;
    // A scan in progress has half of the site in the database: what would go out is neither
    // the last scan's outputs nor the next one's. Refused as the category bar is, so nothing
    // goes out as another output than the one shown.
    if (doc->RefuseWhileScanning() || doc->RefuseWhenMovedAway()) return;
    // Used only to propose a target in the dialog; each OK works out the source path again from
    // the generator of that moment.
    const std::string location = LocalPublishFile(target.output, *generator);
    CPublishOption& record = m_view.PublishRecord();
    record.LoadForKind(*doc->GetDatabase(), target.kind);
    // Each OK publishes, and saves the record unless its target was refused (a Cancel then
    // leaves the last target that was not, to be offered next time); a failure leaves the
    // dialog open with what was typed, to be mended there. A scan that ends while the dialog is
    // open rebuilds the view's generators, so each OK takes the output as it is then, never the
    // generator of the opening.
    m_dialogs.PublishDialog(record, DefaultPublishTarget(location), target.locationLabel, [&] {
        // A scan started under the dialog: OK again once it has ended.
        if (doc->RefuseWhileScanning() || doc->RefuseWhenMovedAway()) return false;
        CAppletFiles* current = m_view.GetGenerator(target.output);
        CQDB* db = doc->GetDatabase();
        if (!current || !db) {
            PlatformMessageBox("The output can not be published: the site's outputs are not there.", "",
                               MB_OK | MB_ICONSTOP);
            return false;
        }
        // Type 0 is a local file. The save is handed over as a callback, so that PublishLocal can
        // run it after the target has passed its checks.
        if (record.GetType() == 0)
            return PublishLocal(LocalPublishFile(target.output, *current),
                                Text(record.GetString(CPublishOption::kLocalFile)), *current,
                                [&] { record.SaveForKind(*db, target.kind); });
        // Saved before the upload, so a failed transfer still keeps the host and path that were
        // typed.
        record.SaveForKind(*db, target.kind);
        return PublishFiles(record, *current, OutputKindInfo(target.output).name);
    });
}

namespace {

// Turns a reason clause into a sentence: "the disk is full" becomes "The disk is full." The cast
// to unsigned char is needed because toupper is undefined for negative char values.
std::string Sentence(std::string clause) {
    if (!clause.empty()) clause[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(clause[0])));
    return clause + ".";
}

std::string RefusedText(const std::string& source, const std::string& destination,
                        const std::string& reason) {
    return "Pernoly can not publish " + source + " to " + destination + ": " + reason +
           ". Choose another file.";
}

// Whether name in the open folder is the file source, or would be once written.
bool IsSourceItself(const std::string& source, const CPublishPlace& place) {
    struct stat sourceStat {}, targetStat {};
    // An existing source is compared by device and inode, so a hard link or a symbolic link to it
    // counts as the source too, whatever its name. If the target does not exist yet, fstatat fails
    // and the answer is false.
    if (stat(source.c_str(), &sourceStat) == 0)
        return fstatat(place.folder->Fd(), place.name.c_str(), &targetStat, 0) == 0 &&
               sourceStat.st_dev == targetStat.st_dev && sourceStat.st_ino == targetStat.st_ino;
    // A source not yet written has no inode, so its name and its folder are compared instead.
    // "/a/b.htm" splits into "/a" and "b.htm"; for "/b.htm" the slash is at 0 and the folder would
    // be empty, hence the explicit "/".
    const std::string full = GetFullPath(source);
    const size_t slash = full.rfind('/');
    struct stat folderStat {};
    struct stat placeStat {};
    return full.substr(slash + 1) == place.name &&
           stat(slash == 0 ? "/" : full.substr(0, slash).c_str(), &folderStat) == 0 &&
           fstat(place.folder->Fd(), &placeStat) == 0 && folderStat.st_dev == placeStat.st_dev &&
           folderStat.st_ino == placeStat.st_ino;
}

}  // namespace

// Gives the first objection that applies, or an empty string when publishing may go ahead.
// Publishing onto itself is tested first, and needs an open folder and a name to compare with.
std::string LocalPublishRefusal(const std::string& source, const CPublishPlace& place) {
    if (place.folder->Fd() >= 0 && !place.name.empty() && IsSourceItself(source, place))
        return "Pernoly can not publish " + source + " onto itself. Choose another file.";
    if (const std::string failure = place.Failure(); !failure.empty())
        return "Pernoly could not publish " + source + " to " + place.typed + ".\n" + Sentence(failure);
    // The place may carry no refusal check, so it is tested before it is called.
    if (const std::string reason = place.refusal ? place.refusal(place.name) : std::string(); !reason.empty())
        return RefusedText(source, place.typed, reason);
    return std::string();
}

std::string LocalPublishRefusal(const std::string& source, const std::string& destination,
                                const CPublishedSite& site) {
    // Opens the target for the check alone. PublishLocal calls the other overload instead, to go
    // on and write through the place it checked.
    return LocalPublishRefusal(source, OpenPublishTarget(destination, site));
}

std::string DefaultPublishTarget(const std::string& output) {
    const char* home = getenv("HOME");
    // A HOME that is unset or not absolute is passed over for the current folder. Trailing slashes
    // are then removed so that one can be added back: "/home/u/" and "index.htm" give
    // "/home/u/index.htm", and a HOME of "/" gives "/index.htm".
    std::string folder = home && *home == '/' ? std::string(home) : GetCurrentFolder();
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    return folder + "/" + CAppletFiles::GetFileNamePart(output);
}

bool CViewCommands::PublishLocal(const std::string& source, const std::string& destination,
                                 CAppletFiles& generator, const std::function<void()>& accepted) {
    CTavrellDoc* doc = m_view.GetViewDocument();
    // One opening of the target serves the checks and the write.
    const CPublishPlace place = OpenPublishTarget(
        destination, {doc ? doc->GetDatabasePath() : std::string(), generator.GetOutputFolder()});
    // A refusal returns before accepted runs, so a refused target is neither saved nor written to.
    if (const std::string refusal = LocalPublishRefusal(source, place); !refusal.empty()) {
        PlatformMessageBox(refusal, "", MB_OK | MB_ICONSTOP);
        return false;
    }
    // Runs before the write: a target that passed the checks is remembered even when Publish then
    // fails.
    if (accepted) accepted();
    CAppletFiles::CPublishScope publishing(generator);
    if (!generator.Publish(source, place)) {
        std::string text = "Pernoly could not publish " + source + " to " + destination + ".";
        // Publish can refuse the target itself after the checks above have passed. A refusal takes
        // precedence over a plain reason, and with neither the general text stands alone.
        if (!generator.GetLastRefusal().empty())
            text = RefusedText(source, destination, generator.GetLastRefusal());
        else if (!generator.GetLastReason().empty())
            text += "\n" + generator.GetLastReason();
        PlatformMessageBox(text, "", MB_OK | MB_ICONSTOP);
        return false;
    }
    const int files = generator.GetPublishedCount();
    m_view.ShowStatusText("Published " + source + " to " + destination + ": " + std::to_string(files) +
                          (files == 1 ? " file." : " files."));
    return true;
}

// The result goes back to the dialog through Publish, so false means there is something for the
// user to mend. An upload map that was prepared but is empty counts as success, though no status
// text is shown for it.
bool CViewCommands::PublishFiles(const CPublishOption& target, CAppletFiles& generator, const std::string& what) {
    CTavrellDoc* doc = m_view.GetViewDocument();
    CAppletFiles::CPublishScope publishing(generator);
    UploadMap files;
    std::string staged;
    const bool prepared =
        generator.BuildUploadMap(staged, Text(target.GetString(CPublishOption::kUploadFile)), files, true, true);
    bool uploaded = false;
    const size_t count = files.size();  // the upload empties the map as it goes
    // As a scheduled run names them: the output and where it was to go.
    const std::string failed = "Pernoly could not publish " + (what.empty() ? std::string() : "the " + what + " ") +
                               "to " + FtpPublishTargetText(target) + ".\n";
    if (!prepared) {
        // A failed regeneration uploads nothing rather than a broken output.
        PlatformMessageBox(failed + "The upload could not be prepared: " + generator.GetLastReason(), "",
                           MB_OK | MB_ICONSTOP);
    } else if (!files.empty() && doc) {
        // Passing a place for the error keeps FtpPublish from showing a box of its own; the
        // failure appears once, with the output and target named.
        std::string error;
        uploaded = doc->FtpPublish(Text(target.GetString(CPublishOption::kHost)), Text(target.GetString(CPublishOption::kUser)),
                                   Text(target.GetString(CPublishOption::kPassword)), files, &error);
        if (!uploaded) PlatformMessageBox(failed + error, "", MB_OK | MB_ICONSTOP);
    }
    if (!prepared || files.empty()) DeleteFileIfExists(staged);
    // Has to stay after the upload; it runs whether the transfer succeeded, failed or was never
    // started.
    generator.RemoveStaging();
    if (uploaded)
        m_view.ShowStatusText("Published to ftp://" + Text(target.GetString(CPublishOption::kHost)) +
                              Text(target.GetString(CPublishOption::kUploadFile)) + ": " + std::to_string(count) +
                              (count == 1 ? " file." : " files."));
    // An empty map had nothing to upload: nothing to mend in the dialog either.
    return uploaded || (prepared && count == 0);
}

void CViewCommands::OnEditTemplate() {
    const std::string relative = TemplateOf(m_view.GetCategory(), m_view.GetIndexTab(), m_view.GetSiteMapTab());
    if (relative.empty()) return;
    // A failure to start the editor is reported by ShellOpenWith or ShellOpen; the next Refresh
    // then regenerates from the unchanged template. A desktop without a text editor opens the
    // file with its default application for it.
    const std::string path = CAppletFiles::ProgramFolder() + "/" + relative;
    const std::string editor = m_view.TextEditorProgram();
    // An editor setting made up only of blanks counts as none.
    if (TrimAscii(editor).empty())
        ShellOpen(path);
    else
        ShellOpenWith(editor, path);
    // Nothing is regenerated here: the flag leaves that to OnRefreshBrowser, once the template has
    // been changed.
    m_view.SetTemplateEdited(true);
}

void CViewCommands::OnRefreshBrowser() {
    if (m_view.GetTemplateEdited()) {
        // The lookup uses the tab shown at the time of the refresh. The flag is cleared even when
        // that tab has no template, so one Edit Template leads to at most one regeneration.
        if (const COutputKindInfo* info =
                TemplateOutputOf(m_view.GetCategory(), m_view.GetIndexTab(), m_view.GetSiteMapTab()))
            Regenerate(info->kind, info->templateInteractive);
        m_view.SetTemplateEdited(false);
    }
    m_view.RefreshBrowser();
}

void CViewCommands::OnCategoryHelp() {
    // The command is a toggle: with help on screen, it selects the current category again instead
    // of opening a page.
    if (m_view.GetHelpShown()) {
        m_view.SelectCategory(m_view.GetCategory(), true);
        return;
    }
    std::string page = CategoryHelpPage(m_view.GetCategory());
    if (page.empty()) page = kNoHelpPage;
    ShowHelpPage(page);
}

void CViewCommands::ShowHelpPage(const std::string& name) {
    const std::string path = CAppletFiles::ProgramFolder() + "/Helpers/" + name;
    // A missing help file gets a message page written under its path, so the navigation below has
    // something to show.
    if (!FileExists(path)) m_view.WriteMessagePage(path, kNoHelpText);
    m_view.SetHelpShown(true);
    m_view.NavigateTo(path);
}

void CViewCommands::OnHelp() { m_view.ShowHelpContext(HelpContextOfCategory(m_view.GetCategory())); }

void CViewCommands::OnUpdate(int hint) {
    if (hint != HINT_REBUILD_GENERATORS) return;
    // With no sheet open nothing is using the model, so it is dropped at once and the next edit
    // builds a new one.
    if (!m_editingIndex) {
        m_indexModel.reset();
        return;
    }
    // The open sheet holds a reference to the model, so freeing it here would leave that reference
    // dangling. The flag is set before the sheet is ended, so that OnEditIndex finds it set when
    // the sheet returns, and frees the model there.
    m_indexModelStale = true;
    m_dialogs.EndIndexEditSheet();
}

}  // namespace pernoly
