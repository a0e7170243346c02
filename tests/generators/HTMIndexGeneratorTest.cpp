#include "generators/HTMIndexGenerator.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

#include "platform/RunState.h"
#include "platform/SafeFile.h"
#include "tests/Database/DatabaseTestSupport.h"
#include "tests/generators/GeneratorSite.h"

namespace pernoly {
namespace {

namespace fs = std::filesystem;

std::set<std::string> Anchors(const std::string& html) {
    std::set<std::string> names;
    std::regex re("<a name=\"([^\"]+)\">");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), re); it != std::sregex_iterator(); ++it)
        names.insert((*it)[1]);
    return names;
}

using test::IndexBarTargets;

class HTMIndexTest : public test::GeneratorSiteTest {
protected:
    // One page per phrase, each carrying only its phrase.
    void AddPhrases(const std::vector<std::string>& phrases) { ASSERT_TRUE(test::AddPagePerPhrase(Db(), phrases)); }
    std::string Page(const std::string& name) { return ReadFile(DataFolder() + name); }
    bool Has(const std::string& page, const std::string& phrase) {
        return page.find("<p><strong>" + phrase + "<br></strong>") != std::string::npos;
    }
};

TEST_F(HTMIndexTest, EntriesLandOnTheirLetterPagesWithEveryBarTargetPresent) {
    // Alphabetical order puts punctuation and digits first, école among the e's and Über among
    // the u's, other scripts after the Latin letters.
    AddPhrases({"1st", "apple", "avocado", "banana", "_x", "{x", "\xC3\xA9" "cole", "egg", "zoo", "\xC3\x9C" "ber",
                "\xE6\x97\xA5\xE6\x9C\xAC"});
    CHTMIndexGenerator gen(&Db());
    gen.SetSiteName("site");
    std::string result;
    gen.Generate(result, "", true);
    EXPECT_EQ(result, DataFolder() + "site_Index.htm");
    EXPECT_TRUE(Ok(gen));
    std::vector<std::string> files = gen.GetGeneratedFiles();
    std::set<std::string> unique(files.begin(), files.end());
    EXPECT_EQ(unique.size(), files.size()) << "a page was created twice";
    const std::vector<std::string> letters = {"B", "E", "U", "Z"};
    std::set<std::string> want = {DataFolder() + "site_Index.htm"};
    for (const std::string& l : letters) want.insert(DataFolder() + "site_" + l + ".htm");
    EXPECT_EQ(unique, want);

    std::string main = Page("site_Index.htm"), b = Page("site_B.htm"), e = Page("site_E.htm"),
                u = Page("site_U.htm"), z = Page("site_Z.htm");
    for (const char* p : {"1st", "_x", "{x", "apple", "avocado"}) EXPECT_TRUE(Has(main, p)) << p;
    EXPECT_LT(main.find("{x"), main.find("1st"));
    EXPECT_TRUE(Has(b, "banana"));
    EXPECT_TRUE(Has(e, "egg"));
    EXPECT_TRUE(Has(e, "\xC3\xA9" "cole"));
    EXPECT_LT(e.find("\xC3\xA9" "cole"), e.find("egg")) << "alphabetical within a letter";
    EXPECT_TRUE(Has(u, "\xC3\x9C" "ber"));
    // Initials that are no Latin letter go where the current letter's entries go: the
    // Japanese phrase after zoo.
    for (const char* p : {"zoo", "\xE6\x97\xA5\xE6\x9C\xAC"}) EXPECT_TRUE(Has(z, p)) << p;
    for (const std::string* page : {&main, &b, &e, &u, &z}) {
        EXPECT_EQ(IndexBarTargets(*page),
                  (std::vector<std::string>{"site_Index.htm", "site_B.htm", "site_E.htm", "site_U.htm",
                                            "site_Z.htm"}));
        EXPECT_EQ(page->find("\"ALT"), std::string::npos) << "bar attributes run together";
        EXPECT_EQ(page->find("<Pernoly>"), std::string::npos);
    }
}

