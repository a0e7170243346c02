// The body of the What's New page: a table of the listed pages (title as a link, date of last
// modification), written between the template's head and rest. Lines end with CR LF.
#pragma once

#include <string>

#include "generators/NewPages.h"
#include "generators/WhatNewOption.h"

namespace pernoly {

// The table head; its last line gets its line end from the row or table end that follows.
void AppendWhatNewHead(std::string& out, const CWhatNewOption& option);
void AppendWhatNewRow(std::string& out, const CWhatNewOption& option, const CNewPage& page);
// The one row of a table without pages, so that an empty list says why it is empty.
void AppendWhatNewNoRows(std::string& out, const CWhatNewOption& option);
void AppendWhatNewEnd(std::string& out);

// The face attribute with its leading blank, quoted and escaped; empty for no face and for
// "Browser default", which leave the face to the browser.
std::string WhatNewFaceAttribute(const char* face);

}  // namespace pernoly
