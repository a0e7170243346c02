/*
 * Decides which page to show for a category and builds the HTML for simple text pages. The choice
 * starts as the disabled page and is replaced only when a better one is available, so each early
 * return leaves a usable path.
 */
#include "app/CategoryPages.h"

#include "platform/StringTable.h"
#include "platform/Text.h"
#include "settings/CategoryOption.h"

namespace pernoly {

CCategoryPageChoice ChooseCategoryPage(int category, int indexTab, int siteMapTab, const CCategoryOption& on,
                                       const OutputPathLookup& outputPath, const std::string& helpers,
                                       const std::string& site, const FileExistsCheck& exists) {
    CCategoryPageChoice choice;
    choice.path = helpers + "/disabled.htm";
    if (category == kCategoryWelcome) {
        // The fallback comes with its text in writeText, while an existing welcome page leaves
        // that empty.
        if (exists(helpers + "/welcome.htm")) {
            choice.path = helpers + "/welcome.htm";
        } else {
            choice.path = helpers + "/empty.htm";
            choice.writeText = StringOf(61513);
        }
        return choice;
    }
    // Categories outside the range stop here and never reach the output table.
    if (category < kCategoryWelcome || category >= kCategoryCount) {
        if (!exists(choice.path)) choice.writeText = StringOf(61512);
        return choice;
    }
    // A switched-off output, or one without its generator yet, keeps the disabled page.
    const COutputKindInfo* info = OutputKindAt(category, indexTab, siteMapTab);
    std::string path;
    // The order matters: info is tested before it is dereferenced, and the path is looked up only
    // for an output that is switched on.
    if (!info || !OutputSwitchOn(*info, on) || !outputPath(info->kind, path) || path.empty()) return choice;
    choice.path = path;
    // Only the site is percent-encoded; key and suffix go in as the table gives them.
    if (info->queryKey)
        choice.query = std::string("?") + info->queryKey + "=" + PercentEncode(site) + info->queryFileSuffix;
    return choice;
}

// The text is inserted as it stands, so markup in it takes effect.
std::string HelperPageText(const std::string& text) {
    return "\n<html><body>\n" + text + "\n</body></html>";
}

// homeAddress lands inside a double-quoted attribute, so it must not contain a double quote.
std::string MessagePageText(const std::string& text, const std::string& homeAddress) {
    // The program's text is UTF-8; so is the page.
    return "\n<html><head>\n"
           "<meta http-equiv=\"Content-Type\"\n"
           "content=\"text/html; charset=utf-8\">\n"
           "<title>Pernoly 2.0</title></head>\n"
           "<body bgcolor=\"#FFFFFF\"><h2>\n"
           "<font color=\"#FF0000\" face=\"Arial Black\">\n" +
           text +
           "\n</font></h2><hr>\n"
           "<p><a href=\"" +
           homeAddress +
           "\">Visit the Pernoly home page</a></p>\n"
           "<p>&nbsp;</p></body></html>\n";
}

}  // namespace pernoly
