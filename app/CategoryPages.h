// Which page the browser view shows for a category and tab: a generated output, the Welcome page
// or one of the Helpers pages. A pure choice; the view writes a helper page when asked to.
#pragma once

#include <functional>
#include <string>

#include "app/OutputGenerators.h"

namespace pernoly {

class CCategoryOption;

struct CCategoryPageChoice {
    std::string path;       // the file to show
    std::string query;      // appended to the file's URL ("?file=..."), or empty
    std::string writeText;  // when not empty: write this helper page at path first
};

// The output path of a generator kind; false when the view has no generator of that kind.
using OutputPathLookup = std::function<bool(EOutputKind kind, std::string& path)>;
using FileExistsCheck = std::function<bool(const std::string& path)>;

// helpers is the Helpers folder (no trailing "/"); site is the site name for the query of the
// RDF and CGI pages.
CCategoryPageChoice ChooseCategoryPage(int category, int indexTab, int siteMapTab, const CCategoryOption& switches,
                                       const OutputPathLookup& outputPath, const std::string& helpers,
                                       const std::string& site, const FileExistsCheck& exists);

// The small page with the text that stands in for a missing Helpers page.
std::string HelperPageText(const std::string& text);
// The "no help for this category" page: UTF-8, with a link to the maker's home address.
std::string MessagePageText(const std::string& text, const std::string& homeAddress);

}  // namespace pernoly
