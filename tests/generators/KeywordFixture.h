// Small seeded site databases for the keyword-index and statistics tests: pages, key phrases
// and their links written straight into the tables a scan fills.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Database/QDB.h"
#include "platform/Time.h"
#include "tests/Database/DatabaseTestSupport.h"

namespace pernoly::test {

// MIME ids as the schema seeds them.
inline constexpr int kMimeHtml = 1;
inline constexpr int kMimeGif = 2;
inline constexpr int kMimePlain = 3;

struct KeywordPage {
    int id = 0;
    std::string url;
    const char* userTitle = nullptr;  // null: SQL NULL
    int mime = kMimeHtml;
    int hidden = 0;
    const char* title = "";  // the page's own title; null: SQL NULL
    const char* author = nullptr;
    const char* description = nullptr;
    PlatformTime lastModified = kInvalidTime;
    int bad = 0;
};

// Each answers whether every statement succeeded.
bool AddKeywordPage(CQDB& db, const KeywordPage& page);
bool AddPhrase(CQDB& db, int id, const std::string& phrase, int flag = 0);
// A link of a page to a phrase with its source flags (meta, extractor) and its user flag.
bool AddLink(CQDB& db, int urlId, int keyId, int fromMeta, int fromScan, int flag = 0);
// One page per phrase: page i + 1 (http://x/<i + 1>, titled "t") carries phrase i + 1 alone.
bool AddPagePerPhrase(CQDB& db, const std::vector<std::string>& phrases);
// The site's key-phrase sources as the extractor settings store them.
bool SetSources(CQDB& db, int meta, int key, int user);
bool SetParameterText(CQDB& db, const char* section, const char* key, const std::string& value);

// A dozen pages of every kind the keyword queries must sort out: text and plain pages, an
// image, a hidden page, a NULL title, links of each source, a removed link and a phrase hidden
// everywhere.
void SeedMixedSite(CQDB& db);
// Letters, digits and blanks only, which both engines order alike.
void SeedCrossEngineSite(CQDB& db);

}  // namespace pernoly::test
