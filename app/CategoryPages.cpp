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
    // A switched-off output, or one without its generator yet, keeps the disabled page.
    auto output = [&](bool enabled, EOutputKind kind, const char* query) {
        std::string path;
        if (!enabled || !outputPath(kind, path) || path.empty()) return;
        choice.path = path;
        if (query) choice.query = query;
    };
    const std::string siteText = PercentEncode(site);
    const std::string rdfQuery = "?file=" + siteText + ".rdf", cgiQuery = "?data=" + siteText + "_cgi.dat";
    switch (category) {
        case kCategoryWelcome:
            if (exists(helpers + "/welcome.htm")) {
                choice.path = helpers + "/welcome.htm";
            } else {
                choice.path = helpers + "/empty.htm";
                choice.writeText = StringOf(61513);
            }
            break;
        case kCategoryDatabase:
            output(true, EOutputKind::DbPage, nullptr);
            break;
        case kCategoryIndex:
            if (indexTab == 0) output(on.GetIndexHtm() != 0, EOutputKind::HtmIndex, nullptr);
            if (indexTab == 1) output(on.GetIndexJava() != 0, EOutputKind::JavaIndex, nullptr);
            if (indexTab == 2) output(on.GetIndexCgi() != 0, EOutputKind::CgiIndex, cgiQuery.c_str());
            break;
        case kCategorySiteMap:
            if (siteMapTab == 0) output(on.GetTreeHtm() != 0, EOutputKind::HtmlTree, nullptr);
            if (siteMapTab == 1) output(on.GetTreeJava() != 0, EOutputKind::JavaTree, nullptr);
            if (siteMapTab == 2) output(on.GetTreeRdf() != 0, EOutputKind::RdfTree, rdfQuery.c_str());
            break;
        case kCategoryWhatsNew:
            output(on.GetNew() != 0, EOutputKind::WhatNew, nullptr);
            break;
        case kCategoryChannels:
            output(on.GetChannel() != 0, EOutputKind::Channel, nullptr);
            break;
        default:
            if (!exists(choice.path)) choice.writeText = StringOf(61512);
            break;
    }
    return choice;
}

std::string HelperPageText(const std::string& text) {
    return "\n<html><body>\n" + text + "\n</body></html>";
}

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
