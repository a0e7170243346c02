/*
 * Writes page records, key phrases and page rows into an opened site database and reads the tables
 * back, once on SQLite and once on PostgreSQL. Pages go through the updater in two steps: Submit
 * hands a record over under an id that GetUrlId gave before, and Flush waits until its rows can be
 * counted. UseMaps changes where new ids and URL rows come from, so two tests send the same kind
 * of record in both modes, with a tag in the URLs that keeps the passes apart. The key phrase and
 * report tests call the database API directly and insert their page rows by hand. A ScriptedBoxes
 * held by a test lets it check that no message box was raised on the way.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "Database/QDB.h"
#include "Database/QDBInfoUpdater.h"
#include "backend/ScanOptions.h"
#include "platform/MessageBox.h"
#include "platform/StringTable.h"
#include "tests/Database/DatabaseTestSupport.h"

namespace pernoly {
namespace {

using test::Engine;
using test::ScriptedBoxes;
using test::SiteDatabase;

class InfoUpdaterTest : public test::OpenSiteTest {
protected:
    CQDBInfoUpdater& Updater() { return *Db().GetBaseServices()->InfoUpdater(); }
    // Hands the page over and waits for its rows.
    bool Write(int32_t id, const CQDBPageRecord& page) { return Updater().Submit(id, page) && Updater().Flush(); }
    // The page row's columns as texts ("NULL" for NULL).
    std::string Row(int32_t id, const char* columns) {
        // The columns are pasted into the statement, so a caller can ask for expressions such as
        // "MessageId IS NULL" as well as plain names; only the id is bound.
        std::string sql = std::string("SELECT ") + columns + " FROM ZOL_URL_INFO WHERE Id = ?";
        auto set = Db().Select(sql.c_str(), "i", &id);
        if (set->IsEOF()) return "no row";
        std::string out;
        for (int c = 1; c <= set->GetColumnCount(); ++c) {
            std::string v;
            // Columns count from 1. A GetString that returns false is taken as NULL, so a NULL
            // author next to a length of 0 reads "NULL|0".
            out += (c > 1 ? "|" : "") + (set->GetString(c, v) ? v : std::string("NULL"));
        }
        return out;
    }
};

// A record with fixed severity, check time and title, so that a test sets only what it is about.
// The edge values matter: a size of 0 is stored as 0 and -1 as NULL, while an empty author on an
// HTML page becomes the placeholder name.
CQDBPageRecord Page(const std::string& type, const std::string& author, int64_t size) {
    CQDBPageRecord p;
    p.contentType = type;
    p.author = author;
    p.size = size;
    p.severity = 3;
    p.checked = 1700000000;
    p.title = "Title";
    return p;
}

TEST_P(InfoUpdaterTest, PagesAreWrittenAsTheirRecordsSay) {
    ScriptedBoxes boxes;
    int32_t home = Db().GetUrlId("http://h/"), image = Db().GetUrlId("http://h/i.gif");
    CQDBPageRecord page = Page("text/html", "", 0);
    page.links = {
        {"http://h/", "top", 0, "Home"}, {"http://h/b.html", "", 0, "B"}, {"http://h/b.html", "x", 0, ""}};
    // The two-byte character fills bytes 255 and 256, so a plain cut at 255 would split it. The
    // stored phrase has to end one byte earlier, after the 254 k's.
    page.keyPhrases = {{std::string(254, 'k') + "\xC3\xA9" + std::string(44, 'z'), true, false},
                       {"web", false, true}};
    // A string id with an argument gives the stored string with the argument filled in. The
    // picture below sets no string id, and there the argument alone becomes the message.
    page.statusStringId = 3900;
    page.statusArgument = "here";
    // Nothing is known of the picture's author, length or title, and all three must come back as
    // NULL. Unlike the HTML page, it gets no placeholder author.
    CQDBPageRecord picture = Page("image/gif", "", -1);
    picture.title.clear();
    picture.statusArgument = "Moved";
    // Two submitters at once, as two workers would.
    bool ok1 = false, ok2 = false;
    std::thread a([&] { ok1 = Updater().Submit(home, page); });
    std::thread b([&] { ok2 = Updater().Submit(image, picture); });
    a.join();
    b.join();
    // Both threads are joined before the flags are read and before Flush, so both pages are handed
    // over by the time Flush waits. Counting rows without that wait could run ahead of the
    // updater.
    ASSERT_TRUE(ok1 && ok2 && Updater().Flush());
    EXPECT_EQ(Db().CountRows("ZOL_REFERENCE_203"), 2);  // two links to b.html, none to itself
    EXPECT_EQ(Db().CountRows("ZOL_REFERENCE_203", "ZOL_ToUrlId = ZOL_FromUrlId"), 0);
    std::string htmlAuthor = Row(home, "AuthorId");
    // stoi throws on "NULL" and on "no row", so a page without an author id ends the test here.
    int32_t authorId = std::stoi(htmlAuthor);
    auto author = Db().Select("SELECT Name FROM ZOL_AUTHOR WHERE Id = ?", "i", &authorId);
    std::string name;
    ASSERT_FALSE(author->IsEOF());
    author->GetString(1, name);
    EXPECT_EQ(name, "(No Author specified in META tags)");
    // The conditions in the column list have to read as 0 or 1 on both engines for one expected
    // text to serve them.
    EXPECT_EQ(Row(image, "AuthorId,ContentLength,Title,MessageId IS NULL,Good,Bad"), "NULL|NULL|NULL|0|1|0");
    // The check time of the record fills LastVisited; no modification time was set, so
    // LastModified stays NULL.
    EXPECT_EQ(Row(home, "ContentLength,MimeId,LastVisited IS NULL,LastModified IS NULL"), "0|1|0|1");
    auto message = Db().Select("SELECT ZolMessage, zol_message_type FROM ZOL_MESSAGE ORDER BY Id");
    std::vector<std::string> messages;
    for (; !message->IsEOF(); message->MoveNext()) {
        std::string m;
        message->GetString(1, m);
        messages.push_back(m);
    }
    // Compared as a set, because either submitter may come first and the order of the message ids
    // is therefore open.
    EXPECT_EQ(std::set<std::string>(messages.begin(), messages.end()),
              (std::set<std::string>{"The site database here does not exist.", "Moved"}));
    // 300 bytes of phrase: the first 255 bytes that end on a character boundary, with their id.
    std::string cut = std::string(254, 'k');
    EXPECT_EQ(Db().CountRows("ZOL_KEYPHRASE_203"), 2);
    EXPECT_NE(Db().FindKeyPhrase(cut), -1);
    EXPECT_EQ(Db().CountRows("ZOL_URL_KEYPHRASE_RAW_203"), 2);
    // Checking again replaces the rows.
    page.links = {{"http://h/c.html", "", 0, "C"}};
    page.keyPhrases = {{"web", true, false}};
    ASSERT_TRUE(Write(home, page));
    // Still two rows, home and the picture: the second write of home took the place of its first
    // row.
    EXPECT_EQ(Db().CountRows("ZOL_URL_INFO"), 2);
    EXPECT_EQ(Db().CountRows("ZOL_REFERENCE_203"), 1);
    EXPECT_EQ(Db().CountRows("ZOL_URL_KEYPHRASE_RAW_203"), 1);
    // Anchors and meta data only when the scan asks for them.
    page.anchors = {"a1"};
    page.metas = {{"keywords", "x, y"}};
    ASSERT_TRUE(Write(home, page));
    EXPECT_EQ(Db().CountRows("ZOL_URL_ANCHOR") + Db().CountRows("ZOL_URL_META"), 0);
    Updater().SetScanOptions(true, true);
    // A link to the page's own anchor has no table in this schema: no row, no box, one log line
    // for the whole run.
    page.links.push_back({"http://h/", "top", 0, "Top"});
    std::mutex logLock;
    int selfLines = 0;
    // The sink holds references to locals and may be called from another thread than this one,
    // hence the lock. It is taken away only after both writes have been flushed, so that the line
    // is counted, and before those locals go out of scope.
    SetLogSink([&](int, const std::string& text) {
        std::lock_guard<std::mutex> lock(logLock);
        if (text.find("ZOL_REFERENCE_SELF_203") != std::string::npos) ++selfLines;
    });
    ASSERT_TRUE(Write(home, page));
    ASSERT_TRUE(Write(home, page));
    SetLogSink(nullptr);
    EXPECT_EQ(selfLines, 1);
    EXPECT_EQ(Db().CountRows("ZOL_URL_ANCHOR"), 1);
    EXPECT_EQ(Db().CountRows("ZOL_URL_META"), 1);
    EXPECT_EQ(Db().CountRows("ZOL_REFERENCE_203"), 1);
    // The scan's own options switch both off again.
    CScanOptions options;
    Updater().SetScanOptions(&options);
    // The anchor row of the earlier write is removed by hand, so the 0 below shows that this write
    // added none, whether or not it would have removed an old one.
    Db().Execute("DELETE FROM ZOL_URL_ANCHOR");
    ASSERT_TRUE(Write(home, page));
    EXPECT_EQ(Db().CountRows("ZOL_URL_ANCHOR"), 0);
    // The streamed text is evaluated only when the comparison fails, that is when at least one box
    // exists, so index 0 is valid there.
    EXPECT_EQ(boxes.Count(), 0u) << boxes.Texts()[0];
}

// The submitter makes a page's ids and cut texts, from the scan's id maps or (without them) on
// the updater's thread: either way a link's known id is taken as it is, texts are cut to the
// columns, and phrases that one cut makes equal give one row.
TEST_P(InfoUpdaterTest, SubmittedIdsAndCutTextsMakeTheRows) {
    ScriptedBoxes boxes;
    // The pass without maps has to come first: the maps are switched on inside the loop and stay
    // on for the rest of the test.
    for (bool maps : {false, true}) {
        SCOPED_TRACE(maps ? "id maps" : "id server");
        if (maps) {
            ASSERT_TRUE(Db().GetBaseServices()->IdServer()->UseMaps());
        }
        const std::string tag = maps ? "m" : "s";
        int32_t home = Db().GetUrlId("http://h/" + tag), known = Db().GetUrlId("http://h/known" + tag);
        CQDBPageRecord page = Page("text/html", "", 10);
        // The first link's text and its id disagree on purpose. A row that points to the known id,
        // and no URL row for the text, show that the id was used without looking the text up. The
        // second link carries no id, and its fragment and text of 300 bytes must both be cut to
        // 255.
        page.links = {{"http://h/never-asked" + tag, "", 0, "A", known},
                      {"http://h/new" + tag, std::string(300, 'f'), 0, std::string(300, 'c')}};
        // The phrases differ only after byte 260, so a cut at 255 leaves the same 255 p's of both.
        // One row for this page must remain, although the second pass meets the same cut phrase
        // again; that is why the count is limited to the page.
        const std::string phrase(260, 'p');
        page.keyPhrases = {{phrase + "a" + tag, true, false}, {phrase + "b" + tag, false, true}};
        ASSERT_TRUE(Write(home, page));
        const std::string from = "ZOL_FromUrlId = " + std::to_string(home);
        EXPECT_EQ(Db().CountRows("ZOL_REFERENCE_203", (from + " AND ZOL_ToUrlId = " + std::to_string(known)).c_str()), 1);
        EXPECT_EQ(Db().CountRows("ZOL_URL_CANONICAL_203", ("ZOL_Canonical = 'http://h/never-asked" + tag + "'").c_str()), 0);
        EXPECT_EQ(Db().CountRows("ZOL_REFERENCE_203",
                                 (from + " AND length(ZOL_Context) = 255 AND length(ZOL_Fragment) = 255").c_str()),
                  1);
        EXPECT_EQ(Db().CountRows("ZOL_URL_KEYPHRASE_RAW_203", ("ZOL_UrlId = " + std::to_string(home)).c_str()), 1);
    }
    EXPECT_EQ(boxes.Count(), 0u) << boxes.Texts()[0];
}

// A page's repeated links are held once until written, and every one of them still makes its
// row: as many rows as links, each with its own target, kind, fragment and text, in the page's
// order (SQLite keeps insertion order in its row ids).
TEST_P(InfoUpdaterTest, RepeatedLinksMakeEveryRowInTheirOrder) {
    ScriptedBoxes boxes;
    for (bool maps : {false, true}) {
        SCOPED_TRACE(maps ? "id maps" : "id server");
        if (maps) {
            ASSERT_TRUE(Db().GetBaseServices()->IdServer()->UseMaps());
        }
        const std::string tag = maps ? "m" : "s";
        const std::string a = "http://r/a" + tag, b = "http://r/b" + tag, home = "http://r/" + tag;
        const int32_t homeId = Db().GetUrlId(home);
        CQDBPageRecord page = Page("text/html", "", 10);
        // Eleven links make ten rows, since the one to the page itself is left out. Entries 1, 3
        // and 9 are fully equal, as are 2 and 10; the others each change one field, so merging
        // links that are merely similar would show. The last fragment has a NUL inside, and its
        // row keeps only the "x" before it.
        page.links = {{a, "", 0, "x"},  {b, "", 0, "x"},  {a, "", 0, "x"}, {a, "", 1, "x"},
                      {a, "f", 0, "x"}, {a, "", 0, "y"},  {home, "", 0, "x"}, {a, "", 0, ""},
                      {a, "", 0, "x"},  {b, "", 0, "x"}, {a, std::string("x\0y", 3), 0, "x"}};
        ASSERT_TRUE(Write(homeId, page));
        const std::string from = "ZOL_FromUrlId = " + std::to_string(homeId);
        EXPECT_EQ(Db().CountRows("ZOL_REFERENCE_203", from.c_str()), 10);
        // The order check relies on SQLite's rowid and group_concat. PostgreSQL stops at the
        // count, but continue still lets it run the pass with the maps.
        if (GetParam() != Engine::SQLite) continue;
        // The sort stands in the inner query so that the rows reach group_concat in row id order.
        // Without coalesce a NULL fragment or text would make the whole joined text NULL and the
        // row would drop out of the list; with it, an empty fragment or text shows as "-".
        auto set = Db().Select(("SELECT group_concat(t, ',') FROM (SELECT c.ZOL_Canonical || ':' || "
                                "r.ZOL_ContextType || ':' || coalesce(r.ZOL_Fragment, '-') || ':' || "
                                "coalesce(r.ZOL_Context, '-') AS t FROM ZOL_REFERENCE_203 r JOIN "
                                "ZOL_URL_CANONICAL_203 c ON c.ZOL_Id = r.ZOL_ToUrlId WHERE r." +
                                from + " ORDER BY r.rowid)")
                                   .c_str());
        std::string order;
        ASSERT_TRUE(set && !set->IsEOF() && set->GetString(1, order));
        const std::string expected = a + ":0:-:x," + b + ":0:-:x," + a + ":0:-:x," + a + ":1:-:x," + a + ":0:f:x," +
                                     a + ":0:-:y," + a + ":0:-:-," + a + ":0:-:x," + b + ":0:-:x," + a + ":0:x:x";
        EXPECT_EQ(order, expected);
    }
    EXPECT_EQ(boxes.Count(), 0u) << boxes.Texts()[0];
}

// The folder, domain and name rows that the updater's URLs and pages need: found where they
// are (the caches forgotten, a row the id server made before), added once where they are not,
// each folder with its parent, depth and domain.
TEST_P(InfoUpdaterTest, NewUrlsFindOrAddTheirFolderAndNameRows) {
    ScriptedBoxes boxes;
    CQDBBaseServices* services = Db().GetBaseServices();
    // Asked before the maps are on, so the id server itself stores this URL with the folders /,
    // /a/ and /a/b/. The updater has to find these rows later instead of adding its own.
    const int32_t old = Db().GetUrlId("http://f.example/a/b/old.html");
    ASSERT_TRUE(services->IdServer()->UseMaps());
    const int32_t home = Db().GetUrlId("http://f.example/");
    // Gives -1 when the URL has no row, which keeps that case apart from a stored folder id of 0.
    auto dirOf = [&](const std::string& url) {
        auto set = Db().Select("SELECT ZOL_DirId FROM ZOL_URL_CANONICAL_203 WHERE ZOL_Canonical = ?", "s", url.c_str());
        int32_t dir = -1;
        if (set && !set->IsEOF()) set->GetInt(1, dir);
        return dir;
    };
    // The first page adds /a/c/ below the existing /a/, and both folders of g.example. The second
    // page needs no new folder at all, so the total stays at 4 + 2 = 6.
    const std::vector<std::vector<std::string>> pages = {
        {"http://f.example/a/b/new.html", "http://f.example/a/c/new.html", "http://g.example/z/p.html"},
        {"http://f.example/a/c/other.html", "http://g.example/z/q.html", "http://g.example/y"}};
    for (const auto& links : pages) {
        // With the caches empty, known folders, domains and authors can be found only in their
        // tables. A lookup that missed one there would add it twice and raise the counts below.
        services->FlushCaches();
        CQDBPageRecord page = Page("text/html", "Ann", 10);
        for (const std::string& link : links) page.links.push_back({link, "", 0, ""});
        ASSERT_TRUE(Write(home, page));
    }
    // f.example: /, /a/, /a/b/, /a/c/; g.example: /, /z/.
    EXPECT_EQ(Db().CountRows("ZOL_DIRECTORY"), 6);
    EXPECT_EQ(Db().CountRows("ZOL_DOMAIN"), 2);
    EXPECT_EQ(Db().CountRows("ZOL_AUTHOR", "Name = 'Ann'"), 1);
    const int32_t ab = dirOf("http://f.example/a/b/old.html");
    EXPECT_EQ(dirOf("http://f.example/a/b/new.html"), ab);
    EXPECT_EQ(dirOf("http://f.example/a/c/new.html"), dirOf("http://f.example/a/c/other.html"));
    EXPECT_EQ(dirOf("http://g.example/z/p.html"), dirOf("http://g.example/z/q.html"));
    // A root folder per domain.
    EXPECT_EQ(Db().CountRows("ZOL_DIRECTORY", "DirName = '/' AND ParentId = 0 AND Depth = 0"), 2);
    EXPECT_NE(dirOf("http://g.example/y"), dirOf("http://f.example/"));
    // The table argument can carry a join. Matching the domain as well as the parent id makes sure
    // that /a/c/ hangs below the /a/ of its own site, one level up.
    EXPECT_EQ(Db().CountRows("ZOL_DIRECTORY c JOIN ZOL_DIRECTORY p ON p.DirId = c.ParentId AND p.DomainId = "
                             "c.DomainId",
                             "c.DirName = '/a/c/' AND c.Depth = 2 AND p.DirName = '/a/' AND p.Depth = 1"),
              1);
    // A URL whose folder id matches no folder row leaves the left join with a NULL DirId, so 0
    // means that each stored URL has an existing folder.
    EXPECT_EQ(Db().CountRows("ZOL_URL_CANONICAL_203 u LEFT JOIN ZOL_DIRECTORY d ON d.DirId = u.ZOL_DirId",
                             "d.DirId IS NULL"),
              0);
    EXPECT_GT(old, 0);
    EXPECT_EQ(boxes.Count(), 0u) << boxes.Texts()[0];
}

// A TEST_P body runs only through an instantiation; this one runs each test of the suite once per
// engine.
INSTANTIATE_TEST_SUITE_P(Engines, InfoUpdaterTest, testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         test::EngineName);

// The suite takes its name from the fixture type, so an empty subclass is enough to give the
// threaded test a suite that can be instantiated and filtered separately.
class InfoUpdaterConcurrencyTest : public InfoUpdaterTest {};

TEST_P(InfoUpdaterConcurrencyTest, RefusedUrlsFromManyWorkersShareOneMessage) {
    std::vector<int32_t> ids;
    // The ids are made before any thread starts, which leaves AddRefusedUrl as the only call the
    // workers compete in.
    for (int i = 0; i < 8; ++i) ids.push_back(Db().GetUrlId("http://h/bad" + std::to_string(i)));
    std::vector<std::thread> workers;
    // The id is captured by value because the loop variable ends with each turn while its thread
    // may still be running.
    for (int32_t id : ids) workers.emplace_back([&, id] { EXPECT_TRUE(Db().AddRefusedUrl(id)); });
    for (auto& w : workers) w.join();
    EXPECT_EQ(Db().CountRows("ZOL_URL_INFO", "BAD <> 0 AND GOOD = 0"), 8);
    // All eight workers need the same message text at about the same time. Looking it up and
    // adding it must act as one step, or two of them could both miss it and store it twice.
    EXPECT_EQ(Db().CountRows("ZOL_MESSAGE"), 1);
    EXPECT_EQ(Db().CountBadUrls(), 8);
}

INSTANTIATE_TEST_SUITE_P(Engines, InfoUpdaterConcurrencyTest,
                         testing::Values(Engine::SQLite, Engine::PostgreSQL), test::EngineName);

class KeyPhraseApiTest : public test::OpenSiteTest {
protected:
    // One-page form of AddKeyPhraseToUrls, which takes an array and its length. The page ids used
    // with it need no URL row: 1, 2 and 3 below are plain numbers.
    void Link(int32_t url, int32_t key) {
        int32_t ids[] = {url};
        Db().AddKeyPhraseToUrls(ids, 1, key);
    }
};

TEST_P(KeyPhraseApiTest, FindAddMoveAndRename) {
    int created = -1;
    int32_t mark = Db().GetMaxKeyPhraseId();
    // The second argument reports what happened: 1 when the phrase was added, 0 when it was found.
    // A new phrase takes the highest id so far plus one.
    int32_t web = Db().FindOrAddKeyPhrase("web", created);
    EXPECT_EQ(web, mark + 1);
    EXPECT_EQ(created, 1);
    EXPECT_EQ(Db().FindOrAddKeyPhrase("web", created), web);
    EXPECT_EQ(created, 0);
    EXPECT_EQ(Db().FindOrAddKeyPhrase("WEB", created), web);
    EXPECT_EQ(Db().FindKeyPhrase("absent"), -1);
    int32_t site2 = Db().FindOrAddKeyPhrase("site", created);
    // Page 1 carries both, page 2 only the source, page 3 only the target.
    Link(1, web);
    Link(1, site2);
    Link(2, web);
    Link(3, site2);
    Link(3, site2);  // already there: nothing inserted
    EXPECT_EQ(Db().CountRows("ZOL_URL_KEYPHRASE_RAW_203"), 4);
    // Page 1 already has the target, so its source row must go instead of turning into a
    // duplicate; page 2's row changes its key and page 3 is left alone. Four rows become three,
    // one per page.
    EXPECT_TRUE(Db().MoveKeyPhraseUrls(web, site2));
    for (const char* page : {"ZOL_UrlId = 1", "ZOL_UrlId = 2", "ZOL_UrlId = 3"}) {
        EXPECT_EQ(Db().CountRows("ZOL_URL_KEYPHRASE_RAW_203", page), 1) << page;
    }
    std::string toTarget = "ZOL_KeyId = " + std::to_string(site2);
    EXPECT_EQ(Db().CountRows("ZOL_URL_KEYPHRASE_RAW_203", toTarget.c_str()), 3);
    // Renaming forgets the old text in the caches.
    int32_t cached = Db().GetKeyId("site");
    EXPECT_EQ(cached, site2);
    EXPECT_TRUE(Db().RenameKeyPhrase(site2, "website"));
    EXPECT_EQ(Db().GetKeyId("website"), site2);
    // GetKeyId adds a phrase it does not find, so the old text now gets a new id. A leftover cache
    // entry would return site2 instead.
    EXPECT_NE(Db().GetKeyId("site"), site2);
    EXPECT_TRUE(Db().DeleteKeyPhrase("web"));
    EXPECT_EQ(Db().FindKeyPhrase("web"), -1);
}

TEST_P(KeyPhraseApiTest, NewPagesAndTitlesFollowTheirRules) {
    // Inserts a page row directly, without the updater. The type string has one letter per
    // question mark, in order, and the values are passed by address; a null pointer stores NULL,
    // which is how an invalid time or a missing title gets in.
    auto info = [&](int32_t id, int32_t mime, const char* title, bool hidden, PlatformTime modified) {
        SQL_TIMESTAMP_STRUCT ts{};
        bool has = TimeToTimestamp(modified, ts);
        unsigned char z = 0, h = hidden;
        Db().Execute(
            "INSERT INTO ZOL_URL_INFO (Id,MimeId,Title,UserHidden,LastModified,Good,Warning,Bad,HasChildren) "
            "VALUES (?,?,?,?,?,?,?,?,?)",
            "iisbTbbbb", &id, &mime, title, &h, has ? &ts : nullptr, &z, &z, &z, &z);
    };
    std::vector<int32_t> ids;
    for (int i = 0; i < 6; ++i) ids.push_back(Db().GetUrlId("http://h/p" + std::to_string(i) + ".html"));
    info(ids[0], 1, "Old", false, 1600000000);
    info(ids[1], 1, "New", false, 1700000000);
    info(ids[2], 1, "Undated", false, kInvalidTime);
    // This page and the next two must be left out of the new pages, for an empty title, the hidden
    // flag and the other MIME id. They carry the latest date, so one that slipped through would
    // head the list.
    info(ids[3], 1, "", false, 1750000000);
    info(ids[4], 1, "Hidden", true, 1750000000);
    info(ids[5], 2, "Picture", false, 1750000000);
    std::vector<std::string> titles;
    for (auto set = Db().GetNewPages(); !set->IsEOF(); set->MoveNext()) {
        std::string t;
        set->GetString(2, t);
        titles.push_back(t);
    }
    // Newest first, with the undated page last. By default PostgreSQL puts NULL first in a
    // descending sort and SQLite puts it last, so the query has to settle the place itself.
    EXPECT_EQ(titles, (std::vector<std::string>{"New", "Old", "Undated"}));
    EXPECT_TRUE(Db().GetPageTitle(ids[5])->IsEOF());
    EXPECT_FALSE(Db().GetPageTitle(ids[0])->IsEOF());
    info(Db().GetUrlId("http://h/untitled.html"), 1, nullptr, false, kInvalidTime);
    EXPECT_EQ(Db().CountUntitledUrls(), 2);  // NULL and the empty title; the picture is no text page
    std::string first;
    auto firstUrl = Db().GetFirstUrl();
    ASSERT_FALSE(firstUrl->IsEOF());
    firstUrl->GetString(1, first);
    EXPECT_EQ(first, "http://h/p0.html");
    std::string url = "http://h/p0.html";
    // Node 2 goes in before node 1, so finding Root first shows that the tree is not simply read
    // in order of insertion.
    EXPECT_TRUE(Db().AddAppletTreeNode(2, 1, "Second", &url, nullptr, nullptr));
    EXPECT_TRUE(Db().AddAppletTreeNode(1, 0, "Root", nullptr, nullptr, nullptr));
    auto tree = Db().GetAppletTree();
    std::string title;
    ASSERT_FALSE(tree->IsEOF());
    tree->GetString(2, title);
    EXPECT_EQ(title, "Root");
    EXPECT_TRUE(Db().ClearAppletTree());
    EXPECT_EQ(Db().CountRows("ZOL_APPLET_TREE1"), 0);
}

// The reports nothing in the program calls yet, on a small site: a links to b twice, to an
// image and to an unvisited page; Ann wrote one old and one recent page.
TEST_P(KeyPhraseApiTest, UncalledReportsAnswerTheSameOnBothEngines) {
    ScriptedBoxes boxes;
    // Here an author of 0 is stored as NULL, so the picture belongs to nobody and stays out of the
    // reports by author.
    auto info = [&](int32_t id, int32_t mime, const char* title, PlatformTime modified, int32_t author) {
        SQL_TIMESTAMP_STRUCT ts{};
        bool has = TimeToTimestamp(modified, ts);
        unsigned char z = 0;
        Db().Execute(
            "INSERT INTO ZOL_URL_INFO (Id,MimeId,Title,LastModified,AuthorId,Good,Warning,Bad,UserHidden,"
            "HasChildren) VALUES (?,?,?,?,?,?,?,?,?,?)",
            "iisTibbbbb", &id, &mime, title, has ? &ts : nullptr, author ? &author : nullptr, &z, &z, &z, &z,
            &z);
    };
    // Takes over the result set, which is freed once the call is done, and collects one column,
    // counted from 1. A value that leaves v untouched appears as an empty text.
    auto column = [](std::unique_ptr<CQSet> set, int c) {
        std::vector<std::string> out;
        for (; !set->IsEOF(); set->MoveNext()) {
            std::string v;
            set->GetString(c, v);
            out.push_back(v);
        }
        return out;
    };
    int32_t ann = Db().GetAuthorId("Ann");
    int32_t a = Db().GetUrlId("http://h/a.html"), b = Db().GetUrlId("http://h/b.html"),
            img = Db().GetUrlId("http://h/i.gif"), lost = Db().GetUrlId("http://h/lost.html");
    info(a, 1, "A", 1600000000, ann);
    info(b, 1, "B", 1699000000, ann);
    info(img, 2, "I", kInvalidTime, 0);
    for (int32_t to : {b, b, img, lost})
        Db().Execute("INSERT INTO ZOL_REFERENCE_203 (ZOL_FromUrlId,ZOL_ToUrlId) VALUES (?,?)", "ii", &a, &to);
    // Page b is linked twice but listed once; the picture and the page without an info row do not
    // appear.
    EXPECT_EQ(column(Db().GetChildPages(a), 2), (std::vector<std::string>{"http://h/b.html"}));
    // Unvisited means a URL row without a page row: four URLs were asked for and three have page
    // rows, which leaves lost.html.
    EXPECT_EQ(Db().CountUnvisitedUrls(), 1);
    EXPECT_EQ(column(Db().GetUnvisitedUrls(), 1), (std::vector<std::string>{"http://h/lost.html"}));
    ASSERT_TRUE(Db().AddStartUrl("http://h/a.html"));
    EXPECT_EQ(column(Db().GetStartUrlIds(), 1), (std::vector<std::string>{std::to_string(a)}));
    Db().Execute("UPDATE ZOL_URL_INFO SET Warning = 1 WHERE Id = ?", "i", &b);
    EXPECT_EQ(Db().CountWarningUrls(), 1);

    int created = 0;
    int32_t web = Db().FindOrAddKeyPhrase("web", created), old = Db().FindOrAddKeyPhrase("old", created);
    int32_t pages[] = {a, b};
    Db().AddKeyPhraseToUrls(pages, 2, web);
    // "web" was added first, yet "old" leads, so the list is sorted by text and not by id. It also
    // includes "old", which no page uses.
    EXPECT_EQ(column(Db().GetKeyPhrases(true), 2), (std::vector<std::string>{"old", "web"}));
    auto titles = column(Db().GetKeyPhrasePages(web), 2);
    // The pages of a phrase come in no agreed order, so the test sorts them before comparing.
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (std::vector<std::string>{"A", "B"}));
    ASSERT_TRUE(Db().AddHiddenKeyPhrase(nullptr, "old"));
    EXPECT_EQ(column(Db().GetHiddenKeyPhraseIds(), 1), (std::vector<std::string>{std::to_string(old)}));
    ASSERT_TRUE(Db().AddTitleReplacement("A", nullptr));
    EXPECT_EQ(column(Db().GetTitleReplacementPairs(), 1), (std::vector<std::string>{"A"}));

    // Older than the "Old File" threshold (120 days) before the last scan's end: only page a.
    std::string end = "1700000000 s";
    // The time is stored as text with a unit behind the number, and reading it back must give the
    // number alone. The threshold of 120 days is 10,368,000 seconds: page b is 1,000,000 seconds
    // older than the scan's end and stays out, page a is 100,000,000 seconds older and counts.
    ASSERT_TRUE(Db().SetParameter("Statistics", "LastScanEndTime", &end));
    EXPECT_EQ(Db().GetLastScanEndTime(), 1700000000);
    EXPECT_EQ(column(Db().GetOldPagesByAuthor(), 2), (std::vector<std::string>{"http://h/a.html"}));
    auto perAuthor = Db().CountOldPagesByAuthor();
    ASSERT_FALSE(perAuthor->IsEOF());
    int32_t count = 0;
    perAuthor->GetInt(2, count);
    EXPECT_EQ(count, 1);

    // One page's data goes in one transaction; the other pages keep theirs.
    ASSERT_TRUE(Db().DeleteUrlData(a));
    EXPECT_EQ(Db().CountRows("ZOL_URL_INFO"), 2);
    // All four references start at page a and go with it, as does its phrase row. What is left is
    // the phrase row of page b, so the sum is 0 + 1.
    EXPECT_EQ(Db().CountRows("ZOL_REFERENCE_203") + Db().CountRows("ZOL_URL_KEYPHRASE_RAW_203"), 1);
    EXPECT_TRUE(Db().PurgeOrphans() && Db().PurgeUnusedMessages() && Db().PurgeUnreferencedUrls());
    EXPECT_EQ(boxes.Count(), 0u) << boxes.Texts()[0];

    CQDBBaseServices* services = Db().GetBaseServices();
    const std::string saved = services->ConnectString();
    // The name is the value of DSN up to the next semicolon, wherever it stands; without a DSN the
    // first part of the string is used as it is. The saved string is put back afterwards, because
    // the services outlive this loop.
    const std::pair<const char*, const char*> names[] = {
        {"DSN=site;UID=u", "site"}, {"Driver=x;DSN=other", "other"}, {"Driver=x;Database=y", "Driver=x"}};
    for (const auto& [connect, name] : names) {
        services->SetConnectString(connect);
        EXPECT_EQ(Db().GetDataSourceName(), name) << connect;
    }
    services->SetConnectString(saved);
}

INSTANTIATE_TEST_SUITE_P(Engines, KeyPhraseApiTest, testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         test::EngineName);

}  // namespace
}  // namespace pernoly
