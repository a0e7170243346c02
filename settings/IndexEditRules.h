// The rules of the index editor's lists, kept apart from the windows: which box a row shows,
// which rows a source box adds or removes, the sort order, and the store of the source choice.
#pragma once

#include <string>

#include "settings/IndexUrlInfo.h"

namespace pernoly {

class CQDB;

// Row states: true for a checked box (active), false for an empty one (switched off).
// Keywords page: a keyword row; a page row under the current keyword.
bool KeywordRowChecked(const CKeyword& keyword);
bool KeywordPageUrlRowChecked(const CKeyword& current, const CKeyUrl& url);
// URLs page: a page row; a keyword row under the current page.
bool UrlRowChecked(const CKeyUrl& url);
bool UrlPageKeywordRowChecked(const CKeyUrl& current, const CKeyword& keyword);

enum class SourceBox { Meta, Extractor, User };

// Whether a keyword of that source is listed with these boxes: 1 needs Meta tags, 2 Extractor,
// 0 User, 3 Meta tags or Extractor.
bool SourcePassesBoxes(int source, bool meta, bool extractor, bool user);
// A box has just been switched; meta and extractor are the boxes' states after the switch.
// Whether a row of that source goes (box switched off) or comes (switched on): a Meta/Extractor
// row only when the other of the two boxes is off, so it stays while one of them is on and is
// never added twice.
bool SourceRowAffected(SourceBox box, int source, bool meta, bool extractor);

// The lists' order: two empty texts are equal, an empty text comes after any other, and other
// texts compare without regard to letter case. Negative, 0 or positive.
int CompareEditorTexts(const std::string& a, const std::string& b);
// Column 0 the phrase, column 1 the source as a number (User first, Meta/Extractor last).
int CompareKeywordRows(const CKeyword& a, const CKeyword& b, int column);
// Column 0 the user title, column 1 the canonical URL.
int CompareUrlRows(const CKeyUrl& a, const CKeyUrl& b, int column);

// The site's source choice (extractor settings Meta, Key, User) as stored.
void LoadSourceChoice(CQDB& db, bool& meta, bool& extractor, bool& user);
// Stores the choice; answers the change bit to set: keyword data when any of the three changed.
int StoreSourceChoice(CQDB& db, bool meta, bool extractor, bool user);

}  // namespace pernoly
