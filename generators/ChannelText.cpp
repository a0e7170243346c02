/*
 * Builds the channel output as strings. The three append functions add to one buffer in the order
 * header, items, end, and the caller may flush that buffer between items. Titles and URLs are
 * escaped here, so callers pass them unescaped. The instructions page is a fixed text around a
 * single link.
 */
#include "generators/ChannelText.h"

#include "generators/Escape.h"

namespace pernoly {

void AppendChannelHeader(std::string& out, const std::string& title, const std::string& self, int32_t frequency) {
    const std::string t = EscapeXml(title);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<CHANNEL  \r\nTitle = \"";
    out += t;
    // The title serves as the abstract too, so it is escaped once and used twice.
    out += "\"\r\nAbstract = \"";
    out += t;
    out += "\"\r\nSELF = \"";
    out += EscapeXml(self);
    out += "\"\r\nFrequency = \"";
    out += std::to_string(frequency);
    out += "\"\r\n>";
}

void AppendChannelItem(std::string& out, const std::string& title, const std::string& url) {
    // The line break comes first because the header and the items end without one; a header, two
    // items and the end line therefore join without blank lines.
    out += "\r\n<ITEM \r\nTitle = \"";
    out += EscapeXml(title);
    out += "\"\r\nHREF= \"";
    out += EscapeXml(url);
    out += "\"\r\n>\r\n</ITEM>";
}

void AppendChannelEnd(std::string& out) { out += "\r\n</CHANNEL>"; }

std::string ChannelInstructionsPage(const std::string& channelFileUrl) {
    std::string page =
        "\r\n"
        "<html>\r\n"
        "<HEAD>\r\n"
        "<meta name=\"Author\" content=\"Pernoly\">\r\n"
        "<TITLE>channels.htm</TITLE>\r\n"
        "</HEAD>\r\n"
        "<BODY BGCOLOR=\"white\">\r\n"
        "<p><big><font face=\"Arial\"><strong>Instructions:</strong></font></big>\r\n"
        "<ul>\r\n"
        "<li><font face=\"Arial\"><strong>Test</strong> the channel Pernoly has created for your site\r\n"
        "by selecting the &quot;Add Active Channel&quot; button below.\r\n"
        "Note that you must have Internet Explorer 4.0 installed on your PC\r\n"
        "before testing the channel feature.</font></li>\r\n"
        "</ul>\r\n"
        "<p align=\"center\"><a href=\"";
    // The caller percent-encodes the link but leaves the markup escaping to this line; doing it
    // earlier as well would escape ampersands twice.
    page += EscapeHtml(channelFileUrl);
    // The image is named without a folder, so iechannel.gif has to lie beside the page.
    page +=
        "\">\r\n"
        "<font face=\"Arial\">\r\n"
        "<IMG SRC = \"iechannel.gif\" width=\"138\" height=\"24\"\r\n"
        "alt=\"iechannel.gif (1779 bytes)\" border=\"0\">\r\n"
        "</font></a></p>\r\n"
        "<ul>\r\n"
        " <li><font face=\"Arial\"><strong>Edit</strong> the Channel options by selecting the edit\tbutton.\r\n"
        "</font></li>\r\n"
        "<li><font face=\"Arial\"><strong>Publish</strong> the channel to your site by selecting the\r\n"
        "Publish button from the toolbar. Pernoly will upload the .cdf channel file to your site.\r\n"
        "You will then need to add a link to the channel file from a page on your site.\r\n"
        "</font></li>\r\n"
        "</ul>\r\n"
        "\t<p><font face=\"Arial\">&nbsp;</font></p>\r\n"
        "<p>&nbsp;</p>\r\n"
        "</BODY>\r\n"
        "</HTML>";
    return page;
}

}  // namespace pernoly
