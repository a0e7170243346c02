// The desktop shell's pure rules: the address bar's start-URL classification and history, the
// command line, and the page the browser view shows for a category.
#include <gtest/gtest.h>

#include <set>

#include "app/CategoryPages.h"
#include "app/RunMode.h"
#include "app/StartUrl.h"
#include "app/TavrellCmdline.h"
#include "backend/UrlString.h"
#include "platform/StringTable.h"
#include "settings/CategoryOption.h"
#include "settings/Options.h"

namespace pernoly {
namespace {

TEST(StartUrlTest, ClassifiesTypedAddresses) {
    const std::pair<const char*, const char*> cases[] = {
        {"www.x.com", "http://www.x.com"},
        {"  http://x/  ", "http://x/"},
        {"HTTP://x", "HTTP://x"},
        {"https://x", "https://x"},
        {"ftp://x", "ftp://x"},
        {"mailto:a@b", "mailto:a@b"},
        {"localhost:8080/a", "http://localhost:8080/a"},
        {"C:\\a\\b.htm", "file:///C|/a/b.htm"},
        // Holds "file" but is a path, not a file URL.
        {"C:\\myfiles\\a.htm", "file:///C|/myfiles/a.htm"},
        {"file://C:\\a", "file://C|/a"},
        {"FILE:///C:/a", "FILE:///C|/a"},
        {"file:///home/u/a.htm", "file:///home/u/a.htm"},
        {"/home/u/a b.htm", "file:///home/u/a%20b.htm"},
        {"/home/u/\xC3\xA9.htm", "file:///home/u/%C3%A9.htm"},
        {"svn+ssh://h/r", "svn+ssh://h/r"},
        {"", ""},
        {"   ", ""},
    };
    for (const auto& [typed, expected] : cases) EXPECT_EQ(ClassifyStartUrl(typed), expected) << '"' << typed << '"';
}

TEST(StartUrlTest, HistoryKeepsOneEntryPerExactText) {
    CFilterOption filter;
    RecordStartUrl(filter, "http://x/");
    RecordStartUrl(filter, "http://x/");
    EXPECT_EQ(filter.SearchList(), (std::vector<std::string>{"http://x/"}));
    RecordStartUrl(filter, "HTTP://x/");
    EXPECT_EQ(filter.SearchList(), (std::vector<std::string>{"http://x/", "HTTP://x/"}));
    EXPECT_EQ(filter.NewSearchList(), (std::vector<std::string>{"HTTP://x/"}));
}

// A start-URL argument has one reading: every password the masker hides past the URL's own is a
// second URL's, and the argument is refused; one it keeps is one URL, whose password is the one
// the parser sends. What the process list shows afterwards holds no password either way.
TEST(StartUrlTest, TheMaskerAndTheRefusalReadAnArgumentAlike) {
    struct Case {
        std::string argument;
        bool one;
        std::string masked;
    };
    std::vector<Case> cases = {
        {"http://h/open/a http:bob:Pk1@o/", false, "http://h/open/a http:bob:***@o/"},
        {"http://h/open/a\nhttp:bob:Pk1@o/", false, "http://h/open/a\nhttp:bob:***@o/"},
        {"http://h/open/a bob:Pk1@o/", false, "http://h/open/a bob:***@o/"},
        {"http://h/open/a\tbob:Pk1@o:81/x", false, "http://h/open/a\tbob:***@o:81/x"},
        {"http://h/open/http:bob:Pk1@o/", false, "http://h/open/http:bob:***@o/"},
        {"http://h/?next=http://eve:Pk1@o/", false, "http://h/?next=http://eve:***@o/"},
        {"http://bob:Pk1@h/ bob:Pk2@o/", false, "http://bob:***@h/ bob:***@o/"},
        {"http://bob:Pk1@h/x.qdb", true, "http://bob:***@h/x.qdb"},
        {"http://bob:Pk1@Pk2@h/", true, "http://bob:***@h/"},
        // Blanks in a path, and an "@" or URL there without a password, are the URL's own text.
        {"http://h/my site/a.html", true, "http://h/my site/a.html"},
        {"http://h/a b@c/", true, "http://h/a b@c/"},
        {"http://h/c2/?to=http://o/x/", true, "http://h/c2/?to=http://o/x/"},
        // Not a URL of a scheme the scan follows: refused later, by the start check.
        {"bob:Pk1@h/", true, "bob:***@h/"},
    };
    // Each blank a person may paste between two URLs, a Unicode one or DEL, splits them as an
    // ASCII blank does, with or without the second one's scheme, and in a user part is a blank.
    for (const std::string blank : {"\xC2\xA0", "\xC2\x85", "\xE2\x80\xA8", "\xE1\x9A\x80", "\xE2\x80\x80",
                                    "\xE2\x80\x85", "\xE2\x80\x8A", "\xE2\x80\x8B", "\xE2\x80\xAF",
                                    "\xE2\x81\x9F", "\xE3\x80\x80", "\xEF\xBB\xBF", "\xE1\xA0\x8E", "\x7F"}) {
        cases.push_back(
            {"http://h/open/a" + blank + "bob:Pk1@o/", false, "http://h/open/a" + blank + "bob:***@o/"});
        cases.push_back(
            {"http://h/" + blank + "bob:Pk1@o:81/x", false, "http://h/" + blank + "bob:***@o:81/x"});
        cases.push_back({"http://h/open/a" + blank + "http:bob:Pk1@o/", false,
                         "http://h/open/a" + blank + "http:bob:***@o/"});
        cases.push_back({"http://bob" + blank + "x:Pk1@h/", false, "http://bob" + blank + "x:***@h/"});
    }
    // Another letter is no blank.
    cases.push_back(
        {"http://b\xC2\xA9"
         "b:Pk1@h/",
         true,
         "http://b\xC2\xA9"
         "b:***@h/"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        EXPECT_EQ(IsOneUrlArgument(c.argument), c.one);
        EXPECT_EQ(MaskedUrlArgument(c.argument), c.masked);
        std::string shown = c.argument;
        HidePasswordsInArgument(shown.data());
        EXPECT_EQ(shown.find("Pk"), std::string::npos) << shown;
        // The password the parser reads is what the mask hid.
        const CUrlString url(c.argument);
        std::string hidden = c.argument;
        if (c.one && !url.HasError() && !url.GetPassword().empty()) {
            EXPECT_EQ(hidden.replace(hidden.find(url.GetPassword()), url.GetPassword().size(), "***"),
                      c.masked);
        }
    }
    // An argument with a scheme is a URL, whatever it ends in; a path is not.
    for (const auto& [argument, scheme] :
         std::vector<std::pair<const char*, bool>>{{"http://bob:pw@h/x.qdb", true},
                                                   {"file:x.qdb", true},
                                                   {"data/127_0_0_1.qdb", false},
                                                   {"/tmp/a:b/x.qdb", false},
                                                   {"127.0.0.1:80/x.qdb", false}})
        EXPECT_EQ(StartsWithScheme(argument), scheme) << argument;
}

TEST(CmdlineTest, FlagsAndDocuments) {
    struct Case {
        std::vector<std::string> args;
        int scheduled;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {{"-scheduled"}, 1, {}},
        {{"/usr/bin/pernoly", "-scheduled"}, 1, {"/usr/bin/pernoly"}},
        {{"-Scheduled"}, 0, {}},
        {{"/scheduled"}, 0, {"/scheduled"}},
        {{"a.qdb", "-p", "b.qdb"}, 0, {"a.qdb", "b.qdb"}},
        {{}, 0, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words = {"pernoly"};
        words.insert(words.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        for (auto& w : words) argv.push_back(w.data());
        CTavrellCmdline cmdline;
        cmdline.Parse(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(cmdline.scheduled, c.scheduled) << words.size();
        EXPECT_EQ(cmdline.fileNames, c.files);
        EXPECT_TRUE(cmdline.showSplash);
        EXPECT_EQ(IsScheduledCommandLine(static_cast<int>(argv.size()), argv.data()), c.scheduled != 0);
    }
}

class CategoryPageTest : public testing::Test {
protected:
    CCategoryPageChoice Choose(int category, int indexTab = 0, int siteMapTab = 0) {
        return ChooseCategoryPage(
            category, indexTab, siteMapTab, switches,
            [this](EOutputKind kind, std::string& path) {
                if (!withGenerators) return false;
                path = "/d/" + std::string(OutputKindName(kind)) + ".htm";
                return true;
            },
            "/p/Helpers", "site", [this](const std::string& path) { return existing.count(path) != 0; });
    }
    CCategoryOption switches;
    bool withGenerators = true;
    std::set<std::string> existing = {"/p/Helpers/welcome.htm", "/p/Helpers/disabled.htm"};
};

TEST_F(CategoryPageTest, OutputsFollowSwitchesTabsAndGenerators) {
    const std::string disabled = "/p/Helpers/disabled.htm";
    EXPECT_EQ(Choose(0).path, "/p/Helpers/welcome.htm");
    EXPECT_EQ(Choose(2, 0).path, "/d/" + std::string(OutputKindName(EOutputKind::HtmIndex)) + ".htm");
    switches.SetIndexJava(0);
    EXPECT_EQ(Choose(2, 1).path, disabled);
    const CCategoryPageChoice rdf = Choose(3, 0, 2), cgi = Choose(2, 2);
    EXPECT_EQ(rdf.query, "?file=site.rdf");
    EXPECT_EQ(cgi.query, "?data=site_cgi.dat");
    EXPECT_EQ(rdf.path, "/d/" + std::string(OutputKindName(EOutputKind::RdfTree)) + ".htm");
    switches.SetChannel(0);
    EXPECT_EQ(Choose(5).path, disabled);
    withGenerators = false;
    for (int category = 1; category <= 5; ++category) {
        EXPECT_EQ(Choose(category).path, disabled) << category;
        EXPECT_TRUE(Choose(category).writeText.empty());
    }
}

TEST_F(CategoryPageTest, MissingHelperPagesAreWrittenWithTheirText) {
    // An unknown category writes the disabled page only when it is missing.
    EXPECT_TRUE(Choose(9).writeText.empty());
    existing.erase("/p/Helpers/disabled.htm");
    EXPECT_EQ(Choose(9).writeText, StringOf(61512));
    // A missing Welcome page: the scratch page with its own text, never the disabled page.
    existing.erase("/p/Helpers/welcome.htm");
    const CCategoryPageChoice welcome = Choose(0);
    EXPECT_EQ(welcome.path, "/p/Helpers/empty.htm");
    EXPECT_EQ(welcome.writeText, StringOf(61513));
    EXPECT_EQ(HelperPageText("T"), "\n<html><body>\nT\n</body></html>");
    const std::string message = MessagePageText("No help", "http://home.example/");
    EXPECT_NE(message.find("charset=utf-8"), std::string::npos);
    EXPECT_NE(message.find("<a href=\"http://home.example/\">"), std::string::npos);
    EXPECT_EQ(message.rfind("\n<html><head>\n", 0), 0u);
}

// A row added to the output table must not take a place another row holds: each kind once, each
// view place and publish record kind once, and the task's order without gaps.
TEST(OutputKindTableTest, EveryKindAndEveryPlaceBelongsToOneRow) {
    std::set<EOutputKind> kinds;
    std::set<std::pair<int, int>> places;
    std::set<int> publishKinds, taskOrders;
    for (const COutputKindInfo& info : OutputKinds()) {
        EXPECT_TRUE(kinds.insert(info.kind).second) << info.name;
        EXPECT_TRUE(places.insert({info.category, info.tab}).second) << info.name;
        EXPECT_EQ(OutputKindAt(info.category, info.tab, info.tab), &info) << info.name;
        if (info.publishKind >= 0) {
            EXPECT_TRUE(publishKinds.insert(info.publishKind).second) << info.name;
            EXPECT_EQ(OutputKindOfPublishKind(info.publishKind), &info) << info.name;
        }
        EXPECT_EQ(info.taskSwitch != nullptr, info.taskTarget != nullptr) << info.name;
        if (info.taskTarget) {
            EXPECT_TRUE(taskOrders.insert(info.taskOrder).second) << info.name;
        }
        EXPECT_EQ(info.queryKey != nullptr, info.queryFileSuffix != nullptr) << info.name;
        EXPECT_TRUE(info.create) << info.name;
    }
    EXPECT_EQ(publishKinds.size(), 8u);
    EXPECT_EQ(taskOrders.size(), TaskPublishedKinds().size());
    for (size_t i = 0; i < TaskPublishedKinds().size(); ++i)
        EXPECT_EQ(TaskPublishedKinds()[i]->taskOrder, static_cast<int>(i));
}

}  // namespace
}  // namespace pernoly
