/*
 * Builds a synthetic site document of a chosen size straight through SQL, without a scan.
 * MakeSiteDocument creates the file and fills it in one transaction: domains, folders and authors
 * first, then URLs, phrases and the links that refer to them by id. Ids are assigned in the code
 * rather than by the database, so the later steps compute valid targets from the page, image and
 * external counts alone. One seeded generator makes every random choice. AddHomePage works
 * afterwards on a finished, open document, because it reads the stored start URL and links to the
 * first URL ids.
 */
#include "bench/site/SiteDocument.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <unordered_set>
#include <vector>

#include "Database/QDB.h"

namespace pernoly::bench {

namespace {

constexpr const char* kHost = "http://www.bench.example";
constexpr const char* kExternalHost = "http://elsewhere.example";
// Upper end of the modification dates and the LastVisited value of every URL that MakeSiteDocument
// writes.
constexpr PlatformTime kNewest = 1767225600;  // 2026-01-01 00:00:00 UTC
constexpr int kDays = 60;

const char* const kWords[] = {
    "acorn",  "bridge", "canyon",  "delta",  "ember",  "falcon", "garden", "harbor", "island", "jasper",
    "kettle", "lantern", "meadow", "nectar", "orchid", "pepper", "quartz", "river",  "saddle", "timber",
    "umber",  "velvet", "willow", "xenon",  "yonder", "zephyr", "amber",  "basil",  "cedar",  "dune",
    "elm",    "fern",   "granite", "hazel", "iris",   "juniper", "kelp",  "lilac",  "maple",  "nutmeg",
    "olive",  "pine",   "quill",   "reed",   "sage",   "thyme",  "ulmus", "violet", "wheat",  "yarrow"};
// 50 words give 2,500 ordered pairs, the point at which PhraseText has to add a number. The words
// must stay distinct and lower-case, or two indexes could give the same phrase.
constexpr int kWordCount = sizeof kWords / sizeof kWords[0];

// Distinct lower-case phrases (the phrase index is case-blind); every 40th starts with a digit.
std::string PhraseText(int i) {
    // The index is written in base 50, low digit first, so different indexes give different texts.
    // Index 39 gives "9 nutmeg acorn"; index 2501 gives "bridge acorn 1", since the pairs ran out
    // at 2500. The leading digit is 9 each time, as i % 40 == 39 implies i % 10 == 9.
    std::string text;
    if (i % 40 == 39) text = std::to_string(i % 10) + " ";
    text += kWords[i % kWordCount];
    text += " ";
    text += kWords[(i / kWordCount) % kWordCount];
    if (i >= kWordCount * kWordCount) text += " " + std::to_string(i / (kWordCount * kWordCount));
    return text;
}

// One prepared insert, bound and run per row.
class Inserter {
public:
    // Only the pointer to the SQL text is kept and it is used again by each Run, so the text must
    // outlive the object; the callers pass literals.
    Inserter(CQDB& db, const char* sql) : m_db(db), m_statement(&db), m_sql(sql) { m_ok = m_statement.Prepare(sql); }
    bool Ok() const { return m_ok; }
    // The letters describe the arguments in order, one letter each: "i" goes with an int32_t
    // pointer, "s" with a C string, "b" with an unsigned char pointer. A null pointer stores NULL.
    template <class... A>
    bool Run(const char* letters, A... args) {
        // A failure sticks: after a failed prepare or row, later calls return false without
        // touching the database.
        if (!m_ok) return false;
        m_ok = CQDBConnectoid::IsSuccess(m_db.ExecutePrepared(m_sql, m_statement.Handle(), letters, args...));
        return m_ok;
    }

private:
    CQDB& m_db;
    CSqlStatement m_statement;
    const char* m_sql;
    bool m_ok;
};

}  // namespace

// Returns false with the reason in error. The counts are raised while rows go in, so after a
// failure they may describe rows that were rolled back; use them only on success.
bool MakeSiteDocument(const std::string& path, int pages, SiteDocumentCounts& counts, std::string& error,
                      uint32_t seed) {
    counts = SiteDocumentCounts{};
    if (pages < 1) {
        error = "the document needs at least one page";
        return false;
    }
    CQDB db;
    if (!db.Open(path, true)) {
        error = "cannot create the site document " + path;
        return false;
    }
    // The same seed and page count give the same rows. All draws come from this one sequence, so
    // adding, removing or reordering a draw changes everything generated after it.
    std::mt19937 rng(seed);
    auto fail = [&](const char* what) {
        error = std::string("seeding failed at ") + what;
        db.Rollback();
        db.Close();
        return false;
    };

    // Zero means "not found" here. The block ends the last result set before the transaction
    // starts and before fail can close the document.
    int32_t htmlMime = 0, gifMime = 0, httpScheme = 0;
    {
        auto set = db.Select("SELECT Id FROM ZOL_MIME WHERE Major = 'text' AND Minor = 'html'");
        if (!set->IsEOF()) set->GetInt(1, htmlMime);
        set = db.Select("SELECT Id FROM ZOL_MIME WHERE Major = 'image' AND Minor = 'gif'");
        if (!set->IsEOF()) set->GetInt(1, gifMime);
        set = db.Select("SELECT Id FROM ZOL_SCHEME WHERE Name = 'http'");
        if (!set->IsEOF()) set->GetInt(1, httpScheme);
    }
    if (!htmlMime || !gifMime || !httpScheme) return fail("the seeded MIME and scheme rows");

    // The minimum of one keeps the remainders taken below from dividing by zero. 10,000 pages give
    // 500 folders, 1,000 images, 1,000 external pages and 20,000 phrases.
    const int folders = std::max(1, pages / 20);
    const int images = std::max(1, pages / 10);
    const int externals = std::max(1, pages / 10);
    const int phraseCount = 2 * pages;
    const int authors = 12;

    if (!db.BeginTrans()) return fail("the transaction");
    // Hosts and folders: folder 1 is the root "/", folder f > 1 hangs below folder (f - 2) / 4 + 1
    // unless that would pass depth 5, in which case it hangs below the root.
    {
        // Domain 1 is the site itself, to which all the folders belong; domain 2 holds the
        // external pages' host.
        int32_t id = 1;
        if (!db.Execute("INSERT INTO ZOL_DOMAIN (DomainId,domainName,externalName) VALUES (?,?,?)", "iss", &id,
                        "www.bench.example", nullptr))
            return fail("the domain");
        id = 2;
        if (!db.Execute("INSERT INTO ZOL_DOMAIN (DomainId,domainName,externalName) VALUES (?,?,?)", "iss", &id,
                        "elsewhere.example", nullptr))
            return fail("the domain");
    }
    // Indexed by folder id, so slot 0 stays unused.
    std::vector<std::string> folderPath(static_cast<size_t>(folders) + 1);
    std::vector<int> folderDepth(static_cast<size_t>(folders) + 1);
    {
        Inserter dir(db, "INSERT INTO ZOL_DIRECTORY (DirId,DomainId,DirName,Depth,ParentId) VALUES (?,?,?,?,?)");
        int32_t dirId = 0, domain = 1, depth = 0, parent = 0;
        if (!dir.Ok()) return fail("the folder statement");
        for (int f = 1; f <= folders; ++f) {
            if (f == 1) {
                folderPath[1] = "/";
                folderDepth[1] = 0;
                parent = 0;
            } else {
                // The parent's id is always lower, so its path and depth are already filled in.
                // Folders 2 to 5 hang below the root and folder 6 below folder 2, as
                // "/dir2/dir6/". The depth limit first applies at folder 1366, whose computed
                // parent 342 is at depth 5.
                int up = (f - 2) / 4 + 1;
                if (folderDepth[static_cast<size_t>(up)] >= 5) up = 1;
                folderPath[static_cast<size_t>(f)] = folderPath[static_cast<size_t>(up)] + "dir" + std::to_string(f) + "/";
                folderDepth[static_cast<size_t>(f)] = folderDepth[static_cast<size_t>(up)] + 1;
                parent = up;
            }
            dirId = f;
            depth = folderDepth[static_cast<size_t>(f)];
            // The root has no parent and stores NULL, not 0.
            const int32_t* parentArg = f == 1 ? nullptr : &parent;
            if (!dir.Run("iisii", &dirId, &domain, folderPath[static_cast<size_t>(f)].c_str(), &depth, parentArg))
                return fail("a folder");
        }
        counts.folders = folders;
    }
    {
        Inserter author(db, "INSERT INTO ZOL_AUTHOR (Id,Name) VALUES (?,?)");
        for (int32_t id = 1; id <= authors; ++id) {
            std::string name = std::string("Author ") + kWords[id % kWordCount];
            if (!author.Run("is", &id, name.c_str())) return fail("an author");
        }
        counts.authors = authors;
    }

    // URLs: pages 1..N, images, then external pages.
    {
        Inserter canonical(db,
                           "INSERT INTO ZOL_URL_CANONICAL_203 (ZOL_Id,ZOL_Canonical,ZOL_SchemeId,ZOL_DirId) "
                           "VALUES (?,?,?,?)");
        Inserter info(db,
                      "INSERT INTO ZOL_URL_INFO (Id,LastModified,LastVisited,MimeId,AuthorId,Title,Description,"
                      "ContentLength,Good,Warning,Bad,MessageId,UserTitle,UserHidden,HasChildren) "
                      "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
        int32_t id = 0, scheme = httpScheme, dirId = 1, mime = 0, author = 0, length = 0;
        unsigned char good = 1, warning = 0, bad = 0, hidden = 0, children = 0;
        SQL_TIMESTAMP_STRUCT modified{}, visited{};
        TimeToTimestamp(kNewest, visited);
        if (!canonical.Ok() || !info.Ok()) return fail("the URL statements");
        // With 10,000 pages the ids are 1 to 10,000 for pages, 10,001 to 11,000 for images and
        // 11,001 to 12,000 for external pages. The link step below relies on these ranges.
        const int total = pages + images + externals;
        for (id = 1; id <= total; ++id) {
            bool page = id <= pages, image = !page && id <= pages + images;
            int f = page ? 1 + static_cast<int>(rng() % static_cast<uint32_t>(folders)) : 1;
            // No folder row exists for "/images/", so images are filed under the root; external
            // pages get 0, which is no folder's id.
            dirId = page || image ? f : 0;
            std::string u;
            if (page) {
                u = std::string(kHost) + folderPath[static_cast<size_t>(f)] + "page" + std::to_string(id) + ".htm";
            } else if (image) {
                u = std::string(kHost) + "/images/picture" + std::to_string(id) + ".gif";
            } else {
                u = std::string(kExternalHost) + "/article" + std::to_string(id) + ".htm";
            }
            if (!canonical.Run("isii", &id, u.c_str(), &scheme, &dirId)) return fail("a canonical URL");

            // About one page in 50. The test on page comes first, so images and external pages use
            // up no draw here.
            bool untitled = page && rng() % 50 == 0;
            mime = image ? gifMime : htmlMime;
            // About two thirds of the pages get an author from 1 to 12; 0 becomes NULL when the
            // row is bound.
            author = page && rng() % 3 ? 1 + static_cast<int32_t>(rng() % authors) : 0;
            // Falls within the 60 days up to kNewest. It is drawn for external pages too, though
            // their LastModified is stored as NULL.
            PlatformTime when = kNewest - static_cast<PlatformTime>(rng() % (kDays * 86400));
            TimeToTimestamp(when, modified);
            length = 2000 + static_cast<int32_t>(rng() % 40000);
            std::string t = page ? "Page " + std::to_string(id) + " on the " + PhraseText(id % phraseCount)
                                 : image ? "" : "Article " + std::to_string(id);
            std::string description =
                page ? "A page of the benchmark site about " + PhraseText((id * 7) % phraseCount) + "." : "";
            // About one external page in ten is marked bad; the site's own pages and images are
            // all good.
            bad = !page && !image && rng() % 10 == 0;
            good = !bad;
            // The user title is the title, as the info updater stores it; a missing title is NULL in both.
            const char* titleArg = untitled || t.empty() ? nullptr : t.c_str();
            const char* descArg = description.empty() ? nullptr : description.c_str();
            const int32_t* authorArg = author ? &author : nullptr;
            const SQL_TIMESTAMP_STRUCT* modifiedArg = page || image ? &modified : nullptr;
            if (!info.Run("itTiissibbbisbb", &id, modifiedArg, &visited, &mime, authorArg, titleArg, descArg, &length,
                          &good, &warning, &bad, static_cast<const int32_t*>(nullptr), titleArg, &hidden, &children))
                return fail("a URL row");
            if (page) ++counts.pages;
            if (image) ++counts.images;
            if (!page && !image) ++counts.externalLinks;
            // Images have a NULL title as well but are not counted here.
            if (untitled) ++counts.untitled;
        }
        counts.urls = total;
    }

    // Phrases and their links: 10 distinct phrases per page from 2N, a mix of meta, extractor
    // and user links.
    {
        Inserter phrase(db,
                        "INSERT INTO ZOL_KEYPHRASE_203 (ZOL_Id,ZOL_Phrase,ZOL_Keyphrase_flag,ZOL_Origin_code) "
                        "VALUES (?,?,?,?)");
        int32_t flag = 0, origin = 0;
        for (int32_t id = 1; id <= phraseCount; ++id) {
            // Ids start at 1 and phrase indexes at 0, so phrase 40 is the first that begins with a
            // digit.
            std::string text = PhraseText(id - 1);
            if (!phrase.Run("isii", &id, text.c_str(), &flag, &origin)) return fail("a phrase");
        }
        counts.phrases = phraseCount;

        Inserter link(db,
                      "INSERT INTO ZOL_URL_KEYPHRASE_RAW_203 (ZOL_UrlId,ZOL_KeyId,ZOL_FromMeta,ZOL_FromScan,"
                      "ZOL_Keyphrase_flag) VALUES (?,?,?,?,?)");
        int32_t url = 0, key = 0, linkFlag = 0;
        unsigned char meta = 0, scan = 0;
        if (!link.Ok()) return fail("the link statement");
        std::vector<int32_t> chosen;
        for (url = 1; url <= pages; ++url) {
            chosen.clear();
            // Repeated draws are discarded, so a page never links to the same phrase twice.
            while (chosen.size() < 10) {
                int32_t k = 1 + static_cast<int32_t>(rng() % static_cast<uint32_t>(phraseCount));
                if (std::find(chosen.begin(), chosen.end(), k) == chosen.end()) chosen.push_back(k);
            }
            for (size_t i = 0; i < chosen.size(); ++i) {
                key = chosen[i];
                // Of ten equal outcomes, 0 to 3 make a meta link, 4 to 8 an extractor link, and 9
                // leaves both flags clear for a user link.
                uint32_t kind = rng() % 10;
                meta = kind < 4;
                scan = kind >= 4 && kind < 9;
                if (!link.Run("iibbi", &url, &key, &meta, &scan, &linkFlag)) return fail("a phrase link");
                ++counts.phraseLinks;
            }
        }
    }

    // Links: each page to five pages, one image and, for every fifth page, an external page.
    {
        Inserter reference(db,
                           "INSERT INTO ZOL_REFERENCE_203 (ZOL_FromUrlId,ZOL_ToUrlId,ZOL_Fragment,ZOL_ContextType,"
                           "ZOL_Context,ZOL_Position) VALUES (?,?,?,?,?,?)");
        int32_t from = 0, to = 0, type = 0, position = 0;
        if (!reference.Ok()) return fail("the reference statement");
        for (from = 1; from <= pages; ++from) {
            std::vector<int32_t> targets;
            // Targets may repeat or be the page itself; the position tells such links apart. Page
            // 5 gets seven links: pages at positions 1 to 5, an image at 6 and an external page at
            // 7.
            for (int i = 0; i < 5; ++i) targets.push_back(1 + static_cast<int32_t>(rng() % pages));
            targets.push_back(pages + 1 + static_cast<int32_t>(rng() % images));
            if (from % 5 == 0) targets.push_back(pages + images + 1 + static_cast<int32_t>(rng() % externals));
            position = 0;
            for (int32_t t : targets) {
                to = t;
                ++position;
                if (!reference.Run("iisisi", &from, &to, nullptr, &type, nullptr, &position)) return fail("a link");
                ++counts.references;
            }
        }
    }
    std::string start = std::string(kHost) + "/";
    if (!db.AddStartUrl(start)) return fail("the start URL");
    if (!db.CommitTrans()) return fail("the commit");

    // Ids run from 1 without gaps, so each count is also the highest id in its table, and that is
    // the value stored as the mark.
    CQDBBaseServices* services = db.GetBaseServices();
    services->SetMark(kMarkUrl, static_cast<int32_t>(counts.urls));
    services->SetMark(kMarkKeyPhrase, static_cast<int32_t>(counts.phrases));
    services->SetMark(kMarkAuthor, authors);
    services->SetMark(kMarkDomain, 2);
    services->SetMark(kMarkDirectory, folders);
    db.Close();
    return true;
}

// Adds a URL row for the start URL, which MakeSiteDocument records without one, and links it to
// URL ids 1 to 20. After a 10,000-page build its id is 12,001. Returns false before writing
// anything if there is no start URL.
bool AddHomePage(CQDB& db) {
    int32_t id = db.GetMaxId("ZOL_URL_CANONICAL_203", "ZOL_Id") + 1, top = 1, html = db.GetMimeId("text/html");
    auto start = db.GetStartUrls();
    std::string url;
    if (!start || start->IsEOF() || !start->GetString(1, url)) return false;
    // The URL has been copied out, so the result set can be released before the transaction
    // begins.
    start.reset();
    bool ok = db.BeginTrans() &&
              db.Execute("INSERT INTO ZOL_URL_CANONICAL_203 (ZOL_Id,ZOL_Canonical,ZOL_DirId) VALUES (?,?,?)", "isi",
                         &id, url.c_str(), &top) &&
              db.Execute("INSERT INTO ZOL_URL_INFO (Id,MimeId,UserTitle,Good,Warning,Bad,UserHidden,HasChildren) "
                         "VALUES (?,?,'Home',1,0,0,0,1)",
                         "ii", &id, &html);
    // Stops at the first failed insert, leaving ok false so that the whole addition is rolled
    // back.
    for (int32_t to = 1; ok && to <= 20; ++to)
        ok = db.Execute("INSERT INTO ZOL_REFERENCE_203 (ZOL_FromUrlId,ZOL_ToUrlId) VALUES (?,?)", "ii", &id, &to);
    return ok ? db.CommitTrans() : (db.Rollback(), false);
}

}  // namespace pernoly::bench
