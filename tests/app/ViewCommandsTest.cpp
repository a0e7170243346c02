// The browser view's commands without a window: the enabling table, the dispatch by category,
// the edit commands and what they regenerate, the template editor and Refresh, the category
// help, and publishing a real site document's outputs to a folder and by FTP.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "Database/QDB.h"
#include "app/TavrellDoc.h"
#include "app/ViewCommands.h"
#include "generators/AppletFiles.h"
#include "platform/MessageBox.h"
#include "platform/Notify.h"
#include "platform/Registry.h"
#include "platform/RunState.h"
#include "platform/Secret.h"
#include "platform/Shell.h"
#include "scheduler/RunLock.h"
#include "settings/IndexUrlInfo.h"
#include "tests/Database/DatabaseTestSupport.h"
#include "tests/app/DocTestSupport.h"
#include "tests/scheduler/SchedulerTestSupport.h"
#include "tests/support/GeneratorFixtures.h"

namespace pernoly {
namespace {

namespace fs = std::filesystem;

// ---- The enabling table ----

struct UiCase {
    // Printed when the row fails, so the text has to tell the rows apart on its own: many of them
    // share a command id.
    const char* what;
    unsigned id;
    // Receives a state fresh from its default constructor, so a row spells out just the fields it
    // depends on. An empty lambda tests the defaults themselves: "Refresh otherwise" expects an
    // enabled command there, "Back before the browser can go back" a disabled one.
    std::function<void(CViewCommandState&)> set;
    bool enabled;
    bool checked = false;
};

// Enabling is asked of ViewCommandUi with an id and a state, so the rules are tested with no view,
// document or browser. Rows come in pairs where one field decides: the CGI tab with IndexCgi at 0
// refuses Publish, and at 1 allows it.
TEST(ViewCommandUiTest, EnablingTable) {
    // Some rows set a field that must not matter. Stop with scanning set and the browser idle
    // stays disabled, because Stop follows browserBusy; Forward with canGoBack set stays disabled,
    // because it follows canGoForward; Publish on the HTML tab stays enabled with IndexCgi at 0,
    // because that switch governs the CGI tab.
    const UiCase cases[] = {
        {"Edit Applet on Welcome", kCmdEditApplet, [](auto& s) { s.category = 0; }, false},
        {"Edit Applet on Database", kCmdEditApplet, [](auto& s) { s.category = 1; }, false},
        {"Edit Applet on Channels", kCmdEditApplet, [](auto& s) { s.category = 5; }, true},
        {"Publish on the CGI tab, IndexCgi off", kCmdPublishApplet,
         [](auto& s) { s.category = 2, s.indexTab = 2, s.switches.SetIndexCgi(0); }, false},
        {"Publish on the CGI tab, IndexCgi on", kCmdPublishApplet,
         [](auto& s) { s.category = 2, s.indexTab = 2, s.switches.SetIndexCgi(1); }, true},
        {"Publish on the HTML tab, CGI off", kCmdPublishApplet,
         [](auto& s) { s.category = 2, s.indexTab = 0, s.switches.SetIndexCgi(0); }, true},
        {"Publish on the RDF tab, TreeRdf off", kCmdPublishApplet,
         [](auto& s) { s.category = 3, s.siteMapTab = 2, s.switches.SetTreeRdf(0); }, false},
        {"Publish on What's New, New off", kCmdPublishApplet, [](auto& s) { s.category = 4, s.switches.SetNew(0); },
         false},
        {"Publish on Channels", kCmdPublishApplet, [](auto& s) { s.category = 5; }, true},
        {"Publish on Welcome", kCmdPublishApplet, [](auto& s) { s.category = 0; }, false},
        {"Publish on Database", kCmdPublishApplet, [](auto& s) { s.category = 1; }, false},
        {"Template on the Java index", kCmdEditTemplate, [](auto& s) { s.category = 2, s.indexTab = 1; }, true},
        {"Template on the CGI tab", kCmdEditTemplate, [](auto& s) { s.category = 2, s.indexTab = 2; }, false},
        {"Template on the RDF tab", kCmdEditTemplate, [](auto& s) { s.category = 3, s.siteMapTab = 2; }, false},
        {"Template on Channels", kCmdEditTemplate, [](auto& s) { s.category = 5; }, false},
        {"Template on Welcome", kCmdEditTemplate, [](auto& s) { s.category = 0; }, false},
        {"Back before the browser can go back", kCmdNavigateBack, [](auto&) {}, false},
        {"Back once it can", kCmdNavigateBack, [](auto& s) { s.canGoBack = true; }, true},
        {"Forward follows its own flag", kCmdNavigateForward, [](auto& s) { s.canGoBack = true; }, false},
        {"Forward once it can", kCmdNavigateForward, [](auto& s) { s.canGoForward = true; }, true},
        {"Stop while the browser is idle", kCmdStop, [](auto& s) { s.scanning = true; }, false},
        {"Stop while the browser is busy", kCmdStop, [](auto& s) { s.browserBusy = true; }, true},
        {"Refresh while scanning", kCmdRefreshBrowser, [](auto& s) { s.scanning = true; }, false},
        {"Refresh otherwise", kCmdRefreshBrowser, [](auto&) {}, true},
        {"Save on an ODBC document", kCmdFileSave, [](auto& s) { s.fileDatabase = false; }, false},
        {"Save As on an ODBC document", kCmdFileSaveAs, [](auto& s) { s.fileDatabase = false; }, false},
        {"Save on a file document", kCmdFileSave, [](auto&) {}, true},
        {"Source URLs outside Database", kCmdSourceUrls, [](auto& s) { s.category = 2; }, false},
        {"Source URLs on Database", kCmdSourceUrls, [](auto& s) { s.category = 1; }, true},
        {"Help", kCmdHelp, [](auto& s) { s.category = -1; }, true},
        {"Print", kCmdFilePrint, [](auto& s) { s.category = -1; }, true},
    };
    for (const UiCase& c : cases) {
        // Built anew for each row, so a category or switch set by one row can't leak into the
        // next.
        CViewCommandState state;
        c.set(state);
        const CCommandUi ui = ViewCommandUi(c.id, state);
        EXPECT_EQ(ui.enabled, c.enabled) << c.what;
        // None of the ids in this table has a check mark. The category help ids below are the
        // checkable ones, and they are tested apart.
        EXPECT_FALSE(ui.checkable) << c.what;
    }
    // The category help is always enabled and checked only while a help page is shown.
    for (unsigned id : {kCmdHelpDatabases, kCmdHelpIndex, kCmdHelpCategory, kCmdHelpCategoryAlt}) {
        // Both values are tried for each id, to show that helpShown moves the check mark and
        // leaves the command enabled.
        for (bool shown : {false, true}) {
            CViewCommandState state;
            state.helpShown = shown;
            const CCommandUi ui = ViewCommandUi(id, state);
            EXPECT_TRUE(ui.enabled) << id;
            EXPECT_TRUE(ui.checkable) << id;
            EXPECT_EQ(ui.checked, shown) << id;
        }
    }
}

// These lookups turn a category and its two tab numbers into a publish kind, a template or a help
// page. Category 2 reads the index tab and category 3 the site map tab, so a row for one leaves
// the other at 0.
TEST(ViewCommandTablesTest, KindsTemplatesPagesAndPrompts) {
    // A kind of -1 marks a place with nothing to publish, including tabs out of range: {2, 3, 0}
    // has no fourth index tab and {3, 0, -1} no tab chosen. For a valid place, such as {3, 0, 2},
    // the RDF tab gives kind 4.
    const struct {
        int category, indexTab, siteMapTab;
        int kind;
        const char* label;
    } kinds[] = {
        {2, 0, 0, 5, ""},  {2, 1, 0, 0, ""},  {2, 2, 0, 7, ""},
        {3, 0, 0, 6, ""},  {3, 0, 1, 1, ""},  {3, 0, 2, 4, ""},
        {4, 0, 0, 3, "What's New Page Name and Location"}, {5, 0, 0, 2, "Channel file Name and Location"},
        {2, 3, 0, -1, ""}, {3, 0, -1, -1, ""}, {0, 0, 0, -1, ""}, {1, 0, 0, -1, ""}, {-1, 0, 0, -1, ""},
    };
    for (const auto& k : kinds) {
        // A new target per row: one that kept the last row's kind could hide a lookup that
        // returned true without filling it.
        CPublishTarget target;
        EXPECT_EQ(PublishTargetOf(k.category, k.indexTab, k.siteMapTab, target), k.kind >= 0) << k.category;
        // Where the lookup returned false, the contents of the target are not part of the promise,
        // so they are not looked at.
        if (k.kind < 0) continue;
        EXPECT_EQ(target.kind, k.kind);
        EXPECT_EQ(target.locationLabel, k.label);
    }
    // The template depends on the tab as well as the category: {2, 0, 0} and {2, 1, 0} differ in
    // the index tab alone and give the HTML and the Java index templates.
    EXPECT_EQ(TemplateOf(2, 0, 0), "Templates/html_index_template.htm");
    EXPECT_EQ(TemplateOf(2, 1, 0), "Templates/java_index_template.htm");
    EXPECT_EQ(TemplateOf(3, 0, 1), "Templates/java_sitemap_template.htm");
    EXPECT_EQ(TemplateOf(3, 0, 0), "Templates/htmlsitemap-template.htm");
    EXPECT_EQ(TemplateOf(4, 0, 0), "Templates/whatsnew_template.htm");
    // The CGI and RDF tabs, Welcome, Database and Channels have no template, which is told by an
    // empty name. Writing std::tuple out once fixes the element type of the list; the braced
    // entries after it convert to that type.
    for (auto [category, indexTab, siteMapTab] : {std::tuple{2, 2, 0}, {3, 0, 2}, {0, 0, 0}, {1, 0, 0}, {5, 0, 0}})
        EXPECT_EQ(TemplateOf(category, indexTab, siteMapTab), "") << category;
    // An empty name means that the category has no help page of its own. The category help command
    // then shows no_help.htm, as the toggle test further down checks for categories 5 and -1.
    EXPECT_EQ(CategoryHelpPage(0), "we_help.htm");
    EXPECT_EQ(CategoryHelpPage(4), "wh_help.htm");
    EXPECT_EQ(CategoryHelpPage(5), "");
    EXPECT_EQ(CategoryHelpPage(-1), "");

    // A prompt holds two texts, the long one for the status bar and the short one for the tip, so
    // one command is checked for both to catch a swap.
    const CCommandPrompt edit = CommandPrompt(kCmdEditApplet);
    EXPECT_EQ(edit.status, "Edit Applet");
    EXPECT_EQ(edit.tip, "Edit");
    EXPECT_EQ(CommandPrompt(kCmdAppletCode).status, "Applet Code in HTML");
    // Walks the list of ids that the view itself publishes, so a command added there without a
    // status text or a tip fails here, with its number in the message.
    for (unsigned id : ViewCommandIds()) {
        const CCommandPrompt prompt = CommandPrompt(id);
        EXPECT_FALSE(prompt.status.empty()) << id;
        EXPECT_FALSE(prompt.tip.empty()) << id;
    }
}

// ---- Fakes of the view and its dialogs ----

// Records every generation as "<kind> <interactive>" into a shared log.
class CountingGenerator : public CAppletFiles {
public:
    // Keeps a reference to the caller's log instead of a copy, so the generators of one view write
    // into one list in the order they ran. The log must exist whenever Generate is called.
    CountingGenerator(CQDB* db, EOutputKind kind, std::vector<std::string>& log)
        : CAppletFiles(db), m_kind(kind), m_log(log) {}
    // Writes no file and leaves the result empty. The flag is part of the entry because the
    // commands pass different values: a template refresh of the HTML index logs "HTML keyword
    // index 1", one of the Java index "Java keyword index 0".
    void Generate(std::string& result, const std::string&, bool interactive) override {
        m_log.push_back(std::string(OutputKindName(m_kind)) + (interactive ? " 1" : " 0"));
        result.clear();
    }
    // One path for all kinds, and no file is made at it here. It gives the commands a name to work
    // with where they ask for one.
    void GetDefaultFileName(std::string& path) override { path = GetDataFolder() + "counted.htm"; }

private:
    EOutputKind m_kind;
    std::vector<std::string>& m_log;
};

// Both FakeView::CountGenerations and ViewPublishTest::StartSite fill the view's generators from
// this list. An output left out of it would have no generator, and GetGenerator would then answer
// null for it.
constexpr EOutputKind kAllOutputs[] = {EOutputKind::HtmIndex, EOutputKind::JavaIndex, EOutputKind::CgiIndex,
                                       EOutputKind::JavaTree, EOutputKind::RdfTree,   EOutputKind::HtmlTree,
                                       EOutputKind::WhatNew,  EOutputKind::Channel,   EOutputKind::DbPage};

// Stands in for the window: what the commands ask for comes from plain fields that a test sets,
// and what they do to the browser is appended to events as text. Order counts, since tests compare
// the whole list, for example a "message" entry before its "navigate".
class FakeView : public IViewCommandHost {
public:
    CTavrellDoc* GetViewDocument() override { return doc; }
    int GetCategory() const override { return category; }
    int GetIndexTab() const override { return indexTab; }
    int GetSiteMapTab() const override { return siteMapTab; }
    // The map keeps ownership and the caller gets a borrowed pointer. It goes stale when the entry
    // is replaced, as the test of a generator that maps nothing does. Null means that no generator
    // was set for the output.
    CAppletFiles* GetGenerator(EOutputKind output) override {
        auto it = generators.find(output);
        return it == generators.end() ? nullptr : it->second.get();
    }
    bool GetHelpShown() const override { return helpShown; }
    void SetHelpShown(bool shown) override { helpShown = shown; }
    bool GetTemplateEdited() const override { return templateEdited; }
    void SetTemplateEdited(bool edited) override { templateEdited = edited; }
    CPublishOption& PublishRecord() override { return publishRecord; }
    // Showing a category takes the place of a help page, so the flag drops here too. A forced
    // selection is logged as "select 2 forced", which is how the help toggle is told from a plain
    // choice of category.
    void SelectCategory(int c, bool force) override {
        events.push_back("select " + std::to_string(c) + (force ? " forced" : ""));
        helpShown = false;
    }
    void NavigateTo(const std::string& path) override { events.push_back("navigate " + path); }
    // Writes the page for real as well as logging it, so the path navigated to next does exist. It
    // also means the page stays on disk after the call, which the help test has to undo between
    // its rounds.
    void WriteMessagePage(const std::string& path, const std::string& text) override {
        events.push_back("message " + path + " " + text);
        test::WriteFile(path, "<html><body>" + text + "</body></html>");
    }
    void RefreshBrowser() override { events.push_back("refresh"); }
    void ShowHelpContext(uint32_t id) override { events.push_back("help " + std::to_string(id)); }
    std::string TextEditorProgram() override { return editor; }
    void ShowStatusText(const std::string& text) override { status = text; }