// A document stored before phrases were folded: ÉLÈVE and élève are two rows, one entry.
TEST_F(HTMIndexTest, RowsOfAnOlderDocumentThatDifferByCaseAreOneEntry) {
    for (int id : {1, 2, 3})
        ASSERT_TRUE(AddKeywordPage(Db(), {.id = id, .url = "http://x/" + std::to_string(id), .userTitle = "t"}));
    ASSERT_TRUE(AddPhrase(Db(), 10, "\xC3\x89L\xC3\x88VE"));
    ASSERT_TRUE(AddPhrase(Db(), 11, "\xC3\xA9l\xC3\xA8ve"));
    ASSERT_TRUE(AddLink(Db(), 1, 10, 1, 0));
    ASSERT_TRUE(AddLink(Db(), 2, 10, 1, 0));
    for (int page : {2, 3}) ASSERT_TRUE(AddLink(Db(), page, 11, 1, 0));
    CHTMIndexGenerator gen(&Db());
    gen.SetSiteName("site");
    std::string result;
    gen.Generate(result, "", true);
    ASSERT_TRUE(Ok(gen));
    const std::string e = Page("site_Index.htm");
    // A tie in pages keeps the first row's spelling; page 2 carried both rows and is listed once.
    EXPECT_TRUE(Has(e, "\xC3\x89L\xC3\x88VE")) << e;
    EXPECT_FALSE(Has(e, "\xC3\xA9l\xC3\xA8ve"));
    for (const char* url : {"http://x/1", "http://x/2", "http://x/3"}) {
        const std::string link = std::string("<a href=\"") + url + "\">";
        EXPECT_EQ(e.find(link), e.rfind(link)) << url;
        EXPECT_NE(e.find(link), std::string::npos) << url;
    }
}

TEST_F(HTMIndexTest, OnePageGivesEveryBarFragmentItsAnchor) {
    AddPhrases({"1st", "apple", "avocado", "banana", "_x", "{x", "\xC3\xA9" "cole"});
    ASSERT_TRUE(test::SetParameterText(Db(), "IndexAppletOptions", "OnePageOnly", "1"));
    CHTMIndexGenerator gen(&Db());
    gen.SetSiteName("site");
    std::string result;
    gen.Generate(result, "", true);
    ASSERT_EQ(gen.GetGeneratedFiles(), std::vector<std::string>{DataFolder() + "site_Index.htm"});
    std::string page = Page("site_Index.htm");
    EXPECT_EQ(IndexBarTargets(page), (std::vector<std::string>{"#A", "#B", "#E"}));
    EXPECT_EQ(Anchors(page), (std::set<std::string>{"A", "B", "E"}));
    // A gets its anchor alone, B a heading.
    EXPECT_NE(page.find("<a name=\"A\"></a>\r\n<p><strong>apple"), std::string::npos);
    EXPECT_EQ(page.find("ALT=\"A\" BORDER"), std::string::npos);
    EXPECT_NE(page.find("<p><a name=\"B\"></a><img SRC=\"b.gif\" ALT=\"B\" BORDER=\"0\"\r\nWIDTH=\"19\""),
              std::string::npos);
    size_t apple = page.find("apple"), b = page.find("name=\"B\""), banana = page.find("<strong>banana");
    EXPECT_LT(apple, b);
    EXPECT_LT(b, banana);
}

TEST_F(HTMIndexTest, HostileTextsAreEscaped) {
    ASSERT_TRUE(AddKeywordPage(Db(), {.id = 1, .url = "http://x/?a=1&b=2", .userTitle = "<script>x</script>"}));
    ASSERT_TRUE(AddPhrase(Db(), 1, "say \"hi\""));
    ASSERT_TRUE(AddLink(Db(), 1, 1, 1, 0));
    CHTMIndexGenerator gen(&Db());
    gen.SetSiteName("my site#1");
    std::string result;
    gen.Generate(result, "", true);
    std::string page = ReadFile(result);
    EXPECT_NE(page.find("<strong>say &quot;hi&quot;<br>"), std::string::npos);
    EXPECT_NE(page.find("<a href=\"http://x/?a=1&amp;b=2\">&lt;script&gt;x&lt;/script&gt;</a>"), std::string::npos);
    EXPECT_EQ(page.find("<script>"), std::string::npos);
    EXPECT_EQ(IndexBarTargets(page), std::vector<std::string>{"my%20site%231_Index.htm"});
}

