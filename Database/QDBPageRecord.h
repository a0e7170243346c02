// What the info updater writes about one checked page: the fields of the crawl's result record
// that reach the site database, copied at the boundary so the database layer depends on no
// crawl type.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Time.h"

namespace pernoly {

struct CQDBPageRecord {
    struct Link {
        std::string url;  // canonical form, without a user part
        std::string fragment;
        int kind = 0;
        std::string text;
        int32_t id = 0;  // the URL's id when the submitter knew it; 0: not known
    };
    struct KeyPhrase {
        std::string phrase;
        bool fromScan = false;
        bool fromMeta = false;
    };
    struct Meta {
        std::string name, content;
    };

    bool unchanged = false;
    std::string contentType;
    std::string author;
    PlatformTime lastModified = kInvalidTime;
    PlatformTime checked = kInvalidTime;
    std::string title;
    std::string description;
    int64_t size = -1;
    uint32_t severity = 0;
    int statusCode = 0;
    uint32_t statusStringId = 0;
    std::string statusArgument;
    std::vector<Link> links;
    std::vector<std::string> anchors;
    std::vector<KeyPhrase> keyPhrases;
    std::vector<Meta> metas;
};

}  // namespace pernoly