    // The database must exist before this runs, because its pointer goes into each generator.
    // Calling it again replaces the generators, while the log keeps its entries.
    void CountGenerations(CQDB* db) {
        for (EOutputKind kind : kAllOutputs) generators[kind] = std::make_unique<CountingGenerator>(db, kind, generated);
    }

    CTavrellDoc* doc = nullptr;
    // A category of -1 means that nothing is selected. Tests that call a command such as
    // OnEditIndex directly leave it so; those that go through OnEditApplet set it, since the
    // dispatch reads it.
    int category = -1, indexTab = 0, siteMapTab = 0;
    bool helpShown = false;
    bool templateEdited = false;
    // Handed out by reference, so the dialog and the command work on one record that lasts from
    // one publish to the next within a test.
    CPublishOption publishRecord;
    // The program started for Edit Template. Empty stands for a desktop without a text editor, and
    // the template then goes to the shell's opener.
    std::string editor;
    std::string status;
    std::map<EOutputKind, std::unique_ptr<CAppletFiles>> generators;
    std::vector<std::string> generated;
    std::vector<std::string> events;
};

// Answers for the user without a window. Each dialog notes its name in opened and returns the
// preset answer; publish and sheet replace that with a function when a test has to act inside the
// dialog, for instance to run a rescan while the index editor is up.
class FakeDialogs : public IViewDialogs {
public:
    // Without a publish function the user is taken to cancel. With one, the function edits the
    // record and its answer decides whether run is called; the result of run goes into published,
    // where false stands for a dialog that would stay open.
    int PublishDialog(CPublishOption& record, const std::string& location, const std::string& label,
                      const std::function<bool()>& run) override {
        opened.push_back("publish");
        if (!publish) return IDCANCEL;
        const int answer = publish(record, location, label);
        // OK once: what the publish answered (false keeps the real dialog open).
        if (answer == IDOK) published.push_back(run());
        return answer;
    }
    // Counts the models built, which is how tests tell a reused model from a new one. The real
    // model holds the keywords of the database; the other one carries no more than a change mask,
    // enough for tests of what gets regenerated.
    std::unique_ptr<IIndexModel> CreateIndexModel(CQDB& db) override {
        ++modelsBuilt;
        if (realModel) return std::make_unique<CIndexUrlInfo>(db);
        return std::make_unique<CChangeMaskModel>();
    }
    // A sheet function takes over completely: mask, maskOnOpen and answer then play no part.
    // Otherwise the mask is read before it is overwritten, so maskOnOpen holds what the command
    // passed in and not what this dialog set.
    int IndexEditSheet(IIndexModel& model) override {
        opened.push_back("index");
        if (sheet) return sheet(model);
        maskOnOpen = model.GetChangeMask();
        model.SetChangeMask(mask);
        return answer;
    }
    // Just logs the request to close. The sheet function that is running still has to return by
    // itself, which lets a test look at the model between the request and the return.
    void EndIndexEditSheet() override { opened.push_back("end index"); }
    // Reports the preset modified flag whatever the answer is, so a test can pair a change with a
    // Cancel and see that the command looks at both.
    int TreeEditDlg(bool& modified) override {
        opened.push_back("tree");
        modified = treeModified;
        return answer;
    }
    int NewEditDlg() override { return Open("new"); }
    int ChannelEditSheet() override { return Open("channel"); }
    int SourceDlg() override { return Open("source"); }
    int SubstituteDlg() override { return Open("substitute"); }
    int AppletCodeDlg() override { return Open("applet code"); }

    int Open(const char* name) {
        opened.push_back(name);
        return answer;
    }

