#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Database/QDB.h"
#include "Database/QDBIdServer.h"
#include "Database/QDBInfoUpdater.h"
#include "platform/MessageBox.h"
#include "tests/Database/DatabaseTestSupport.h"

namespace pernoly {
namespace {

using test::Engine;
using test::ScriptedBoxes;
using test::SiteDatabase;

class IdServerTest : public test::OpenSiteTest {
protected:
    struct Dir {
        std::string name;
        int depth;
        int32_t id, parent;
    };
    std::vector<Dir> Directories() {
        std::vector<Dir> out;
        auto set = Db().Select("SELECT DirName, Depth, DirId, ParentId FROM ZOL_DIRECTORY ORDER BY Depth");
        for (; !set->IsEOF(); set->MoveNext()) {
            Dir d;
            set->GetString(1, d.name);
            set->GetInt(2, d.depth);
            set->GetInt(3, d.id);
            set->GetInt(4, d.parent);
            out.push_back(d);
        }
        return out;
    }
    int32_t DirOf(int32_t urlId) {
        auto set = Db().Select("SELECT ZOL_DirId FROM ZOL_URL_CANONICAL_203 WHERE ZOL_Id = ?", "i", &urlId);
        int32_t dir = -1;
        if (!set->IsEOF()) set->GetInt(1, dir);
        return dir;
    }
};

TEST_P(IdServerTest, NewUrlsGetFolderRowsAndTextIsStoredUnchanged) {
    ScriptedBoxes boxes;
    int32_t page = Db().GetUrlId("http://example.com/a//b/x.html");
    ASSERT_NE(page, 0);
    auto dirs = Directories();
    ASSERT_EQ(dirs.size(), 3u);
    EXPECT_EQ(dirs[0].name, "/");
    EXPECT_EQ(dirs[0].parent, 0);
    EXPECT_EQ(dirs[1].name, "/a/");
    EXPECT_EQ(dirs[1].parent, dirs[0].id);
    EXPECT_EQ(dirs[2].name, "/a/b/");
    EXPECT_EQ(dirs[2].depth, 2);
    EXPECT_EQ(dirs[2].parent, dirs[1].id);
    EXPECT_EQ(DirOf(page), dirs[2].id);
    EXPECT_NE(Db().GetUrlId("http://example.com/a/other.html"), 0);
    EXPECT_EQ(Directories().size(), 3u);
    EXPECT_EQ(DirOf(Db().GetUrlId("mailto:x@example.com")), 0);
    // Longer than a column: no id and no row on either engine.
    EXPECT_EQ(
        Db().GetUrlId("http://example.com/" + std::string(240, 'f') + "/" + std::string(40, 'g') + "/p.html"),
        0);
    EXPECT_EQ(Db().GetKeyId(std::string(256, 'k')), 0);
    // A '|' is no wildcard of '=': stored as it is and found again after the caches are gone.
    std::string bar = "http://example.com/q?a|b";
    int32_t barId = Db().GetUrlId(bar);
    Db().GetBaseServices()->FlushCaches();
    EXPECT_EQ(Db().GetUrlId(bar), barId);
    EXPECT_EQ(Db().CountRows("ZOL_URL_CANONICAL_203", "ZOL_Canonical = 'http://example.com/q?a|b'"), 1);
    int32_t key = Db().GetKeyId("web site");
    Db().GetBaseServices()->FlushCaches();
    EXPECT_EQ(Db().GetKeyId("web site"), key);
    EXPECT_EQ(Db().GetBaseServices()->IdServer()->GetCanonical(page), "");
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_P(IdServerTest, FailedInsertGivesNoIdAndAStoppedServerAnswersAtOnce) {
    int32_t next = Db().GetBaseServices()->Mark(kMarkUrl) + 1;
    ASSERT_TRUE(
        Db().Execute("INSERT INTO ZOL_URL_CANONICAL_203 (ZOL_Id,ZOL_Canonical,ZOL_DirId) VALUES (?,?,0)",
                     "is", &next, "http://taken.example/"));
    {
        // Asked from the thread that owns the boxes: the server logs instead of waiting for a
        // box that thread could never show, and the request fails.
        ScriptedBoxes boxes;
        std::vector<std::string> logged;
        SetLogSink([&](int, const std::string& text) { logged.push_back(text); });
        EXPECT_EQ(Db().GetUrlId("http://new.example/"), 0);
        SetLogSink(nullptr);
        EXPECT_EQ(boxes.Count(), 0u);
        ASSERT_FALSE(logged.empty());
        EXPECT_NE(logged[0].find("SqlState"), std::string::npos);
        Db().GetBaseServices()->ClearAbort();
    }
    {
        // From another thread (a worker) the report is a box, once.
        ScriptedBoxes boxes;
        ++next;
        ASSERT_TRUE(
            Db().Execute("INSERT INTO ZOL_URL_CANONICAL_203 (ZOL_Id,ZOL_Canonical,ZOL_DirId) VALUES (?,?,0)",
                         "is", &next, "http://taken2.example/"));
        int32_t id = -1;
        std::thread worker(
            [&] { id = Db().GetBaseServices()->IdServer()->GetUrlId("http://new2.example/"); });
        worker.join();
        EXPECT_EQ(id, 0);
        EXPECT_EQ(boxes.Count(), 1u);
    }
    EXPECT_NE(Db().GetUrlId("http://new.example/"), 0);
    Db().GetBaseServices()->IdServer()->Stop(true);
    auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(Db().GetUrlId("http://stopped.example/"), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5));
}

TEST_P(IdServerTest, ScanMapsAnswerAtOnceAndTheInfoUpdaterWritesTheNewRows) {
    ScriptedBoxes boxes;
    CQDBIdServer* server = Db().GetBaseServices()->IdServer();
    CQDBInfoUpdater* updater = Db().GetBaseServices()->InfoUpdater();
    int32_t old = Db().GetUrlId("http://example.com/Old.html");
    int32_t oldKey = Db().GetKeyId("sailing club");
    ASSERT_TRUE(server->UseMaps());
    // Rows stored before the maps are found in them; the text compares as the table compares it.
    EXPECT_EQ(Db().GetUrlId("http://example.com/old.html"), old);
    EXPECT_EQ(Db().GetKeyId("Sailing Club"), oldKey);
    int32_t page = Db().GetUrlId("http://example.com/a/b/x.html");
    EXPECT_GT(page, old);
    EXPECT_EQ(server->GetUrlId("HTTP://EXAMPLE.COM/a/b/x.html"), page);
    EXPECT_EQ(Db().GetUrlId("http://example.com/" + std::string(300, 'f')), 0);
    // A page of a new id refers to rows that its own group writes.
    CQDBPageRecord record;
    record.contentType = "text/html";
    record.title = "X";
    record.links = {{"http://example.com/a/y.html", "", 0, "Y"}};
    record.keyPhrases = {{"regatta", true, false}};
    ASSERT_TRUE(updater->Submit(page, record));
    ASSERT_TRUE(updater->Flush());
    EXPECT_EQ(Db().CountRows("ZOL_URL_CANONICAL_203"), 3);
    EXPECT_EQ(Db().CountRows("ZOL_KEYPHRASE_203"), 2);
    EXPECT_EQ(
        Db().CountRows("ZOL_REFERENCE_203", "ZOL_ToUrlId IN (SELECT ZOL_Id FROM ZOL_URL_CANONICAL_203)"), 1);
    EXPECT_EQ(
        Db().CountRows("ZOL_URL_KEYPHRASE_RAW_203", "ZOL_KeyId IN (SELECT ZOL_Id FROM ZOL_KEYPHRASE_203)"),
        1);
    EXPECT_EQ(DirOf(page), Directories().back().id);
    // Written a second time, the page keeps one set of rows.
    ASSERT_TRUE(updater->Submit(page, record));
    ASSERT_TRUE(updater->Flush());
    EXPECT_EQ(Db().CountRows("ZOL_URL_INFO"), 1);
    EXPECT_EQ(Db().CountRows("ZOL_REFERENCE_203"), 1);
    // Once the info updater has ended, a new URL gets its row from the id server at once.
    updater->Stop(true);
    int32_t late = Db().GetUrlId("http://example.com/late.html");
    ASSERT_NE(late, 0);
    EXPECT_EQ(Db().CountRows("ZOL_URL_CANONICAL_203", "ZOL_Canonical = 'http://example.com/late.html'"), 1);
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_P(IdServerTest, PhrasesThatDifferByCaseInAnyScriptShareOneIdAndTheMostUsedSpellingWins) {
    ScriptedBoxes boxes;
    CQDBIdServer* server = Db().GetBaseServices()->IdServer();
    // Outside a scan the table is asked; a document file's engine alone would miss these.
    const int32_t street = Db().GetKeyId("Stra\xC3\x9F" "e");  // Straße
    ASSERT_NE(street, 0);
    EXPECT_EQ(Db().GetKeyId("STRASSE"), street);
    ASSERT_TRUE(server->UseMaps());
    const std::vector<std::vector<std::string>> words = {
        // ÉLÈVE, élève, Élève, élève: élève is the spelling of most occurrences.
        {"\xC3\x89L\xC3\x88VE", "\xC3\xA9l\xC3\xA8ve", "\xC3\x89l\xC3\xA8ve", "\xC3\xA9l\xC3\xA8ve"},
        {"STRASSE", "strasse", "stra\xC3\x9F" "e", "strasse"},
        {"\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x99\xCE\x91", "\xCF\x83\xCE\xBF\xCF\x86\xCE\xB9\xCE\xB1"},  // ΣΟΦΙΑ σοφια
        {"\xD0\x9C\xD0\x9E\xD0\xA1\xD0\x9A\xD0\x92\xD0\x90", "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0",
         "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0"},  // МОСКВА Москва Москва
    };
    std::vector<int32_t> ids;
    for (const auto& spellings : words) {
        ids.push_back(server->GetKeyId(spellings[0]));
        for (size_t i = 1; i < spellings.size(); ++i) EXPECT_EQ(server->GetKeyId(spellings[i]), ids.back()) << spellings[i];
    }
    EXPECT_EQ(ids[1], street);
    const int32_t once = server->GetKeyId("regatta");
    auto spellings = server->TakeMajoritySpellings();
    std::map<int32_t, std::string> shown(spellings.begin(), spellings.end());
    EXPECT_EQ(shown[ids[0]], "\xC3\xA9l\xC3\xA8ve");
    // A row stored before the scan takes the scan's spelling, strasse (2 of 4).
    EXPECT_EQ(shown[ids[1]], "strasse");
    EXPECT_EQ(shown.count(ids[2]), 0u) << "a tie keeps the first spelling, the row's";
    EXPECT_EQ(shown[ids[3]], "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0");
    EXPECT_EQ(shown.count(once), 0u);
    EXPECT_TRUE(server->TakeMajoritySpellings().empty()) << "taken once";
    EXPECT_EQ(boxes.Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Engines, IdServerTest, testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         test::EngineName);

class IdServerConcurrencyTest : public testing::TestWithParam<Engine> {};

TEST_P(IdServerConcurrencyTest, EightThreadsAskingForTheSameUrlsShareOneIdEach) {
    REQUIRE_ENGINE(GetParam());
    for (bool maps : {false, true}) {
        SCOPED_TRACE(maps ? "from the scan maps" : "from the server thread");
        SiteDatabase site(GetParam());
        ASSERT_TRUE(site.Open());
        CQDBIdServer* server = site.Db().GetBaseServices()->IdServer();
        if (maps) {
            ASSERT_TRUE(server->UseMaps());
        }
        constexpr int kUrls = 1000, kThreads = 8;
        std::vector<std::vector<int32_t>> ids(kThreads, std::vector<int32_t>(kUrls));
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < kUrls; ++i) {
                    int n = (i + t * 37) % kUrls;
                    ids[t][n] = server->GetUrlId("http://example.com/d" + std::to_string(n % 10) + "/p" +
                                                 std::to_string(n) + ".html");
                }
            });
        }
        for (auto& th : threads) th.join();
        std::set<int32_t> distinct;
        for (int i = 0; i < kUrls; ++i) {
            for (int t = 1; t < kThreads; ++t) EXPECT_EQ(ids[t][i], ids[0][i]);
            EXPECT_NE(ids[0][i], 0);
            distinct.insert(ids[0][i]);
        }
        EXPECT_EQ(distinct.size(), static_cast<size_t>(kUrls));
        // The maps' rows are written by the info updater.
        site.Db().GetBaseServices()->InfoUpdater()->Stop(true);
        EXPECT_EQ(site.Db().CountRows("ZOL_URL_CANONICAL_203"), kUrls);
        EXPECT_EQ(site.Db().CountRows("ZOL_DIRECTORY"), 11);
    }
}