TEST_F(HTMIndexTest, AnUntitledPageShowsItsUrl) {
    ASSERT_TRUE(AddKeywordPage(Db(), {.id = 1, .url = "http://x/u?a=1&b=2", .userTitle = ""}));
    ASSERT_TRUE(AddKeywordPage(Db(), {.id = 2, .url = "http://x/t", .userTitle = "T"}));
    ASSERT_TRUE(AddKeywordPage(Db(), {.id = 3, .url = "http://x/null"}));
    ASSERT_TRUE(AddPhrase(Db(), 1, "apple"));
    for (int page : {1, 2, 3}) ASSERT_TRUE(AddLink(Db(), page, 1, 1, 0));
    CHTMIndexGenerator gen(&Db());
    gen.SetSiteName("site");
    std::string result;
    gen.Generate(result, "", true);
    const std::string page = ReadFile(result);
    EXPECT_NE(page.find("<a href=\"http://x/u?a=1&amp;b=2\">http://x/u?a=1&amp;b=2</a><br>"), std::string::npos)
        << page;
    EXPECT_NE(page.find("<a href=\"http://x/null\">http://x/null</a><br>"), std::string::npos) << page;
    EXPECT_NE(page.find("<a href=\"http://x/t\">T</a><br>"), std::string::npos) << page;
    EXPECT_EQ(page.find("\"></a><br>"), std::string::npos) << page;
}

TEST_F(HTMIndexTest, PublishNamesTheMainPageLikeTheDestination) {
    AddPhrases({"apple", "banana"});
    CHTMIndexGenerator gen(&Db());
    gen.SetSiteName("site");
    test::TempDir dest;
    // The pages the view shows stay as they are: the publish stages its own.
    std::string shown;
    gen.Generate(shown, "", true);
    const auto data = test::FolderContents(DataFolder());
    ASSERT_EQ(data.count("site_Index.htm"), 1u);
    test::StagingRoot staging;
    ASSERT_TRUE(gen.Publish("", dest.File("kw.htm")));
    std::string kw = ReadFile(dest.File("kw.htm"));
    EXPECT_EQ(IndexBarTargets(kw), (std::vector<std::string>{"kw.htm", "kw_B.htm"}));
    EXPECT_TRUE(Has(ReadFile(dest.File("kw_B.htm")), "banana"));
    for (const std::string& support : gen.GetSupportFiles()) EXPECT_TRUE(fs::exists(dest.File(support))) << support;
    EXPECT_EQ(gen.GetSupportFiles().size(), 29u);
    EXPECT_EQ(test::FolderContents(DataFolder()), data);
    EXPECT_EQ(staging.Leftovers(), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(ProgramFolder() + "/Publish"));

    // A top page named as one of its images would be replaced by it: nothing is published.
    test::TempDir other;
    EXPECT_FALSE(gen.Publish("", other.File("num.gif")));
    EXPECT_EQ(gen.GetLastRefusal(),
              "it would write " + other.File("num.gif") + " twice, as two of its files");
    EXPECT_TRUE(fs::is_empty(other.Path()));
    EXPECT_EQ(staging.Leftovers(), std::vector<std::string>{other.Path()});
}