    // Shared by the dialogs that have no function of their own, so it must be set again whenever a
    // test moves from a cancelled dialog to an accepted one.
    int answer = IDOK;
    int mask = 0;
    // A value the command would not pass, so a sheet that was never opened can't be mistaken for
    // one opened with a cleared mask of 0.
    int maskOnOpen = -1;
    bool treeModified = true;
    int modelsBuilt = 0;
    bool realModel = false;
    std::function<int(IIndexModel&)> sheet;
    std::function<int(CPublishOption&, const std::string&, const std::string&)> publish;
    std::vector<std::string> opened;
    std::vector<bool> published;
};

// A document with a database but no scanned site, and generators that only log. That is enough for
// tests of which dialog opens and which outputs are made again; the tests that need real pages use
// ViewPublishTest.
class ViewCommandsTest : public testing::Test {
protected:
    // The order matters: CountGenerations takes the database pointer from the document, so the
    // database object has to be created first.
    void SetUp() override {
        doc.CreateDatabaseObject();
        view.doc = &doc;
        view.CountGenerations(doc.GetDatabase());
    }
    // Members are built from the top down and destroyed from the bottom up. The site database and
    // the program folder therefore exist before the document and outlast it, and the commands,
    // which hold references to the view and the dialogs, come last and go first.
    test::SiteDatabase site{test::Engine::SQLite};
    test::ProgramFolder program;
    test::ScriptedBoxes boxes;
    CTavrellDoc doc;
    FakeView view;
    FakeDialogs dialogs;
    CViewCommands commands{view, dialogs};
};

// Runs the dialogs with Cancel, so this test shows the routing alone; what follows an OK is left
// to the tests below. Edit Applet picks its dialog by category, while the other commands open
// theirs without looking at it.
TEST_F(ViewCommandsTest, EditAppletAndTheOtherDialogsDispatchByCategory) {
    const struct {
        int category;
        const char* dialog;
    } edits[] = {{0, ""}, {1, ""}, {2, "index"}, {3, "tree"}, {4, "new"}, {5, "channel"}, {-1, ""}};
    for (const auto& e : edits) {
        dialogs.opened.clear();
        view.category = e.category;
        // Set before the command in each round, because the default answer is OK and would
        // regenerate outputs, breaking the two checks at the end.
        dialogs.answer = IDCANCEL;
        commands.OnEditApplet();
        // An empty name in the table means that no dialog may open, so it is compared with an
        // empty list and not with a list holding an empty string.
        EXPECT_EQ(dialogs.opened, e.dialog[0] ? std::vector<std::string>{e.dialog} : std::vector<std::string>{})
            << e.category;
    }
    // Pointers to member functions, so that commands sharing a dialog sit in one table: two open
    // the source dialog and two the applet code dialog.
    const struct {
        void (CViewCommands::*command)();
        const char* dialog;
    } others[] = {{&CViewCommands::OnDatabaseSourceUrls, "source"}, {&CViewCommands::OnSourceUrls, "source"},
                  {&CViewCommands::OnSubstituteKeywords, "substitute"}, {&CViewCommands::OnTemplate, "applet code"},
                  {&CViewCommands::OnAppletCode, "applet code"}};
    for (const auto& o : others) {
        dialogs.opened.clear();
        (commands.*o.command)();
        EXPECT_EQ(dialogs.opened, std::vector<std::string>{o.dialog});
    }
    // Neither list is cleared in this test, so these two checks cover both loops: a single stray
    // generation or browser call in either would show here.
    EXPECT_TRUE(view.generated.empty()) << "a cancelled dialog regenerates nothing";
    EXPECT_TRUE(view.events.empty());
}

// The mask that the sheet leaves in the model decides which outputs are made again. Value 4
// rewrites the HTML and CGI indexes interactively and wins over the lower values: 5 gives the same
// list as 4. Without it, 1 stands for the HTML index and 2 for the Java index, both generated with
// the flag at 0.
TEST_F(ViewCommandsTest, EditIndexRegeneratesByTheChangeMaskAndKeepsItsModel) {
    // With the Java index switched off, value 2 has nothing to do. That is why mask 3 yields the
    // HTML index alone and mask 2 yields nothing until the switch is turned on below.
    doc.CategoryOptions().SetIndexJava(0);
    // The first row is cancelled with a mask of 7, so a command that looked at the mask and not at
    // the answer would regenerate here.
    const struct {
        int answer, mask;
        std::vector<std::string> generated;
    } cases[] = {
        {IDCANCEL, 7, {}},
        {IDOK, 0, {}},
        {IDOK, 4, {"HTML keyword index 1", "CGI index 1"}},
        {IDOK, 5, {"HTML keyword index 1", "CGI index 1"}},
        {IDOK, 3, {"HTML keyword index 0"}},
        {IDOK, 2, {}},
    };
    for (const auto& c : cases) {
        view.generated.clear();
        view.events.clear();
        dialogs.answer = c.answer;
        dialogs.mask = c.mask;
        commands.OnEditIndex();
        // The model is kept between rounds and still holds the mask of the last one, 7 after the
        // cancelled first row. Without the clearing, that old value would count as a change made
        // in the next opening.
        EXPECT_EQ(dialogs.maskOnOpen, 0) << "the mask is cleared before the sheet opens";
        EXPECT_EQ(view.generated, c.generated) << c.answer << " " << c.mask;
        // The browser is refreshed after any OK, even with a mask of 0, and not after a Cancel.
        // The refresh thus doesn't depend on whether something was generated.
        EXPECT_EQ(view.events, c.answer == IDOK ? std::vector<std::string>{"refresh"} : std::vector<std::string>{});
    }
    doc.CategoryOptions().SetIndexJava(1);
    view.generated.clear();
    dialogs.mask = 2;
    commands.OnEditIndex();
    EXPECT_EQ(view.generated, std::vector<std::string>{"Java keyword index 0"});
    // The sheet has been opened seven times by now, six in the loop and once with the Java index
    // on, all on a single model.
    EXPECT_EQ(dialogs.modelsBuilt, 1) << "every opening reuses the first model";

    // A rebuild of the generators (the database's ids changed) drops it; other hints do not.
    commands.OnUpdate(HINT_SELECT_CATEGORY);
    EXPECT_NE(commands.GetIndexModel(), nullptr);
    // New generators mean that the ids in the database may have changed, and a kept model refers
    // to keywords by the old ones. Dropping it makes the next opening read the database again.
    commands.OnUpdate(HINT_REBUILD_GENERATORS);
    EXPECT_EQ(commands.GetIndexModel(), nullptr);
    commands.OnEditIndex();
    EXPECT_EQ(dialogs.modelsBuilt, 2);
}

// The index editor's model is a snapshot of phrases and titles. A substitution that was accepted
// makes it stale; a cancelled one does not, and then keeping it saves building another.
TEST_F(ViewCommandsTest, SubstitutionsDropTheIndexEditorModel) {
    dialogs.answer = IDOK;
    commands.OnEditIndex();
    ASSERT_NE(commands.GetIndexModel(), nullptr);
    dialogs.answer = IDCANCEL;  // closed without a change
    commands.OnSubstituteKeywords();
    EXPECT_NE(commands.GetIndexModel(), nullptr);
    dialogs.answer = IDOK;  // a phrase or title was changed: the editor must read them again
    commands.OnSubstituteKeywords();
    EXPECT_EQ(commands.GetIndexModel(), nullptr);
}

TEST_F(ViewCommandsTest, EditSiteMapWhatsNewAndChannelRegenerateAfterAChange) {
    view.category = 3;
    // The site maps are made again when the dialog reports a change and was also accepted: OK
    // without a change and Cancel with one both give nothing. IDYES counts as accepted, just like
    // IDOK.
    const struct {
        int answer;
        bool modified;
        bool regenerates;
    } trees[] = {{IDOK, false, false}, {IDCANCEL, true, false}, {IDOK, true, true}, {IDYES, true, true}};
    for (const auto& t : trees) {
        view.generated.clear();
        dialogs.answer = t.answer;
        dialogs.treeModified = t.modified;
        commands.OnEditApplet();
        // The lists are compared with their order, so this also fixes the sequence Java, RDF,
        // HTML.
        const std::vector<std::string> all{"Java site map 1", "RDF site map 1", "HTML site map 1"};
        EXPECT_EQ(view.generated, t.regenerates ? all : std::vector<std::string>{}) << t.answer << " " << t.modified;
    }
    // The answer IDYES and the modified flag are still set from the last row of the loop, so this
    // edit does regenerate. With the RDF switch off, its entry drops out and the other two keep
    // their order.
    doc.CategoryOptions().SetTreeRdf(0);
    view.generated.clear();
    commands.OnEditSiteMap();
    EXPECT_EQ(view.generated, (std::vector<std::string>{"Java site map 1", "HTML site map 1"}));

    // These two dialogs return no modified flag: an OK alone makes the page again. Each OK leaves
    // one event in the view and a Cancel none.
    for (auto [category, output] : {std::pair{4, "What's New page 1"}, {5, "channel file 1"}}) {
        view.category = category;
        for (int answer : {IDCANCEL, IDOK}) {
            view.generated.clear();
            view.events.clear();
            dialogs.answer = answer;
            commands.OnEditApplet();
            EXPECT_EQ(view.generated, answer == IDOK ? std::vector<std::string>{output} : std::vector<std::string>{});
            EXPECT_EQ(view.events.size(), answer == IDOK ? 1u : 0u);
        }
    }
}

TEST_F(ViewCommandsTest, EditTemplateStartsTheEditorWithThePathAsOneArgument) {
    // A program folder whose path holds blanks and quotes.
    const std::string folder = program.File("my \"Pernoly\" it's here");
    fs::create_directories(folder + "/Templates");
    test::WriteFile(folder + "/Templates/whatsnew_template.htm", "<Pernoly></Pernoly>");
    // Template paths are built from this folder, so pointing it here is what puts blanks and
    // quotes into the path that the editor receives.
    RunState().programFolder = folder;
    const std::string record = program.File("argv.txt");
    const std::string editor = program.File("editor.sh");
    // The script writes the number of its arguments and then each argument on a line. It writes to
    // a ".part" file and renames it, so the record appears complete: the test waits for the file
    // to exist and might otherwise read it half written.
    test::WriteFile(editor, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + record + ".part'\nmv '" + record +
                                ".part' '" + record + "'\n");
    fs::permissions(editor, fs::perms::owner_all);
    view.editor = editor;
    view.category = 4;

    commands.OnEditTemplate();
    // Checked before the wait for the editor: the mark is set when the editor is started, not when
    // it ends, so a Refresh while the editor is still open also reads the template again.
    EXPECT_TRUE(view.templateEdited);
    // The editor runs beside the program and is not waited for by the command, so the message loop
    // is run until the record turns up, for at most 10 seconds.
    ASSERT_TRUE(CMessageLoop::Current().RunUntil([&] { return fs::exists(record); }, 10000)) << "no editor";
    // The leading 1 is the argument count. A command line split at blanks would give 4 here, since
    // the folder's name has three of them, and a shell would also have eaten the quotes.
    EXPECT_EQ(test::ReadFile(record), "1\n" + folder + "/Templates/whatsnew_template.htm\n");

    // Refresh regenerates once from the template, a second Refresh only reloads.
    commands.OnRefreshBrowser();
    commands.OnRefreshBrowser();
    // Two refreshes but one generation: the first one clears the edited mark after using the
    // template, so the second finds nothing to do except reload the browser.
    EXPECT_EQ(view.generated, std::vector<std::string>{"What's New page 1"});
    EXPECT_EQ(view.events, (std::vector<std::string>{"refresh", "refresh"}));
    EXPECT_FALSE(view.templateEdited);

    // A desktop without a text editor: the file goes to the shell's opener, and no box.
    const std::string opened = program.File("opened.txt");
    const std::string opener = program.File("opener.sh");
    test::WriteFile(opener, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + opened + "'\n");
    fs::permissions(opener, fs::perms::owner_all);
    // Set through a free function and not through the fixture, so it would outlast this test. It
    // is taken back right after the one command that needs it.
    SetShellOpenProgram(opener);
    view.editor = "";
    const size_t before = boxes.Count();
    commands.OnEditTemplate();
    SetShellOpenProgram("");
    EXPECT_EQ(boxes.Count(), before) << boxes.Texts().back();
    // Read without a wait, unlike the editor's record above: this test counts on the opener having
    // finished by the time the command returns.
    EXPECT_EQ(test::ReadFile(opened), folder + "/Templates/whatsnew_template.htm\n");
    EXPECT_TRUE(view.templateEdited);
}

// The user may still edit the template by other means after a failed start, so the edited mark is
// set all the same and Refresh makes the page again.
TEST_F(ViewCommandsTest, AnEditorThatCannotStartIsNamedAndRefreshStillRegenerates) {
    view.editor = program.File("no-such-editor");
    // The interactive flag differs by output: the two HTML pages are made again with 1 and the two
    // Java pages with 0.
    const struct {
        int category, indexTab, siteMapTab;
        const char* regenerated;
    } cases[] = {{2, 0, 0, "HTML keyword index 1"}, {2, 1, 0, "Java keyword index 0"}, {3, 0, 1, "Java site map 0"},
                 {3, 0, 0, "HTML site map 1"}};
    for (const auto& c : cases) {
        view.category = c.category, view.indexTab = c.indexTab, view.siteMapTab = c.siteMapTab;
        view.generated.clear();
        const size_t before = boxes.Count();
        commands.OnEditTemplate();
        // Counted against the boxes before the call, because the list grows over the rounds; one
        // failed start must give one box and not a second one from a fallback.
        ASSERT_EQ(boxes.Count(), before + 1) << "string 171";
        EXPECT_NE(boxes.Texts().back().find("Can not launch " + view.editor + " on "), std::string::npos)
            << boxes.Texts().back();
        EXPECT_TRUE(view.templateEdited);
        // Besides being tested, the refresh clears the edited mark. The next round relies on that,
        // and so does the last check of this test, which expects the mark to be off where there is
        // no template.
        commands.OnRefreshBrowser();
        EXPECT_EQ(view.generated, std::vector<std::string>{c.regenerated});
    }
    // Where there is no template nothing starts and nothing is marked.
    view.category = 3, view.siteMapTab = 2;
    const size_t before = boxes.Count();
    commands.OnEditTemplate();
    EXPECT_EQ(boxes.Count(), before);
    EXPECT_FALSE(view.templateEdited);
}

// One command serves as show and hide, deciding by helpShown: off, it navigates to the help page;
// on, it selects the category again with force, since the category number itself has not changed.
TEST_F(ViewCommandsTest, CategoryHelpTogglesBetweenTheHelpPageAndTheCategory) {
    const std::string helpers = program.File("Helpers/");
    view.category = 2;
    commands.OnCategoryHelp();
    EXPECT_TRUE(view.helpShown);
    commands.OnCategoryHelp();
    EXPECT_FALSE(view.helpShown);
    // No "message" entry comes first here, so the page was found in the Helpers folder and used as
    // it is.
    EXPECT_EQ(view.events, (std::vector<std::string>{"navigate " + helpers + "in_help.htm", "select 2 forced"}));

    // A missing help page is written as the message page first; Channels and no category show
    // the same message.
    fs::remove(helpers + "db_help.htm");
    for (auto [category, page] : {std::pair{1, "db_help.htm"}, {5, "no_help.htm"}, {-1, "no_help.htm"}}) {
        view.events.clear();
        // Left on by the round before. Without the reset the command would take this call as the
        // second press and go back to the category.
        view.helpShown = false;
        view.category = category;
        // The fake view really writes the message page, so no_help.htm from the Channels round is
        // still there for the round with no category. It is deleted so that the message has to be
        // written again.
        fs::remove(helpers + page);
        commands.OnCategoryHelp();
        EXPECT_EQ(view.events, (std::vector<std::string>{"message " + helpers + page + " No Help For This Category",
                                                         "navigate " + helpers + page}))
            << category;
        EXPECT_TRUE(view.helpShown);
    }
}

TEST_F(ViewCommandsTest, HelpAsksForTheCategoryContext) {
    // For these categories the context is 65601 plus the number: 0 gives 65601, 3 gives 65604 and
    // 5 gives 65606. With no category the sum is not used and the context is 0.
    for (auto [category, context] : {std::pair{3, "help 65604"}, {0, "help 65601"}, {5, "help 65606"}, {-1, "help 0"}}) {
        view.events.clear();
        view.category = category;
        commands.OnHelp();
        EXPECT_EQ(view.events, std::vector<std::string>{context});
    }
}

// ---- Publishing a real site document ----

constexpr const char* kSiteScript = R"({
    "/": {"body": "<title>Home</title><meta name='keywords' content='apples, bananas, cherries'><a href='a.html'>a</a> <a href='b.html'>b</a>"},
    "/a.html": {"body": "<title>Apples</title><meta name='keywords' content='apples, pears'>"},
    "/b.html": {"body": "<title>Bananas</title><meta name='keywords' content='bananas, zucchini'>"}
})";

