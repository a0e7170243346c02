/*
 * Has the benchmark's document builder make a site of 1000 pages, then checks it in two steps. The
 * counts it reports are first held against fixed numbers, then the file is reopened through CQDB
 * and the rows in its tables are counted against the same report. A wrong report and a wrong table
 * therefore fail at different places.
 */
#include "bench/site/SiteDocument.h"

#include <gtest/gtest.h>

#include "Database/QDB.h"
#include "tests/support/GeneratorFixtures.h"

namespace pernoly {
namespace {

// The benchmark document opens like any site document and holds the rows it promises.
TEST(SiteDocumentTest, ThousandPagesOpenWithThePromisedCounts) {
    test::ProgramFolder program;
    const std::string path = program.File("Data/bench.qdb");
    bench::SiteDocumentCounts counts;
    std::string error;
    ASSERT_TRUE(bench::MakeSiteDocument(path, 1000, counts, error)) << error;
    EXPECT_EQ(counts.pages, 1000);
    // For 1000 pages this means 20 pages to a folder, and on average 2 phrases and 10 phrase links
    // to a page.
    EXPECT_EQ(counts.folders, 50);
    EXPECT_EQ(counts.phrases, 2000);
    EXPECT_EQ(counts.phraseLinks, 10000);
    EXPECT_GT(counts.untitled, 0);
    EXPECT_LT(counts.untitled, 100);

    CQDB db;
    ASSERT_TRUE(db.Open(path, false));
    struct Row {
        const char* table;
        const char* condition;
        // A negative value asks only for at least one matching row, for conditions with no exact
        // number to compare.
        int64_t expected;
    };
    // A null condition counts the whole table. Entries with a negative expectation need a
    // condition, because their failure message streams it without a null check.
    const Row rows[] = {
        {"ZOL_URL_INFO", nullptr, counts.urls},
        {"ZOL_URL_CANONICAL_203", nullptr, counts.urls},
        {"ZOL_URL_INFO", "MimeId = 1", counts.pages + counts.externalLinks},
        {"ZOL_URL_INFO", "MimeId = 1 AND Title IS NULL", counts.untitled},
        {"ZOL_URL_INFO", "MimeId = 2", counts.images},
        {"ZOL_DIRECTORY", nullptr, counts.folders},
        {"ZOL_DIRECTORY", "Depth > 5", 0},
        {"ZOL_KEYPHRASE_203", nullptr, counts.phrases},
        {"ZOL_URL_KEYPHRASE_RAW_203", nullptr, counts.phraseLinks},
        {"ZOL_URL_KEYPHRASE_RAW_203", "ZOL_FromMeta <> 0", -1},
        {"ZOL_URL_KEYPHRASE_RAW_203", "ZOL_FromScan <> 0", -1},
        {"ZOL_URL_KEYPHRASE_RAW_203", "ZOL_FromMeta = 0 AND ZOL_FromScan = 0", -1},
        {"ZOL_REFERENCE_203", nullptr, counts.references},
        {"ZOL_AUTHOR", nullptr, counts.authors},
        {"ZOL_OPT_ENUMERATE_HTTP", nullptr, 1},
    };
    for (const Row& r : rows) {
        // Starts as true, so a call that never reports success counts as failed.
        bool failed = true;
        int n = db.CountRows(r.table, r.condition, failed);
        EXPECT_FALSE(failed) << r.table;
        if (r.expected >= 0) {
            EXPECT_EQ(n, r.expected) << r.table << " " << (r.condition ? r.condition : "");
        } else {
            EXPECT_GT(n, 0) << r.table << " " << r.condition;
        }
    }
    // The id marks follow the rows, so later inserts take fresh ids.
    EXPECT_EQ(db.GetMaxUrlId(), counts.urls);
    EXPECT_EQ(db.GetMaxKeyPhraseId(), counts.phrases);
    db.Close();
}

}  // namespace
}  // namespace pernoly
