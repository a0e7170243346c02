// The benchmark site document: an SQLite site document made by the schema code of the site
// database and seeded in transactions with a synthetic site of N text pages in about N/20
// folders (depth up to 5), 10 key phrases per page (meta, extractor and user links, about 2N
// distinct phrases), titles with a few missing, last-modified times over 60 days, and a share of
// images and external links. The generator benchmarks run on it.
#pragma once

#include <cstdint>
#include <string>

namespace pernoly {
class CQDB;
}

namespace pernoly::bench {

struct SiteDocumentCounts {
    int64_t pages = 0;          // text/html rows of ZOL_URL_INFO
    int64_t images = 0;         // image/gif rows
    int64_t externalLinks = 0;  // rows on another host
    int64_t urls = 0;           // every ZOL_URL_INFO row (= ZOL_URL_CANONICAL_203 rows)
    int64_t untitled = 0;       // text pages whose title is NULL
    int64_t folders = 0;        // ZOL_DIRECTORY rows
    int64_t phrases = 0;        // ZOL_KEYPHRASE_203 rows
    int64_t phraseLinks = 0;    // ZOL_URL_KEYPHRASE_RAW_203 rows
    int64_t references = 0;     // ZOL_REFERENCE_203 rows
    int64_t authors = 0;        // ZOL_AUTHOR rows
};

// Creates (replacing) the document at path; false with the reason when it cannot. The program
// folder of the run state must hold database.ini. The same N and seed give the same rows.
bool MakeSiteDocument(const std::string& path, int pages, SiteDocumentCounts& counts, std::string& error,
                      uint32_t seed = 20260101);

// The document's start URL has no page of its own: gives it one in the top folder, linking to
// the first pages, as a site's home page links to its sections. False when a row failed.
bool AddHomePage(CQDB& db);

}  // namespace pernoly::bench