// Hands the document's hints to the commands, as the view does.
class HintForwarder : public IDocumentView {
public:
    // The document knows the forwarder by its address once AddView is called. Tests make it a
    // local variable, which ends before the fixture's document does, so they must call RemoveView
    // before they return.
    explicit HintForwarder(CViewCommands& commands) : m_commands(commands) {}
    // Passes on the hint number and drops the second value, as OnUpdate of the commands takes
    // none.
    void OnUpdate(int hint, intptr_t) override { m_commands.OnUpdate(hint); }
    bool IsTavrellView() const override { return true; }
    void UpdateWindow() override {}
    // Does nothing, so a scan is started by the test's own call and not by a timer of the view.
    void ArmStartTimer(unsigned) override {}
    bool OnCmdMsg(unsigned, int, void*, void*) override { return false; }

private:
    CViewCommands& m_commands;
};

// Scans a small site from a local web server into a real document and gives the view real
// generators, so a publish here copies or uploads files that exist. The FTP server is started by
// just those tests that upload, since each needs other rights or another password.
class ViewPublishTest : public testing::Test {
protected:
    void SetUp() override { StartSite(kSiteScript); }
    // Apart from SetUp so that the rescan tests can begin with a site of their own. A failed
    // assertion here ends this helper, and the test framework then skips the test's body because
    // SetUp failed.
    void StartSite(const char* script) {
        // These options belong to the whole program and not to the document, so they would carry
        // over to tests that run later. TearDown sets both to 1.
        GetGlobalOptions().SetWhatsNew(0);
        GetGlobalOptions().SetChannel(0);
        test::HttpServerOptions options;
        options.scriptJson = script;
        ASSERT_TRUE(test::StartHttpServer(http, options, work));
        root = "http://127.0.0.1:" + std::to_string(http.Port()) + "/";
        // The scan comes before the generators below, because they need the document's database,
        // site name and base address, which exist once the site has been scanned.
        test::ScanNewSiteDocument(doc, {root});
        ASSERT_NE(doc.GetDatabase(), nullptr);
        view.doc = &doc;
        for (EOutputKind kind : kAllOutputs) {
            std::unique_ptr<CAppletFiles> generator = CreateOutputGenerator(kind, doc.GetDatabase());
            // Name and address are given to each generator before it is put to use: the output
            // files are named after the site, as in the "_cgi.dat" file that a later test looks
            // for.
            generator->SetSiteName(doc.GetSiteName());
            generator->SetBaseUrl(doc.GetSiteBaseUrl());
            view.generators[kind] = std::move(generator);
        }
    }
    void TearDown() override {
        GetGlobalOptions().SetWhatsNew(1);
        GetGlobalOptions().SetChannel(1);
    }
    // The rows of a publish record's section: key to value.
    std::map<std::string, std::string> RecordRows(int kind) {
        std::map<std::string, std::string> rows;
        // Each kind of publish has a section of its own, so the rows of one output can be read
        // without those of another. An empty map means that no record was saved for this kind.
        const std::string section = CPublishOption::SectionForKind(kind);
        auto set = doc.GetDatabase()->Select(
            "SELECT ZOL_Keyname, ZOL_KeyValue FROM ZOL_OPT_PARAMETER_203 WHERE ZOL_Section = ?", "s", section.c_str());
        for (; !set->IsEOF(); set->MoveNext()) {
            // Columns are counted from 1 in the order of the SELECT: 1 is the key name and 2 its
            // value.
            std::string key, value;
            set->GetString(1, key);
            set->GetString(2, value);
            rows[key] = value;
        }
        return rows;
    }
    // Builds a user who fills in the dialog and presses OK. Type 0 is a local copy and type 1 an
    // upload by FTP; both targets are written into the record in either case, so the type alone
    // has to decide which is used. The seen pointers may be null.
    static auto Answer(int type, const std::string& local, const std::string& upload, std::string* seenLocation,
                       std::string* seenLabel = nullptr) {
        // Captures by value, because the function runs after Answer has returned and its string
        // parameters are gone. The pointers are copied too, so the variables they point to must
        // still exist when the dialog opens.
        return [=](CPublishOption& record, const std::string& location, const std::string& label) {
            if (seenLocation) *seenLocation = location;
            if (seenLabel) *seenLabel = label;
            record.SetType(type);
            record.SetString(CPublishOption::kLocalFile, local.c_str());
            record.SetString(CPublishOption::kUploadFile, upload.c_str());
            record.SetString(CPublishOption::kHost, "127.0.0.1");
            record.SetString(CPublishOption::kUser, "robot");
            record.SetString(CPublishOption::kPassword, "secret-word");
            return IDOK;
        };
    }
    // What the publishes left of their staging folders, and whether one wrote a folder of
    // the program's.
    std::vector<std::string> PublishPages() {
        std::vector<std::string> left;
        for (const std::string& path : staging.Leftovers())
            if (path.find("/pernoly-publish-") != std::string::npos) left.push_back(path);
        // A publish must not make this folder in the program's folder either, so it is counted as
        // a leftover next to the staging folders.
        if (fs::exists(program.File("Publish"))) left.push_back(program.File("Publish"));
        return left;
    }

    test::SiteDatabase site{test::Engine::SQLite};
    test::ProgramFolder program;
    test::ScriptedBoxes boxes;
    test::TempDir work, out, ftpRoot;
    test::StagingRoot staging;
    test::TestServer http, ftp;
    std::string root;
    CTavrellDoc doc;
    FakeView view;
    FakeDialogs dialogs;
    // Last of the members, so the view and the dialogs it refers to are built before it and
    // destroyed after it.
    CViewCommands commands{view, dialogs};
};

// The first offer is a target the output can be published to: its name in the home folder,
// never the output itself.
TEST_F(ViewPublishTest, TheDialogProposesEachOutputsNameAtHomeAndCancelSavesNothing) {
    const char* oldHome = getenv("HOME");
    // Copied into a string before setenv is called, since the pointer from getenv may no longer be
    // valid once the environment changes. The null check keeps apart an unset HOME, which is unset
    // again at the end.
    const std::string savedHome = oldHome ? oldHome : "";
    // HOME ends in a slash here while the expected names are built without that extra one, so
    // joining the two must not give a doubled slash.
    setenv("HOME", (out.Path() + "/").c_str(), 1);
    const std::string home = out.File(doc.GetSiteName());
    const struct {
        int category, indexTab, siteMapTab, kind;
        std::string location, label;
    } cases[] = {
        {2, 2, 0, 7, home + "_cgi.dat", ""},
        {3, 0, 2, 4, home + ".rdf", ""},
        {5, 0, 0, 2, home + ".cdf", "Channel file Name and Location"},
        {4, 0, 0, 3, home + "_WhatsNew.htm", "What's New Page Name and Location"},
        {2, 0, 0, 5, home + "_Index.htm", ""},
    };
    for (const auto& c : cases) {
        view.category = c.category, view.indexTab = c.indexTab, view.siteMapTab = c.siteMapTab;
        std::string location, label;
        dialogs.publish = [&](CPublishOption& record, const std::string& l, const std::string& t) {
            location = l, label = t;
            EXPECT_EQ(record.GetKind(), c.kind);
            // Changes the record before cancelling, so that the check for an empty section would
            // catch a command that saves the edited record whatever the answer.
            record.SetString(CPublishOption::kLocalFile, "/nowhere");
            return IDCANCEL;
        };
        commands.OnPublishApplet();
        EXPECT_EQ(location, c.location) << c.kind;
        CPublishTarget target;
        ASSERT_TRUE(PublishTargetOf(c.category, c.indexTab, c.siteMapTab, target));
        CAppletFiles& generator = *view.GetGenerator(target.output);
        // Puts the proposal through the same check that a typed target has to pass, with the
        // document and its output folder named. An empty text means accepted, so the user could
        // press OK without changing anything.
        EXPECT_EQ(LocalPublishRefusal(LocalPublishFile(target.output, generator), location,
                                      {doc.GetDatabasePath(), generator.GetOutputFolder()}),
                  "")
            << c.kind;
        EXPECT_EQ(label, c.label) << c.kind;
        EXPECT_TRUE(RecordRows(c.kind).empty()) << "Cancel saves nothing for kind " << c.kind;
    }
    EXPECT_EQ(boxes.Count(), 0u);
    if (oldHome)
        setenv("HOME", savedHome.c_str(), 1);
    else
        unsetenv("HOME");
}

