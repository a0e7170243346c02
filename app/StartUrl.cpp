#include "app/StartUrl.h"

#include <algorithm>
#include <strings.h>

#include "settings/Options.h"
#include "settings/UrlEntry.h"

namespace pernoly {

std::string ClassifyStartUrl(const std::string& typed) {
    // The New URLs dialog's rule (a scheme test, so "C:\myfiles\a.htm" is a path), and a file
    // URL to be scanned takes "/" for every backslash.
    std::string url = NormaliseNewEntry(typed);
    if (url.size() >= 5 && strncasecmp(url.c_str(), "file:", 5) == 0) std::replace(url.begin(), url.end(), '\\', '/');
    return url;
}

void RecordStartUrl(CFilterOption& filter, const std::string& url) {
    filter.NewSearchList() = {url};
    auto& history = filter.SearchList();
    if (std::find(history.begin(), history.end(), url) == history.end()) history.push_back(url);
}

}  // namespace pernoly