// Threads asking for spellings of the same words, in the scan's maps: one id per word, and
// every occurrence counted, so the most used spelling wins whatever the threads' order.
TEST_P(IdServerConcurrencyTest, EightThreadsSpellingTheSameWordsShareOneIdAndEveryOccurrenceCounts) {
    REQUIRE_ENGINE(GetParam());
    SiteDatabase site(GetParam());
    ASSERT_TRUE(site.Open());
    CQDBIdServer* server = site.Db().GetBaseServices()->IdServer();
    ASSERT_TRUE(server->UseMaps());
    constexpr int kWords = 200, kThreads = 8;
    // Thread t spells word n as "Ärger<n>" when t is 0 or 1, as "ärger<n>" otherwise.
    std::vector<std::vector<int32_t>> ids(kThreads, std::vector<int32_t>(kWords));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kWords; ++i) {
                const int n = (i + t * 37) % kWords;
                ids[t][n] = server->GetKeyId((t < 2 ? "\xC3\x84rger" : "\xC3\xA4rger") + std::to_string(n));
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int i = 0; i < kWords; ++i) {
        for (int t = 1; t < kThreads; ++t) EXPECT_EQ(ids[t][i], ids[0][i]);
        EXPECT_NE(ids[0][i], 0);
    }
    std::map<int32_t, std::string> shown;
    for (auto& [id, spelling] : server->TakeMajoritySpellings()) shown[id] = spelling;
    site.Db().GetBaseServices()->InfoUpdater()->Stop(true);
    EXPECT_EQ(site.Db().CountRows("ZOL_KEYPHRASE_203"), kWords);
    // A row written as Ärger (met first) is to be respelled ärger; one written as ärger needs
    // nothing.
    std::map<int32_t, std::string> rows;
    for (auto set = site.Db().Select("SELECT ZOL_Id, ZOL_Phrase FROM ZOL_KEYPHRASE_203"); !set->IsEOF(); set->MoveNext()) {
        int32_t id = 0;
        set->GetInt(1, id);
        set->GetString(2, rows[id]);
    }
    for (int i = 0; i < kWords; ++i) {
        const std::string most = "\xC3\xA4rger" + std::to_string(i);
        if (rows[ids[0][i]] == most)
            EXPECT_EQ(shown.count(ids[0][i]), 0u) << most;
        else
            EXPECT_EQ(shown[ids[0][i]], most);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, IdServerConcurrencyTest,
                         testing::Values(Engine::SQLite, Engine::PostgreSQL), test::EngineName);

}  // namespace
}  // namespace pernoly