TEST_F(ViewPublishTest, LocalPublishOfTheCgiIndexCopiesItsDataFileAndSavesTheRecord) {
    // Publishing on the CGI tab is enabled with this switch on, as the enabling table above shows.
    doc.CategoryOptions().SetIndexCgi(1);
    view.category = 2, view.indexTab = 2;
    std::string generated;
    CAppletFiles* cgi = view.GetGenerator(EOutputKind::CgiIndex);
    // A publish of this index copies the data file, so the file is generated first and its place
    // under the Data folder is checked before the dialog is opened.
    cgi->Generate(generated, "", false);
    const std::string source = program.File("Data/") + doc.GetSiteName() + "/" + doc.GetSiteName() + "_cgi.dat";
    ASSERT_TRUE(fs::exists(source));

    std::string location;
    dialogs.publish = Answer(0, out.File("site_cgi.dat"), "", &location);
    commands.OnPublishApplet();
    // The dialog must offer the same target that the default rule gives for this source file,
    // which ties the command to DefaultPublishTarget and not to a path built elsewhere.
    EXPECT_EQ(location, DefaultPublishTarget(source));
    EXPECT_EQ(test::ReadFile(out.File("site_cgi.dat")), test::ReadFile(source));
    const auto rows = RecordRows(7);
    EXPECT_EQ(rows.at("Type"), "0");
    EXPECT_EQ(rows.at("Local_File"), out.File("site_cgi.dat"));
    ASSERT_FALSE(rows.empty());
    // Looks for the password in each stored value, not just in the one meant for it, so it would
    // also be found if it slipped into a path or a host name.
    for (const auto& [key, value] : rows) EXPECT_EQ(value.find("secret-word"), std::string::npos) << key;
    // The record reads back with its password.
    CPublishOption stored;
    // Reads into a new record, so the password can't come from the one the dialog filled in. With
    // the check above, this shows that it is stored in another form and turned back on loading.
    stored.LoadForKind(*doc.GetDatabase(), 7);
    EXPECT_STREQ(stored.GetString(CPublishOption::kPassword), "secret-word");
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_EQ(view.status, "Published " + source + " to " + out.File("site_cgi.dat") + ": 1 file.");
    EXPECT_EQ(dialogs.published, std::vector<bool>{true});

    // Into a folder that does not exist: one message naming it, the dialog kept open, and the
    // record keeps the target last published to, to be offered again after a Cancel.
    dialogs.publish = Answer(0, out.File("missing/site_cgi.dat"), "", nullptr);
    commands.OnPublishApplet();
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Texts()[0], "Pernoly could not publish " + source + " to " + out.File("missing/site_cgi.dat") +
                                    ".\nThe folder " + out.File("missing") + " does not exist.");
    // The list is not cleared between the two publishes: the first entry is the copy that worked,
    // the second the one that failed.
    EXPECT_EQ(dialogs.published, (std::vector<bool>{true, false}));
    EXPECT_EQ(RecordRows(7).at("Local_File"), out.File("site_cgi.dat"));
    std::string offered;
    // Takes the place of the user who opens the dialog and cancels, just to see what is offered.
    // The text may be null, so it is tested before it is put into a string.
    dialogs.publish = [&](CPublishOption& record, const std::string&, const std::string&) {
        const char* file = record.GetString(CPublishOption::kLocalFile);
        offered = file ? file : "";
        return IDCANCEL;
    };
    commands.OnPublishApplet();
    EXPECT_EQ(offered, out.File("site_cgi.dat"));
    // A copy the system refuses names the system's reason.
    fs::create_directories(out.File("locked"));
    // Readable and searchable but not writable: the folder exists, so the checks on the target
    // find nothing to refuse and it is the copy itself that fails.
    fs::permissions(out.File("locked"), fs::perms::owner_read | fs::perms::owner_exec);
    if (access(out.File("locked").c_str(), W_OK) != 0) {  // root writes anywhere
        dialogs.publish = Answer(0, out.File("locked/site_cgi.dat"), "", nullptr);
        commands.OnPublishApplet();
        ASSERT_EQ(boxes.Count(), 2u);
        EXPECT_NE(boxes.Texts()[1].find("Permission denied"), std::string::npos) << boxes.Texts()[1];
    }
    fs::permissions(out.File("locked"), fs::perms::owner_all);
}

