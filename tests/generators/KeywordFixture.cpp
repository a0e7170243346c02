/*
 * Fills a site database for tests with direct INSERT statements, so no scan has to run. A page, a
 * phrase and the link that joins them by id have an insert each, which answers false on failure.
 * The two seed functions combine these into fixed sites; they report a failed row as a test
 * failure and carry on with the next. Callers choose the ids, so a link has to repeat the numbers
 * its page and phrase were added with.
 */
#include "tests/generators/KeywordFixture.h"

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

namespace pernoly::test {

bool AddPagePerPhrase(CQDB& db, const std::vector<std::string>& phrases) {
    for (size_t i = 0; i < phrases.size(); ++i) {
        // Page and phrase can share a number because they live in separate tables. The first
        // failure ends the loop, and nothing here takes back the rows already written.
        const int id = static_cast<int>(i) + 1;
        if (!AddKeywordPage(db, {.id = id, .url = "http://x/" + std::to_string(id), .userTitle = "t"}) ||
            !AddPhrase(db, id, phrases[i]) || !AddLink(db, id, id, 1, 0))
            return false;
    }
    return true;
}

bool AddKeywordPage(CQDB& db, const KeywordPage& p) {
    int authorId = 0;
    if (p.author) authorId = db.GetAuthorId(p.author);
    int zero = 0, dir = 0;
    SQL_TIMESTAMP_STRUCT ts{};
    // A time that does not convert leaves LastModified null instead of storing the zeroed ts.
    bool hasTime = TimeToTimestamp(p.lastModified, ts);
    // Good is stored as the opposite of Bad: bad 0 gives Good 1, any other value gives Good 0.
    int good = p.bad ? 0 : 1;
    bool ok = db.Execute(
        "INSERT INTO ZOL_URL_CANONICAL_203 (ZOL_Id,ZOL_Canonical,ZOL_SchemeId,ZOL_DirId) VALUES (?,?,?,?)", "isii",
        &p.id, p.url.c_str(), &zero, &dir);
    // The twelve type letters pair with the columns in order, t being the timestamp, so a new
    // column needs its letter, placeholder and pointer at the same position. The call stands
    // before "&& ok" so that this row is tried even after the first insert failed, and that
    // failure still reaches the caller.
    ok = db.Execute(
             "INSERT INTO ZOL_URL_INFO (Id,LastModified,MimeId,AuthorId,Title,Description,Good,Warning,Bad,"
             "UserTitle,UserHidden,HasChildren) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)",
             "itiissiiisii", &p.id, hasTime ? &ts : nullptr, &p.mime, p.author ? &authorId : nullptr, p.title,
             p.description, &good, &zero, &p.bad, p.userTitle, &p.hidden, &zero) &&
         ok;
    return ok;
}

bool AddPhrase(CQDB& db, int id, const std::string& phrase, int flag) {
    int zero = 0;
    return db.Execute(
        "INSERT INTO ZOL_KEYPHRASE_203 (ZOL_Id,ZOL_Phrase,ZOL_Keyphrase_flag,ZOL_Origin_code) VALUES (?,?,?,?)",
        "isii", &id, phrase.c_str(), &flag, &zero);
}

bool AddLink(CQDB& db, int urlId, int keyId, int fromMeta, int fromScan, int flag) {
    return db.Execute(
        "INSERT INTO ZOL_URL_KEYPHRASE_RAW_203 (ZOL_UrlId,ZOL_KeyId,ZOL_FromMeta,ZOL_FromScan,ZOL_Keyphrase_flag) "
        "VALUES (?,?,?,?,?)",
        "iiiii", &urlId, &keyId, &fromMeta, &fromScan, &flag);
}

bool SetParameterText(CQDB& db, const char* section, const char* key, const std::string& value) {
    return db.SetParameter(section, key, &value);
}

bool SetSources(CQDB& db, int meta, int key, int user) {
    // Each value is stored as decimal text, so -1 becomes "-1". A failed write skips the ones
    // after it.
    return SetParameterText(db, "ExtractorOptions", "Meta", std::to_string(meta)) &&
           SetParameterText(db, "ExtractorOptions", "Key", std::to_string(key)) &&
           SetParameterText(db, "ExtractorOptions", "User", std::to_string(user));
}

void SeedMixedSite(CQDB& db) {
    const KeywordPage pages[] = {
        {.id = 1, .url = "http://x/", .userTitle = "Home", .author = "Ann", .lastModified = 1700000000},
        {.id = 2, .url = "http://x/b.htm", .userTitle = nullptr, .description = "No title"},
        {.id = 3, .url = "http://x/c.txt", .userTitle = "Notes", .mime = kMimePlain},
        {.id = 4, .url = "http://x/d.gif", .userTitle = "Image", .mime = kMimeGif},
        {.id = 5, .url = "http://x/e.htm", .userTitle = "Hidden", .hidden = 1},
        {.id = 6, .url = "http://x/f.htm", .userTitle = "Home", .author = "Bob"},
        {.id = 7, .url = "http://x/g.htm", .userTitle = "Garden"},
        {.id = 8, .url = "http://x/h.htm", .userTitle = "Apples", .lastModified = 1600000000},
    };
    for (const KeywordPage& p : pages) EXPECT_TRUE(AddKeywordPage(db, p)) << p.url;
    const char* phrases[] = {"apple", "banana", "cherry", "garden", "home page", "notes", "pear", "secret"};
    // Ids run from 10 (apple) to 17 (secret), and only secret gets flag 1.
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(AddPhrase(db, 10 + i, phrases[i], i == 7 ? 1 : 0));
    struct Link {
        int url, key, meta, scan, flag;
    } links[] = {
        {1, 10, 1, 0, 0}, {1, 14, 1, 1, 0}, {1, 17, 1, 0, 0},  {2, 10, 0, 1, 0}, {2, 11, 0, 0, 0},
        {3, 15, 0, 1, 0}, {4, 10, 1, 0, 0}, {5, 12, 1, 1, 0},  {6, 14, 1, 0, 0}, {6, 11, 0, 1, 2},
        {7, 13, 0, 1, 0}, {8, 10, 1, 1, 0}, {8, 16, 0, 0, 0},
    };
    for (const Link& l : links) EXPECT_TRUE(AddLink(db, l.url, l.key, l.meta, l.scan, l.flag));
}

void SeedCrossEngineSite(CQDB& db) {
    const KeywordPage pages[] = {
        {.id = 1, .url = "http://x/p1", .userTitle = "First page", .author = "Ann", .description = "One",
         .lastModified = 1700000000},
        {.id = 2, .url = "http://x/p2", .userTitle = nullptr},
        {.id = 3, .url = "http://x/p3", .userTitle = "First page"},
        {.id = 4, .url = "http://x/p10", .userTitle = "Zoo", .lastModified = 1600000000},
        {.id = 5, .url = "http://x/p5", .userTitle = "Alpha 2"},
    };
    for (const KeywordPage& p : pages) EXPECT_TRUE(AddKeywordPage(db, p)) << p.url;
    const char* phrases[] = {"alpha", "alpha beta", "alphabet", "b2", "beta", "9 lives", "zeta", "42"};
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(AddPhrase(db, 20 + i, phrases[i]));
    // Links every page to every phrase except where the ids add up to a multiple of 3: page 1
    // skips 20, 23 and 26. That makes 27 of 40 links, all with the extractor flag and, on odd
    // pages, the meta flag too.
    for (int url = 1; url <= 5; ++url)
        for (int key = 20; key < 28; ++key)
            if ((url + key) % 3 != 0) {
                EXPECT_TRUE(AddLink(db, url, key, url % 2, 1));
            }
}

}  // namespace pernoly::test