TEST(HTMIndexNames, MakeLetterPageName) {
    const std::string data = "/p/Data/site/site_Index.htm";
    struct Case {
        const char* page;
        char letter;
        const char* out;
    } cases[] = {
        // Only the Data folder's default page keeps the site's name alone.
        {"/p/Data/site/site_Index.htm", 'B', "/p/Data/site/site_B.htm"},
        {"/out/site_Index.htm", 'B', "/out/site_Index_B.htm"},
        {"/out/kw.htm", 'B', "/out/kw_B.htm"},
        // A top page named like a letter page is not its own letter page.
        {"/out/127_0_0_1_C.htm", 'C', "/out/127_0_0_1_C_C.htm"},
        {"/out/kw.html", 'A', "/out/kw.html_A.htm"},
        {"/out.d/plain", 'Z', "/out.d/plain_Z.htm"},
        {"kw.htm", 'Q', "kw_Q.htm"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CHTMIndexGenerator::MakeLetterPageName(c.page, data, c.letter), c.out);
}

// Two sites of one host name published into one folder, and a top page named like one of
// their letter pages: each top page's bar leads only to its own pages, and each page holds its
// own site's entries.
TEST_F(HTMIndexTest, IndexesPublishedIntoOneFolderShareNoPage) {
    AddPhrases({"apple", "banana", "cherry"});
    const std::string programFolder = RunState().programFolder;
    test::SiteDatabase other{Engine::SQLite};
    RunState().programFolder = programFolder;  // which a site of its own takes
    ASSERT_TRUE(other.Open());
    ASSERT_TRUE(test::AddPagePerPhrase(other.Db(), {"avocado", "blueberry", "date"}));
    test::TempDir otherData, out;
    CHTMIndexGenerator a(&Db()), b(&other.Db());
    a.SetSiteName("127_0_0_1");
    b.SetDataFolder(otherData.Path());
    b.SetSiteName("127_0_0_1");
    test::StagingRoot staging;
    ASSERT_TRUE(a.Publish("", out.File("siteA.htm"))) << a.GetLastReason();
    ASSERT_TRUE(b.Publish("", out.File("siteB.htm"))) << b.GetLastReason();
    ASSERT_TRUE(a.Publish("", out.File("127_0_0_1_C.htm"))) << a.GetLastReason();
    const std::vector<std::string> phrasesA = {"apple", "banana", "cherry"},
                                   phrasesB = {"avocado", "blueberry", "date"};
    const struct {
        const char* top;
        std::vector<std::string> bar;
        const std::vector<std::string>& own;
        const std::vector<std::string>& others;
    } cases[] = {
        {"siteA.htm", {"siteA.htm", "siteA_B.htm", "siteA_C.htm"}, phrasesA, phrasesB},
        {"siteB.htm", {"siteB.htm", "siteB_B.htm", "siteB_D.htm"}, phrasesB, phrasesA},
        {"127_0_0_1_C.htm",
         {"127_0_0_1_C.htm", "127_0_0_1_C_B.htm", "127_0_0_1_C_C.htm"},
         phrasesA,
         phrasesB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.top);
        EXPECT_EQ(IndexBarTargets(ReadFile(out.File(c.top))), c.bar);
        std::string all;
        for (const std::string& page : c.bar) {
            const std::string text = ReadFile(out.File(page));
            EXPECT_EQ(IndexBarTargets(text), c.bar) << page;
            for (const std::string& phrase : c.others)
                EXPECT_FALSE(Has(text, phrase)) << page << " " << phrase;
            all += text;
        }
        for (const std::string& phrase : c.own) EXPECT_TRUE(Has(all, phrase)) << phrase;
    }
    EXPECT_TRUE(Has(ReadFile(out.File("127_0_0_1_C.htm")), "apple")) << "the top page was overwritten";
}

// A letter whose last entry went leaves no page behind, in a later run too (a new generator),
// in the Data folder and on a publish target; a file that no generation wrote stays.
TEST_F(HTMIndexTest, ALetterThatLostItsLastEntryLeavesNoPage) {
    AddPhrases({"apple", "banana", "cherry"});
    test::TempDir dest;
    test::StagingRoot staging;
    {
        CHTMIndexGenerator gen(&Db());
        gen.SetSiteName("site");
        std::string result;
        gen.Generate(result, "", true);
        ASSERT_TRUE(gen.Publish("", dest.File("kw.htm"))) << gen.GetLastReason();
    }
    ASSERT_TRUE(fs::exists(DataFolder() + "site_C.htm"));
    ASSERT_TRUE(fs::exists(dest.File("kw_C.htm")));
    // Names a generation would give, but no generation wrote.
    test::WriteFile(DataFolder() + "site_Q.htm", "mine");
    test::WriteFile(dest.File("kw_Q.htm"), "mine");
    test::WriteFile(dest.File("copy.htm"), ReadFile(dest.File("kw.htm")));
    test::WriteFile(dest.File("copy_C.htm"), "mine");
    ASSERT_TRUE(Db().Execute("DELETE FROM ZOL_URL_KEYPHRASE_RAW_203 WHERE ZOL_KeyId = 3"));

    CHTMIndexGenerator gen(&Db());
    gen.SetSiteName("site");
    std::string result;
    gen.Generate(result, "", true);
    ASSERT_TRUE(Ok(gen));
    ASSERT_TRUE(gen.Publish("", dest.File("kw.htm"))) << gen.GetLastReason();
    // The copy's record names kw.htm's pages, none of its own.
    ASSERT_TRUE(gen.Publish("", dest.File("copy.htm"))) << gen.GetLastReason();
    EXPECT_FALSE(fs::exists(DataFolder() + "site_C.htm"));
    EXPECT_FALSE(fs::exists(dest.File("kw_C.htm")));
    EXPECT_TRUE(fs::exists(DataFolder() + "site_B.htm"));
    EXPECT_TRUE(fs::exists(dest.File("kw_B.htm")));
    for (const std::string& mine :
         {DataFolder() + "site_Q.htm", dest.File("kw_Q.htm"), dest.File("copy_C.htm")})
        EXPECT_EQ(ReadFile(mine), "mine") << mine;
    EXPECT_EQ(IndexBarTargets(ReadFile(dest.File("kw.htm"))),
              (std::vector<std::string>{"kw.htm", "kw_B.htm"}));

    // One page only: the letter pages go as well.
    ASSERT_TRUE(test::SetParameterText(Db(), "IndexAppletOptions", "OnePageOnly", "1"));
    gen.Generate(result, "", false);
    EXPECT_FALSE(fs::exists(DataFolder() + "site_B.htm"));
}

// As a scan's run makes its outputs: each output's files wait in a hold of its own, which the
// run's hold takes once the output is made. A run that fails commits none of them, and keeps
// the letter page its old top page links to; the next run that succeeds removes it with the
// new pages in place.
TEST_F(HTMIndexTest, UnderARunsHoldAStaleLetterPageGoesOnlyWithTheNewPages) {
    AddPhrases({"apple", "banana", "cherry"});
    const std::shared_ptr<const CFolderHandle> folder =
        CAppletFiles::OpenOutputFolder(ProgramFolder() + "/Data", "site");
    auto generate = [&](bool runSucceeds) {
        CHTMIndexGenerator gen(&Db());
        gen.SetSiteName("site", folder);
        CCommitHold output(folder), run(folder);
        {
            CCommitHold::CScope held(&output);
            std::string result;
            gen.Generate(result, "", false);
        }
        ASSERT_TRUE(Ok(gen)) << gen.GetLastReason();
        run.Adopt(output);
        if (runSucceeds) {
            ASSERT_TRUE(run.Commit());
        }
    };
    generate(true);
    const std::string top = Page("site_Index.htm");
    ASSERT_EQ(IndexBarTargets(top), (std::vector<std::string>{"site_Index.htm", "site_B.htm", "site_C.htm"}));
    const std::string letterC = Page("site_C.htm");
    ASSERT_TRUE(Db().Execute("DELETE FROM ZOL_URL_KEYPHRASE_RAW_203 WHERE ZOL_KeyId = 3"));

    generate(false);
    EXPECT_EQ(Page("site_Index.htm"), top);
    EXPECT_EQ(Page("site_C.htm"), letterC) << "the failed run took the page its old top page links to";

    generate(true);
    EXPECT_EQ(IndexBarTargets(Page("site_Index.htm")),
              (std::vector<std::string>{"site_Index.htm", "site_B.htm"}));
    EXPECT_FALSE(fs::exists(DataFolder() + "site_C.htm"));
    EXPECT_TRUE(fs::exists(DataFolder() + "site_B.htm"));
}

// A publish removes the recorded pages it no longer writes through the target's folder, and
// only those it could have written over: a link, a named pipe, a file the target's check
// refuses or the top page of another output that took a recorded name stays as it is.
TEST_F(HTMIndexTest, APublishRemovesOnlyTheRecordedPagesItCouldHaveWrittenOver) {
    AddPhrases({"apple", "banana", "cherry", "date", "elder", "fig", "grape"});
    test::TempDir dest, outside;
    test::StagingRoot staging;
    CHTMIndexGenerator gen(&Db());
    gen.SetSiteName("site");
    ASSERT_TRUE(gen.Publish("", dest.File("kw.htm"))) << gen.GetLastReason();
    for (const char* page : {"kw_B.htm", "kw_C.htm", "kw_D.htm", "kw_E.htm", "kw_F.htm", "kw_G.htm"})
        ASSERT_TRUE(fs::exists(dest.File(page))) << page;
    const std::string victim = outside.File("victim.htm");
    test::WriteFile(victim, "not the publish's");
    ASSERT_TRUE(fs::remove(dest.File("kw_C.htm")));
    fs::create_symlink(victim, dest.File("kw_C.htm"));
    ASSERT_TRUE(fs::remove(dest.File("kw_D.htm")));
    ASSERT_EQ(mkfifo(dest.File("kw_D.htm").c_str(), 0644), 0);
    test::WriteFile(dest.File("kw_E.htm"), "refused");
    const std::string otherTop = "<html><!-- Pernoly side pages: kw_G_A.htm --></html>";
    test::WriteFile(dest.File("kw_G.htm"), otherTop);
    ASSERT_TRUE(Db().Execute("DELETE FROM ZOL_URL_KEYPHRASE_RAW_203 WHERE ZOL_KeyId >= 3"));

    CPublishPlace place = CPublishPlace::Open(dest.File("kw.htm"));
    place.refusal = [](const std::string& name) {
        return name == "kw_E.htm" ? std::string("it is the test's") : std::string();
    };
    ASSERT_TRUE(gen.Publish("", place)) << gen.GetLastReason();
    EXPECT_EQ(IndexBarTargets(ReadFile(dest.File("kw.htm"))), (std::vector<std::string>{"kw.htm", "kw_B.htm"}));
    EXPECT_TRUE(fs::exists(dest.File("kw_B.htm")));
    EXPECT_FALSE(fs::exists(dest.File("kw_F.htm")));
    EXPECT_TRUE(fs::is_symlink(dest.File("kw_C.htm")));
    EXPECT_EQ(ReadFile(victim), "not the publish's");
    EXPECT_TRUE(fs::is_fifo(dest.File("kw_D.htm")));
    EXPECT_EQ(ReadFile(dest.File("kw_E.htm")), "refused");
    EXPECT_EQ(ReadFile(dest.File("kw_G.htm")), otherTop);
}

TEST_F(HTMIndexTest, NoPhraseGivesOneEmptyPage) {
    CHTMIndexGenerator gen(&Db());
    gen.SetSiteName("site");
    std::string result;
    gen.Generate(result, "", true);
    EXPECT_TRUE(Ok(gen));
    std::string page = ReadFile(result);
    EXPECT_TRUE(IndexBarTargets(page).empty());
    EXPECT_EQ(page, test::TemplateHead() + test::TemplateRest());
}

TEST_F(HTMIndexTest, MissingTemplateWritesNothingAndFails) {
    AddPhrases({"apple"});
    fs::remove(ProgramFolder() + "/Templates/html_index_template.htm");
    CHTMIndexGenerator gen(&Db());
    gen.SetSiteName("site");
    std::string result;
    gen.Generate(result, "", true);
    EXPECT_EQ(result, DataFolder() + "site_Index.htm");
    EXPECT_FALSE(Ok(gen));
    EXPECT_FALSE(fs::exists(result));
}

}  // namespace
}  // namespace pernoly