// The local publishes refused before anything is copied, each with its cause.
TEST_F(ViewPublishTest, LocalPublishRefusals) {
    // Calls the check directly with a source and a destination and no site to guard, so the rules
    // seen here are about the paths alone. The refusals that concern site files have a test of
    // their own below.
    const std::string source = out.File("site/index.htm");
    fs::create_directories(out.File("site"));
    test::WriteFile(source, "<html></html>");
    test::WriteFile(out.File("plain"), "a file");
    // The message depends on what the path turns out to be. "site/../site/./index.htm" is the
    // source once it is resolved. A trailing slash asks for a folder: "site/" is one and needs a
    // file name, "plain/" is a file and "none/" is missing. The last row is a plain new file, with
    // no refusal.
    const struct {
        std::string destination, refusal;
    } cases[] = {
        {source, "Pernoly can not publish " + source + " onto itself. Choose another file."},
        {out.File("site/../site/./index.htm"), "Pernoly can not publish " + source + " onto itself. Choose another file."},
        {out.File("site"), "Pernoly could not publish " + source + " to " + out.File("site") + ".\n" + out.File("site") +
                               " is a folder: give the name of the file to write in it."},
        {out.File("site/"), "Pernoly could not publish " + source + " to " + out.File("site/") + ".\n" +
                                out.File("site/") + " is a folder: give the name of the file to write in it."},
        {out.File("none/index.htm"), "Pernoly could not publish " + source + " to " + out.File("none/index.htm") +
                                         ".\nThe folder " + out.File("none") + " does not exist."},
        {out.File("plain/index.htm"), "Pernoly could not publish " + source + " to " + out.File("plain/index.htm") +
                                          ".\n" + out.File("plain") + " is not a folder."},
        {out.File("plain/"), "Pernoly could not publish " + source + " to " + out.File("plain/") + ".\n" +
                                 out.File("plain") + " is not a folder."},
        {out.File("none/"), "Pernoly could not publish " + source + " to " + out.File("none/") +
                                ".\nThe folder " + out.File("none") + " does not exist."},
        {out.File("index.htm"), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(LocalPublishRefusal(source, c.destination), c.refusal) << c.destination;
}

// A local target that is the site's document, a file the engine or a rescan keeps beside it,
// another site document or its companion, a file of a site's output folder, one of the
// program's own files or not a regular file, however the path reaches it (a link then "..",
// which the kernel resolves through the link), or one whose side page or data file would
// replace a site document: refused with the reason before anything is written (the bytes of
// the Data folder, the settings, the machine's and the program's folders stay as they were)
// and the dialog kept open; a folder of the user's is published.
TEST_F(ViewPublishTest, ATargetThatIsASiteFileIsRefusedAndNothingWritten) {
    test::MachineStore machine;
    test::TempDir settings, far, pipes;
    // Moves the user's settings into a temporary folder, so the test can offer the settings file
    // as a target without touching the real one.
    CRegistryStore::SetHiveFolder(RegistryRoot::CurrentUser, settings.Path());
    // Puts the settings folder back when the test ends, also when an assertion returns early. It
    // is declared after the temporary folder and so is destroyed before it, which means the
    // settings don't point at a deleted folder.
    struct UserHive {
        ~UserHive() { CRegistryStore::SetHiveFolder(RegistryRoot::CurrentUser, ""); }
    } userHive;
    ASSERT_TRUE(CRegistryStore::WriteString(RegistryRoot::CurrentUser, "Software\\Test", "Kept", "yes"));
    ASSERT_TRUE(CRegistryStore::WriteString(RegistryRoot::LocalMachine, "Software\\Test", "Kept", "yes"));
    // Called for its side effect: sealing a secret makes the key file, which must exist to be
    // offered as a target below.
    ASSERT_FALSE(ProtectSecret("word").empty());
    {
        // Taken and let go at the end of the block. The lock file stays behind, and that file is
        // what the table needs.
        CRunLock made;
        ASSERT_TRUE(made.TryAcquire());
    }
    const std::string user = settings.File("registry-user.reg"),
                      hive = machine.root.File("registry-machine.reg");
    const std::string key = machine.user.File("secret.key");
    // A target that does not exist would be a weaker test, because nothing could be overwritten.
    // So the settings, the locks and the key are all confirmed to be on disk first.
    for (const std::string& file : {user, user + ".lock", hive, hive + ".lock", key, CRunLock::Path()})
        ASSERT_TRUE(fs::exists(file)) << file;
    ASSERT_EQ(mkfifo(pipes.File("fifo").c_str(), 0600), 0);
    const std::string data = program.File("Data");
    const std::string document = doc.GetDatabasePath();
    // The output folder has the document's name without the extension and lies beside it. The
    // copies made below follow the same pattern: other.qdb next to a folder named other.
    const std::string outputs = data + "/" + doc.GetSiteName();
    ASSERT_EQ(document, data + "/" + doc.GetSiteName() + ".qdb");
    // Fills the output folder with real pages, so a refused publish that still wrote something
    // would change bytes that are compared later.
    for (EOutputKind kind : {EOutputKind::Channel, EOutputKind::HtmlTree, EOutputKind::HtmIndex}) {
        std::string result;
        view.GetGenerator(kind)->Generate(result, "", true);
        ASSERT_EQ(view.GetGenerator(kind)->GetLastStatus(), EGenerateStatus::ok);
    }
    const std::string channel = LocalPublishFile(EOutputKind::Channel, *view.GetGenerator(EOutputKind::Channel));
    ASSERT_TRUE(fs::exists(channel)) << channel;
    // Another site document with its output folder beside it, and links to the site's files.
    fs::create_directories(out.File("other"));
    // A copy of a real document, so it is recognised by its contents as a site document although
    // no program has it open.
    fs::copy_file(document, out.File("other.qdb"));
    fs::create_directories(out.File("good"));
    fs::create_symlink(document, out.File("link.qdb"));
    fs::create_symlink(outputs, out.File("outputs-link"));
    // Links whose ".." is the folder they lead into, not out.
    fs::create_symlink(outputs, out.File("L"));
    // L2 leads to far/sub, so the system resolves L2/../far.qdb to far/far.qdb, a site document.
    // Shortening the text first would give far.qdb in the test's own folder, where there is none,
    // and the target would look harmless.
    fs::create_directories(far.File("sub"));
    fs::copy_file(document, far.File("far.qdb"));
    fs::create_symlink(far.File("sub"), out.File("L2"));
    // Site documents named as the keyword indexes name their side files, as their generators
    // name them: a letter page of the HTML index and the Java index's data file.
    std::string letterPage;
    {
        test::TempDir probe;
        std::string result;
        CAppletFiles* index = view.GetGenerator(EOutputKind::HtmIndex);
        // Publishes nothing: the index is generated into a throwaway folder just to learn how its
        // letter pages are named for a top page called idx.htm. The table then aims at a folder
        // where one of those names is already a site document.
        index->Generate(result, probe.File("idx.htm"), false);
        // The last match is the one kept; any letter page will do. Files outside the folder and
        // the top page itself are passed over.
        for (const std::string& file : index->GetGeneratedFiles())
            if (file.starts_with(probe.Path()) && file != probe.File("idx.htm"))
                letterPage = fs::path(file).filename();
    }
    ASSERT_FALSE(letterPage.empty());
    fs::create_directories(out.File("sides"));
    for (const std::string& name : {letterPage, std::string("jidx_keys.dat")})
        fs::copy_file(document, out.File("sides/" + name));
    // Another output's top page and the side page it records.
    test::WriteFile(out.File("sides/rec.htm"), "<!-- Pernoly side pages: rec_B.htm -->");
    // With rec.htm beside it naming this file, it counts as part of another output. The content is
    // a single letter because it is recognised by that record, not by what it holds.
    test::WriteFile(out.File("sides/rec_B.htm"), "B");
    // The Data folder as the refusals must leave it. Each OK saves the typed target in the
    // document, so the document itself is checked by what it holds: every page.
    auto dataState = [&] {
        // Builds a map from a name to what is there, so one comparison finds a file that was
        // changed, added or removed, and the failure shows its name.
        auto state = test::FolderContents(data);
        std::erase_if(state, [&](const auto& entry) { return entry.first.starts_with(doc.GetSiteName() + ".qdb"); });
        // A file put in place of the document or a companion is a new file.
        for (const char* side : {"", "-wal", "-shm", "-journal", ".before-rescan", ".before-rescan.part"}) {
            // Keeps the inode number, which changes when another file is renamed over this path
            // even if the bytes are alike. lstat is used so that a link put in its place is seen
            // as itself and not as the file it leads to.
            struct stat st {};
            state[std::string("file ") + side] =
                lstat((document + side).c_str(), &st) == 0 ? std::to_string(st.st_ino) : "none";
        }
        state["pages"] = std::to_string(doc.GetDatabase()->CountUrls());
        state["a site document"] = MayBeSiteDocument(document) ? "yes" : "no";
        for (const std::string& folder :
             {settings.Path(), machine.root.Path(), machine.user.Path(), far.Path(), out.File("sides")})
            for (const auto& [name, what] : test::FolderContents(folder)) state[folder + "/" + name] = what;
        // The Data folder is left out here because it is already in the map above, without the
        // document's own files, whose bytes may change.
        for (const auto& [name, what] : test::FolderContents(program.Path()))
            if (!name.starts_with("Data")) state[program.File(name)] = what;
        // Counted and not read, because opening a named pipe to read waits until someone writes to
        // it. A side page put next to the pipe would still raise the count.
        state["pipes"] =
            std::to_string(std::distance(fs::directory_iterator(pipes.Path()), fs::directory_iterator()));
        // The HTML index writes pages and images beside its top page, so a target of /dev/full
        // that was not refused could leave such files in /dev.
        for (const auto& entry : fs::directory_iterator("/dev"))
            if (entry.path().extension() == ".htm" || entry.path().extension() == ".gif")
                state[entry.path().string()] = "written into /dev";
        return state;
    };
    // Taken once, after the setup is finished, and compared after each row. A change made by one
    // row would therefore fail that row and the ones after it.
    const auto before = dataState();
    // These texts recur in the table below, so they are built once. The first is for the document
    // itself, the second for its companions such as "-wal", the third for anything inside the
    // output folder.
    const std::string site = "it is the site's document " + document;
    const std::string beside = "it is a file the site's document " + document + " keeps beside it";
    const std::string folder = "it is in the site's output folder " + outputs + ", whose pages the publish would replace";
    const struct {
        const char* name;
        int category;                // 2: the HTML keyword index, 3: the HTML site map, 5: the channel
        std::string target, reason;  // reason empty: published
        int indexTab = 0;            // 1: the Java keyword index
    } cases[] = {
        {"a link then .. onto the document", 5, out.File("L/../") + doc.GetSiteName() + ".qdb", site},
        {"the HTML keyword index through a link then .. onto the document", 2,
         out.File("L/../") + doc.GetSiteName() + ".qdb", site},
        {"a link then .. onto another document", 5, out.File("L2/../far.qdb"),
         "it is the site document " + far.File("far.qdb")},
        {"the user settings", 5, user, "it is the program's user settings " + user},
        {"the user settings' lock", 5, user + ".lock", "it is the program's lock file " + user + ".lock"},
        {"the HTML keyword index onto the key", 2, key, "it is the program's password key " + key},
        {"the machine settings", 5, hive, "it is the program's machine settings " + hive},
        {"the machine settings' lock", 5, hive + ".lock", "it is the program's lock file " + hive + ".lock"},
        {"the run lock", 5, CRunLock::Path(), "it is the program's run lock " + CRunLock::Path()},
        {"a file in the program folder", 5, program.File("pernoly"),
         "it is in the program's folder " + program.Path()},
        {"the HTML keyword index over a template", 2, program.File("Templates/html_index_template.htm"),
         "it is in the program's folder " + program.File("Templates")},
        {"a named pipe", 5, pipes.File("fifo"), "it is a named pipe, not a regular file"},
        {"the HTML keyword index onto a named pipe", 2, pipes.File("fifo"),
         "it is a named pipe, not a regular file"},
        {"the HTML keyword index onto a device", 2, "/dev/full", "it is a device, not a regular file"},
        {"a letter page of the HTML keyword index onto a document", 2, out.File("sides/idx.htm"),
         "it would also write " + out.File("sides/" + letterPage) + ", which is the site document " +
             out.File("sides/" + letterPage)},
        {"the data file of the Java keyword index onto a document", 2, out.File("sides/jidx.htm"),
         "it would also write " + out.File("sides/jidx_keys.dat") + ", which is the site document " +
             out.File("sides/jidx_keys.dat"),
         1},
        {"the HTML site map onto another output's side page", 3, out.File("sides/rec_B.htm"),
         "it is a side page of another output, recorded by its top page " + out.File("sides/rec.htm")},
        {"the Java keyword index to a folder of the user's through a link and back", 2,
         out.File("L2/../") + fs::relative(out.File("good"), far.Path()).string() + "/jidx.htm", "", 1},
        {"the document", 5, document, site},
        {"the document by another path", 5, outputs + "/..//./" + doc.GetSiteName() + ".qdb", site},
        {"a link to the document", 5, out.File("link.qdb"), site},
        {"the engine's log", 5, document + "-wal", beside},
        {"the shared index", 5, document + "-shm", beside},
        {"the journal", 5, document + "-journal", beside},
        {"the rescan's copy", 5, document + ".before-rescan", beside},
        {"the rescan's copy being made", 5, document + ".before-rescan.part", beside},
        {"another site document", 5, out.File("other.qdb"),
         "it is the site document " + out.File("other.qdb")},
        {"another site document's log", 5, out.File("other.qdb-wal"),
         "it is a file the site document " + out.File("other.qdb") + " keeps beside it"},
        {"another site's output folder", 3, out.File("other/map.htm"),
         "it is in the output folder of the site document " + out.File("other.qdb") +
             ", whose pages the publish would replace"},
        {"the HTML site map in the output folder", 3, outputs + "/" + doc.GetSiteName() + "_Copy.htm",
         folder},
        {"the HTML keyword index in the output folder", 2, outputs + "/idx.htm", folder},
        {"the channel in the output folder through a link", 5, out.File("outputs-link/copy.cdf"), folder},
        {"the output itself", 5, channel, "onto itself"},
        {"a folder of the user's", 5, out.File("good/news.cdf"), ""},
        {"the HTML site map to a folder of the user's", 3, out.File("good/map.htm"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view.category = c.category, view.indexTab = c.indexTab, view.siteMapTab = 0;
        // Cleared per row so that the single entry checked below belongs to this publish: one OK
        // must give one answer.
        dialogs.published.clear();
        const size_t shown = boxes.Count();
        dialogs.publish = Answer(0, c.target, "", nullptr);
        commands.OnPublishApplet();
        ASSERT_EQ(dialogs.published.size(), 1u);
        // The output onto itself has a sentence of its own, compared in full. The other refusals
        // share a pattern and differ in the reason, so for them just that part is searched for.
        if (c.target == channel) {
            ASSERT_EQ(boxes.Count(), shown + 1);
            EXPECT_EQ(boxes.Texts().back(), "Pernoly can not publish " + channel + " onto itself. Choose another file.");
            EXPECT_FALSE(dialogs.published[0]);
        } else if (!c.reason.empty()) {
            ASSERT_EQ(boxes.Count(), shown + 1);
            EXPECT_NE(boxes.Texts().back().find("to " + c.target + ": " + c.reason + ". Choose another file."),
                      std::string::npos)
                << boxes.Texts().back();
            EXPECT_FALSE(dialogs.published[0]) << "the dialog stays open";
        } else {
            EXPECT_EQ(boxes.Count(), shown) << (boxes.Count() > shown ? boxes.Texts().back() : "");
            EXPECT_TRUE(dialogs.published[0]);
            EXPECT_TRUE(fs::exists(c.target));
        }
        // Also checked for the rows that do publish: their files go into the folder named good,
        // which is not among those watched.
        EXPECT_EQ(dataState(), before);
    }
    EXPECT_FALSE(fs::exists(out.File("other/map.htm")));
    EXPECT_TRUE(MayBeSiteDocument(out.File("other.qdb"))) << "the other document is untouched";
    // The Java index was published through the link L2 and back, and its data file came along
    // under the top page's name. So the pages did land in the user's folder and not near the link.
    EXPECT_TRUE(fs::exists(out.File("good/jidx_keys.dat")));
    std::string kept;
    EXPECT_TRUE(CRegistryStore::ReadString(RegistryRoot::CurrentUser, "Software\\Test", "Kept", kept));
    EXPECT_EQ(kept, "yes");
}

// The check and the write reach one folder: a link in the target's path pointed elsewhere
// after the check (at a folder holding a site document under the top page's name) takes no
// file; every page and image goes into the folder the check judged.
TEST_F(ViewPublishTest, APublishWritesIntoTheFolderItsCheckJudged) {
    fs::create_directories(out.File("checked"));
    fs::create_directories(out.File("elsewhere"));
    // A site document under the very name of the top page, so a publish that followed the moved
    // link would destroy it, and the comparison further down would show it.
    fs::copy_file(doc.GetDatabasePath(), out.File("elsewhere/idx.htm"));
    fs::create_symlink(out.File("checked"), out.File("L"));
    CAppletFiles& index = *view.GetGenerator(EOutputKind::HtmIndex);
    // Judges the target and holds on to the folder it found. From here on the publish is given
    // this place and not the path, which is why moving the link afterwards can't redirect it.
    const CPublishPlace place =
        OpenPublishTarget(out.File("L/idx.htm"), {doc.GetDatabasePath(), index.GetOutputFolder()});
    ASSERT_EQ(place.Failure(), "");
    // The check by name is asked separately from the opening: a place can be open without a
    // failure and still refuse a given file in it.
    ASSERT_EQ(place.refusal(place.name), "");
    const auto elsewhere = test::FolderContents(out.File("elsewhere"));
    // Swaps the link between the check and the write, the moment at which a second lookup of the
    // path would lead to the other folder.
    fs::remove(out.File("L"));
    fs::create_symlink(out.File("elsewhere"), out.File("L"));

    ASSERT_TRUE(index.Publish(LocalPublishFile(EOutputKind::HtmIndex, index), place))
        << index.GetLastReason();
    EXPECT_EQ(test::FolderContents(out.File("elsewhere")), elsewhere);
    // More than one file, so the letter pages and images are covered too, and not just the top
    // page that the check was asked about.
    EXPECT_GT(index.GetPublishedCount(), 1);
    // The folder was empty before, so its number of files must equal the number the generator says
    // it published: none went elsewhere and none came uncounted.
    EXPECT_EQ(test::FolderContents(out.File("checked")).size(),
              static_cast<size_t>(index.GetPublishedCount()));
    EXPECT_TRUE(fs::exists(out.File("checked/idx.htm")));
}

TEST_F(ViewPublishTest, FtpPublishOfTheHtmlIndexUploadsEveryPageAndImage) {
    fs::create_directories(ftpRoot.File("pub"));
    ASSERT_TRUE(test::StartFtpServer(ftp, ftpRoot.Path(), "robot", "secret-word"));
    // The test server listens on a port of its own choosing, so the document has to be told which
    // one before it publishes.
    doc.SetFtpPort(static_cast<uint16_t>(ftp.Port()));
    view.category = 2, view.indexTab = 0;
    // Type 1 with an empty local file: the upload must work from the remote path alone.
    dialogs.publish = Answer(1, "", "/pub/siteindex.htm", nullptr);
    commands.OnPublishIndex();
    EXPECT_EQ(boxes.Count(), 0u) << (boxes.Count() ? boxes.Texts()[0] : "");
    EXPECT_TRUE(fs::exists(ftpRoot.File("pub/siteindex.htm")));
    CAppletFiles* index = view.GetGenerator(EOutputKind::HtmIndex);
    size_t pages = 0, files = 0;
    for (const auto& entry : fs::directory_iterator(ftpRoot.File("pub"))) {
        ++files;
        // Adds 1 for a page and 0 for any other file, so that files minus pages is the number of
        // images checked below.
        pages += entry.path().extension() == ".htm";
    }
    EXPECT_GT(pages, 1u) << "letter pages";
    ASSERT_FALSE(index->GetSupportFiles().empty());
    for (const std::string& image : index->GetSupportFiles())
        EXPECT_TRUE(fs::exists(ftpRoot.File("pub/" + image))) << image;
    // Closes the count: the pages and the listed images are all there is, so no working file of
    // the staging was uploaded with them.
    EXPECT_EQ(files, pages + index->GetSupportFiles().size());
    EXPECT_TRUE(PublishPages().empty()) << PublishPages().front();
    EXPECT_EQ(RecordRows(5).at("Type"), "1");
    // The number is taken from the files found on the server. The address has no user name here,
    // while the failure message in the next test does have one.
    EXPECT_EQ(view.status, "Published to ftp://127.0.0.1/pub/siteindex.htm: " + std::to_string(files) + " files.");
    EXPECT_EQ(dialogs.published, std::vector<bool>{true});
}

TEST_F(ViewPublishTest, AnUploadFailureEndsThePublishWithOneReason) {
    fs::create_directories(ftpRoot.File("pub"));
    // The user may list and read in pub but not store.
    ASSERT_TRUE(test::StartFtpServer(ftp, ftpRoot.Path(), "robot", "secret-word", "pub", ""));
    doc.SetFtpPort(static_cast<uint16_t>(ftp.Port()));
    view.category = 2, view.indexTab = 0;
    // The pages as the view shows them: the upload stages pages of its own and leaves these be.
    CAppletFiles* index = view.GetGenerator(EOutputKind::HtmIndex);
    std::string shown;
    // Makes the pages that the view would be showing, so there is something in the output folder
    // that a failed upload could damage.
    index->Generate(shown, "", true);
    const std::string outputs = program.File("Data/") + doc.GetSiteName();
    const auto data = test::FolderContents(outputs);
    dialogs.publish = Answer(1, "", "/pub/siteindex.htm", nullptr);
    commands.OnPublishIndex();
    ASSERT_EQ(boxes.Count(), 1u);
    const std::string text = boxes.Texts()[0];
    EXPECT_EQ(test::FolderContents(outputs), data);
    // What and where first, as a scheduled run names them, then the first file that failed:
    // the rest were not tried.
    const std::string head = "Pernoly could not publish the HTML keyword index to ftp://robot@127.0.0.1/pub/siteindex.htm.\n";
    // Searching backwards from position 0 finds the text at the very start or not at all, so this
    // tests that the message begins with the heading.
    EXPECT_EQ(text.rfind(head, 0), 0u) << text;
    // One line break, the one that ends the heading, so one reason follows it. An upload that went
    // on to the other files after the first failure would add more lines.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    // The reason starts with the remote path right after the heading, which shows that it names
    // the file that failed.
    EXPECT_EQ(text.find("/pub/", head.size()), head.size()) << text;
    EXPECT_TRUE(fs::is_empty(ftpRoot.File("pub")));
    EXPECT_TRUE(PublishPages().empty()) << "the staging folder is cleared in any case";
    // The dialog stays open to mend the target; the status bar claims nothing.
    EXPECT_EQ(dialogs.published, std::vector<bool>{false});
    // Nothing is written to the status bar on a failure, so the user doesn't read of a publish
    // that didn't happen. The fake view starts with an empty text.
    EXPECT_EQ(view.status, "");
}

// A log-in the server refuses: the box names the output and the target with the server's
// answer, as a scheduled run does.
TEST_F(ViewPublishTest, ARefusedFtpLogInNamesTheOutputAndTheTarget) {
    // The server expects another password than the one the dialog fills in, so the connection
    // succeeds and the log-in is what fails.
    ASSERT_TRUE(test::StartFtpServer(ftp, ftpRoot.Path(), "robot", "another-word"));
    doc.SetFtpPort(static_cast<uint16_t>(ftp.Port()));
    view.category = 4;
    dialogs.publish = Answer(1, "", "/new.htm", nullptr);
    commands.OnPublishApplet();
    ASSERT_EQ(boxes.Count(), 1u);
    // 530 is the FTP reply for a log-in that was not accepted. The check stops after the number,
    // since the words behind it are the server's own.
    EXPECT_EQ(boxes.Texts()[0].rfind("Pernoly could not publish the What's New page to ftp://robot@127.0.0.1/new.htm.\n530 ", 0),
              0u)
        << boxes.Texts()[0];
    EXPECT_EQ(dialogs.published, std::vector<bool>{false});
    EXPECT_TRUE(PublishPages().empty());
}

// The document's file moved or deleted by another program: Update, Publish and Save each say
// that it is no longer at its path, and nothing appears there (no rescan copy put back, no
// outputs, no dialog); moved back, it is the document again.
TEST_F(ViewPublishTest, ADocumentMovedOrDeletedByAnotherProgramIsRefusedAndNothingIsMadeAtItsPath) {
    const std::string path = doc.GetDatabasePath();
    // In another folder, so the document keeps its file open under a new path while nothing is
    // left at the old one.
    const std::string away = work.File("moved.qdb");
    const std::string outputs = program.File("Data/") + doc.GetSiteName();
    const auto before = test::FolderContents(outputs);
    const std::string refusal =
        "The site document " + path +
        " is no longer at its path: another program moved, deleted or replaced it. Nothing was written there; "
        "close this window and open the document where it is now.";
    view.category = 2, view.indexTab = 0;
    // A user who would accept, so a publish that got as far as the dialog would leave both an
    // entry in opened and a file in the folder.
    dialogs.publish = Answer(0, out.File("idx.htm"), "", nullptr);
    // The order of the rows counts: the first one moves the file away, and the second copies it
    // back from there. That copy has the same bytes but is another file, so equal contents alone
    // must not pass for the document.
    const struct {
        const char* what;
        std::function<void()> away;
    } cases[] = {
        {"moved", [&] { fs::rename(path, away); }},
        {"replaced", [&] { fs::copy_file(away, path); }},
        {"deleted", [&] { fs::remove(path); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.away();
        const size_t boxesBefore = boxes.Count();
        EXPECT_FALSE(doc.OnUpdateDatabase());
        commands.OnPublishIndex();
        EXPECT_FALSE(doc.OnSaveDocument(path));
        // Three commands, three boxes, all with the same text: none may fail silently, and none
        // may report twice.
        ASSERT_EQ(boxes.Count(), boxesBefore + 3);
        for (size_t i = boxesBefore; i < boxes.Count(); ++i) EXPECT_EQ(boxes.Texts()[i], refusal);
        // An update keeps a copy of the document beside it while it rescans. The refusal has to
        // come before that copy is made, or it would appear at a path where the document no longer
        // is.
        EXPECT_FALSE(fs::exists(path + ".before-rescan"));
        EXPECT_FALSE(doc.IsScanning());
        EXPECT_TRUE(dialogs.opened.empty());
        EXPECT_TRUE(fs::is_empty(out.Path()));
        EXPECT_EQ(test::FolderContents(outputs), before);
        // What another program put at the path is left as it put it.
        if (fs::exists(path)) {
            EXPECT_EQ(test::ReadFile(path), test::ReadFile(away));
            // Clears the copy so that the path is empty again: the rename after the loop then
            // brings back the original file and not this one.
            fs::remove(path);
        }
    }
    EXPECT_FALSE(fs::exists(path));
    // The file it has open, back at its path, is the document again.
    fs::rename(away, path);
    const size_t boxesBefore = boxes.Count();
    // The same file is at its path again and saving works without a box, so the refusals left no
    // lasting mark on the open document.
    EXPECT_TRUE(doc.OnSaveDocument(path));
    EXPECT_EQ(boxes.Count(), boxesBefore);
}

// Stages a page for the upload and maps nothing.
class EmptyMapGenerator : public CountingGenerator {
public:
    using CountingGenerator::CountingGenerator;
    // Reports success with a page staged but the map untouched. The publish then has a file to
    // clean up and none to send, which is the case under test.
    bool BuildUploadMap(std::string& tempFile, const std::string&, UploadMap&, bool, bool) override {
        tempFile = ProgramFolder() + "/Publish/staged.htm";
        test::WriteFile(tempFile, "staged");
        return true;
    }
};

TEST_F(ViewPublishTest, AGeneratorThatMapsNothingUploadsNothing) {
    const std::string log = work.File("ftp.log");
    ASSERT_TRUE(test::StartFtpServer(ftp, ftpRoot.Path(), "robot", "secret-word", "", log));
    // The start-up probe's connection is the only one.
    ASSERT_TRUE(CMessageLoop::Current().RunUntil([&] { return fs::exists(log) && !test::ReadFile(log).empty(); }, 20000));
    // Read after the wait above, so the entry of the start-up probe is already in it, and any
    // later difference comes from the publish.
    const std::string before = test::ReadFile(log);
    doc.SetFtpPort(static_cast<uint16_t>(ftp.Port()));
    // Replaces the real generator, which is destroyed here. Pointers taken from GetGenerator for
    // this output before this line must not be used afterwards.
    view.generators[EOutputKind::HtmIndex] =
        std::make_unique<EmptyMapGenerator>(doc.GetDatabase(), EOutputKind::HtmIndex, view.generated);
    view.category = 2, view.indexTab = 0;
    dialogs.publish = Answer(1, "", "/siteindex.htm", nullptr);
    commands.OnPublishApplet();
    // The staged page is removed even though no upload took place, so the cleaning up does not
    // depend on there being files to send.
    EXPECT_FALSE(fs::exists(program.File("Publish/staged.htm")));
    // The condition is false each time, so this simply runs the message loop for 300 milliseconds.
    // A connection opened late would then have reached the server's log before it is compared.
    CMessageLoop::Current().RunUntil([] { return false; }, 300);
    EXPECT_EQ(test::ReadFile(log), before) << "no connection was opened";
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(ViewPublishTest, TemplateRefreshRegeneratesOnceFromTheTemplate) {
    view.category = 4;
    // A program that starts, does nothing and ends, so the template stays as it is. The page must
    // be made again because of the edited mark, not because the template differs.
    view.editor = "/bin/true";
    std::string page;
    view.GetGenerator(EOutputKind::WhatNew)->GetDefaultFileName(page);
    // Seconds and nanoseconds together, so two writes within one second still differ where the
    // file system keeps the finer part.
    auto mtime = [&] {
        struct stat st {};
        stat(page.c_str(), &st);
        return std::pair{st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
    };
    std::string result;
    view.GetGenerator(EOutputKind::WhatNew)->Generate(result, "", false);
    const auto before = mtime();
    commands.OnEditTemplate();
    // Time stamps of the file system may be coarse.
    CMessageLoop::Current().RunUntil([] { return false; }, 20);
    // Waits until the clock has passed the next whole second after the first write. A page stamped
    // 100.9 is followed by a wait until 101.0, so the new stamp differs even where whole seconds
    // are stored.
    while (std::chrono::system_clock::now().time_since_epoch() < std::chrono::seconds(before.first + 1))
        CMessageLoop::Current().RunUntil([] { return false; }, 50);
    commands.OnRefreshBrowser();
    const auto afterFirst = mtime();
    EXPECT_NE(afterFirst, before);
    commands.OnRefreshBrowser();
    // Equal time stamps show that the file was not written again, which the list of events alone
    // could not tell: it holds a "refresh" for both calls.
    EXPECT_EQ(mtime(), afterFirst) << "the second Refresh only reloads";
    EXPECT_EQ(view.events, (std::vector<std::string>{"refresh", "refresh"}));
}

TEST_F(ViewPublishTest, AnUpdateDropsTheIndexModelAndTheNextEditBuildsANewOne) {
    HintForwarder forwarder(commands);
    // Connects the end of a scan to the commands: the document sends its hints to its views, and
    // without this the model would stay after the update.
    doc.AddView(&forwarder);
    dialogs.answer = IDCANCEL;
    // Cancelled, and the model is kept all the same, so the second opening builds none. That
    // leaves a model in place for the update to drop.
    commands.OnEditIndex();
    commands.OnEditIndex();
    EXPECT_EQ(dialogs.modelsBuilt, 1);
    ASSERT_TRUE(doc.OnUpdateDatabase());
    // The update goes on after OnUpdateDatabase has returned. The document has no scan object once
    // it is finished, and the message loop must run for it to get there.
    ASSERT_TRUE(CMessageLoop::Current().RunUntil([&] { return doc.GetScan() == nullptr; }, 180000));
    EXPECT_EQ(commands.GetIndexModel(), nullptr) << "hint 114 dropped the model";
    commands.OnEditIndex();
    EXPECT_EQ(dialogs.modelsBuilt, 2);
    // The forwarder is about to go out of scope while the document lives on in the fixture.
    doc.RemoveView(&forwarder);
}

// The home page gains a phrase before the other two at the second scan (a server started again
// on the same port), so the rescan gives "alpha" the id "beta" had.
constexpr const char* kFirstSite = R"({"/": {"body": "<meta name='keywords' content='alpha, beta'>"}})";
// Phrases get their ids in the order they are met. If alpha and beta had n and n+1 after the first
// scan, aardvark now takes n, and alpha moves to n+1.
constexpr const char* kSecondSite = R"({"/": {"body": "<meta name='keywords' content='aardvark, alpha, beta'>"}})";

class ViewRescanTest : public ViewPublishTest {
protected:
    // Replaces the base class's SetUp, so the site is scanned once, with these keywords. TearDown
    // is inherited and still restores the global options.
    void SetUp() override { StartSite(kFirstSite); }
    void ChangeSite() {
        // Read before the server is stopped, and used again for the new one, because the address
        // stored in the document contains the port.
        const int port = http.Port();
        http.Stop();
        test::HttpServerOptions options;
        options.scriptJson = kSecondSite;
        options.port = port;
        ASSERT_TRUE(test::StartHttpServer(http, options, work));
    }
    // Read from the table itself and not from the editor's model, so it shows what was really
    // stored. A phrase that does not occur is missing from the map, and at() then fails the test.
    std::map<std::string, int32_t> PhraseIds() {
        std::map<std::string, int32_t> ids;
        auto set = doc.GetDatabase()->Select("SELECT ZOL_Phrase, ZOL_Id FROM ZOL_KEYPHRASE_203");
        for (; !set->IsEOF(); set->MoveNext()) {
            std::string phrase;
            int32_t id = 0;
            set->GetString(1, phrase);
            set->GetInt(2, id);
            ids[phrase] = id;
        }
        return ids;
    }
};

// An editor that kept its old model would rename by an id which now belongs to another phrase. The
// test moves the ids with a rescan, renames through the sheet, and then checks by id and by text
// which row was changed.
TEST_F(ViewRescanTest, ARenameAfterAnUpdateHitsThePhraseTheUserPicked) {
    HintForwarder forwarder(commands);
    doc.AddView(&forwarder);
    dialogs.realModel = true;
    dialogs.answer = IDCANCEL;
    // Opened once before the update, so there is an old model that could wrongly be used again.
    commands.OnEditIndex();
    const auto before = PhraseIds();
    ASSERT_TRUE(before.count("alpha") && before.count("beta"));
    ChangeSite();

    ASSERT_TRUE(doc.OnUpdateDatabase());
    ASSERT_TRUE(CMessageLoop::Current().RunUntil([&] { return doc.GetScan() == nullptr; }, 180000));
    const auto after = PhraseIds();
    // Makes sure that the ids did move. If they had stayed, a stale model would hit the right
    // phrase too, and the rest of the test would prove nothing.
    ASSERT_EQ(after.at("alpha"), before.at("beta")) << "the fixture moves the ids";

    // The editor renames the keyword shown as "alpha".
    dialogs.sheet = [](IIndexModel& model) {
        CIndexUrlInfo& info = dynamic_cast<CIndexUrlInfo&>(model);
        for (auto& [id, keyword] : info.Keywords())
            if (keyword->GetText() == "alpha") {
                // The rename is asked for with the keyword object found by its text, so the id
                // comes from the model. The result of -1 goes with a rename that went through, as
                // the rows read below confirm.
                EXPECT_EQ(info.RenameKeyword(*keyword, "gamma"), -1);
            }
        // Cancel, and yet the new name is found in the database afterwards: the rename is written
        // when it is made and does not wait for the OK.
        return IDCANCEL;
    };
    commands.OnEditIndex();
    EXPECT_EQ(dialogs.modelsBuilt, 2);
    const auto renamed = PhraseIds();
    EXPECT_EQ(renamed.count("alpha"), 0u);
    EXPECT_EQ(renamed.count("beta"), 1u) << "the other phrases are untouched";
    EXPECT_EQ(renamed.count("aardvark"), 1u);
    // The new name sits on the id that alpha had after the rescan, so the row was changed in place
    // and not removed and added again.
    EXPECT_EQ(renamed.at("gamma"), after.at("alpha"));
    doc.RemoveView(&forwarder);
}

// An Update that ends while the index editor is open: the editor is told to close and its model
// lasts until it has, so nothing it holds is freed under it; the user is told why it closed, and
// the next opening builds a model on the new ids.
TEST_F(ViewRescanTest, AnUpdateEndingUnderTheIndexEditorClosesIt) {
    HintForwarder forwarder(commands);
    doc.AddView(&forwarder);
    dialogs.realModel = true;
    // Changed before the editor opens, but not yet scanned: the sheet still shows the two old
    // keywords, and the scan started inside it finds three.
    ChangeSite();
    std::vector<std::string> shown;
    // Acts while the sheet is open: it starts the update and runs the message loop until the scan
    // is over, so the hint that would drop the model arrives in the middle of OnEditIndex.
    dialogs.sheet = [&](IIndexModel& model) {
        CIndexUrlInfo& info = dynamic_cast<CIndexUrlInfo&>(model);
        for (const auto& [id, keyword] : info.Keywords()) shown.push_back(keyword->GetText());
        EXPECT_TRUE(doc.OnUpdateDatabase());
        EXPECT_TRUE(CMessageLoop::Current().RunUntil([&] { return doc.GetScan() == nullptr; }, 180000));
        EXPECT_EQ(dialogs.opened.back(), "end index");
        // Still the sheet's to read until it returns.
        EXPECT_EQ(info.Keywords().size(), shown.size());
        // Leaves a change and answers OK, which would normally regenerate outputs. The command
        // must ignore both here, since the mask belongs to the data from before the scan.
        info.SetChangeMask(IIndexModel::kDataChanged);
        return IDOK;
    };
    view.generated.clear();
    const size_t boxesBefore = boxes.Count();
    commands.OnEditIndex();
    // One opening and one request to close, in that order, and no second opening by the command
    // itself.
    EXPECT_EQ(dialogs.opened, (std::vector<std::string>{"index", "end index"}));
    ASSERT_EQ(boxes.Count(), boxesBefore + 1);
    EXPECT_EQ(boxes.Texts().back(), kIndexEditorClosedByScan);
    // By now the sheet has returned and the model is gone, so the next opening can't find the old
    // one.
    EXPECT_EQ(commands.GetIndexModel(), nullptr);
    EXPECT_TRUE(view.generated.empty()) << "the scan's end wrote the outputs";
    // The keywords come in the order of the model's container and not by their text, so they are
    // sorted before the comparison.
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<std::string>{"alpha", "beta"}));

    // The next opening shows the new scan's keywords.
    dialogs.sheet = [&](IIndexModel& model) {
        shown.clear();
        for (const auto& [id, keyword] : dynamic_cast<CIndexUrlInfo&>(model).Keywords())
            shown.push_back(keyword->GetText());
        return IDCANCEL;
    };
    commands.OnEditIndex();
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<std::string>{"aardvark", "alpha", "beta"}));
    // One model for the editor that was closed and one for this opening. The list above shows that
    // the second was read after the scan, as it contains aardvark.
    EXPECT_EQ(dialogs.modelsBuilt, 2);
    doc.RemoveView(&forwarder);
}

}  // namespace
}  // namespace pernoly
