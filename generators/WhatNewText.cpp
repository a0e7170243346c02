/*
 * Appends the What's New table to a string piece by piece: the head first, then one row per page
 * or the single "no page" row, then the table end. Rows begin with a line end and finish without
 * one, so each piece closes the line of the piece before it and the order of calls matters.
 */
#include "generators/WhatNewText.h"

#include <strings.h>

#include "generators/Escape.h"
#include "platform/StringTable.h"

namespace pernoly {

namespace {
constexpr const char* kCrLf = "\r\n";

// "<font size=S face="F" color=#C>" of the table rows.
std::string RowFont(const CWhatNewOption& option) {
    // The face attribute brings its own leading blank, so no blank is added here; size 2 with no
    // face gives "size=2 color=...".
    return "<font size=" + std::to_string(option.GetFontSize()) + WhatNewFaceAttribute(option.GetFontFace()) +
           " color=#" + CWhatNewOption::ColorToHex(option.GetForeColor()) + ">";
}
}  // namespace

std::string WhatNewFaceAttribute(const char* face) {
    // The null test must come first, because strcasecmp may not be given a null pointer. The
    // comparison ignores case, so "browser default" also yields no attribute.
    if (!face || !*face || strcasecmp(face, "Browser default") == 0) return {};
    return " face=\"" + EscapeHtml(face) + "\"";
}

void AppendWhatNewHead(std::string& out, const CWhatNewOption& option) {
    out += kCrLf;
    out += "<body bgcolor=#" + CWhatNewOption::ColorToHex(option.GetBackColor()) + ">" + kCrLf;
    out += "<font color=#" + CWhatNewOption::ColorToHex(option.GetForeColor()) + ">" + kCrLf;
    out += "<table border=\"1\" cellpadding=\"6\" cellspacing=\"0\" width=\"100%\">\r\n"
           "<tr><td align=\"center\" width=\"80%\" bgcolor=\"#C0C0C0\"> <font size=\"3\" color=\"#FFFFFF\">\r\n"
           "<b> Page Title  </b></font></td>\r\n"
           "<td align=\"center\" width=\"20%\" bgcolor=\"#C0C0C0\"> <font size=\"3\" color=\"#FFFFFF\">\r\n"
           "<b> Last Modified </b></font></td>\r\n"
           "</tr>";
}

void AppendWhatNewRow(std::string& out, const CWhatNewOption& option, const CNewPage& page) {
    // Fetched from the string table once, at the first row, and kept for the life of the process.
    static const std::string dateFormat = StringOf(168);
    const std::string font = RowFont(option);
    out += "\r\n<tr><td align=\"left\" width=\"80%\">\r\n";
    out += font;
    out += "\r\n<a href=\"";
    out += EscapeHtml(page.url);
    out += "\"> ";
    out += EscapeHtml(page.title);
    out += "\r\n </a></font></td>\r\n<td align=\"center\" width=\"20%\">\r\n";
    out += font;
    out += FormatLocalTime(page.modified, dateFormat.c_str());
    out += "\r\n </font></td></tr>";
}

void AppendWhatNewNoRows(std::string& out, const CWhatNewOption& option) {
    // The cell spans both columns, title and date; a third column would need this number raised.
    out += "\r\n<tr><td colspan=\"2\" align=\"center\">\r\n";
    out += RowFont(option);
    out += "No page changed in the last " + std::to_string(option.GetModified()) + " days";
    out += "\r\n </font></td></tr>";
}

void AppendWhatNewEnd(std::string& out) { out += "\r\n</table>\r\n"; }

}  // namespace pernoly
