// The data API of option parameters, scope lists and user-edit tables.
#include <syslog.h>

#include <cstdlib>

#include "Database/QDB.h"
#include "backend/ParameterStore.h"
#include "platform/MessageBox.h"
#include "platform/StringTable.h"

namespace pernoly {

namespace {

// One list family: its query, the ORDER BY fragment appended when asked, insert, delete, clear.
struct ListFamily {
    // Column order is part of the contract, since callers read the set by column number. For the
    // two stop lists this text already ends in a WHERE with one placeholder for the language.
    const char* get;
    // Starts with a tab or a space because Query() joins it straight onto the select; without that
    // the last word of the query would run into ORDER.
    const char* order;
    // Placeholders are filled by position, so the column list has to follow the order in which the
    // family's Add passes its arguments.
    const char* insert;
    // The WHERE names the columns that identify a row. Add runs this before the insert, so what it
    // matches decides whether a new entry replaces an old one or stands beside it.
    const char* remove;
    // Has no condition: it empties the table, which for the stop lists means the entries of every
    // language.
    const char* clear;
};

// GetStartUrlTitles and GetStartUrlIds join this table by its Canonical text, so an entry shows up
// there only when it equals a stored canonical URL.
const ListFamily kStartUrls{"SELECT Canonical FROM ZOL_OPT_ENUMERATE_HTTP", "\tORDER BY Canonical",
                            "INSERT INTO ZOL_OPT_ENUMERATE_HTTP\t(Canonical)\tVALUES (?)",
                            "DELETE FROM ZOL_OPT_ENUMERATE_HTTP\tWHERE Canonical = ?",
                            "DELETE FROM ZOL_OPT_ENUMERATE_HTTP"};
// Both columns form the key, so one prefix can hold several names: adding ("/a/", "index.html")
// and then ("/a/", "default.htm") leaves two rows.
const ListFamily kIndexFiles{
    "SELECT zol_UrlPrefix,zol_IndexFileName FROM ZOL_OPT_INDEX_FILENAME_203",
    " ORDER BY zol_UrlPrefix,zol_IndexFileName",
    "INSERT INTO ZOL_OPT_INDEX_FILENAME_203 (zol_UrlPrefix,zol_IndexFileName) VALUES (?,?)",
    "DELETE FROM ZOL_OPT_INDEX_FILENAME_203 WHERE zol_UrlPrefix = ? AND zol_IndexFileName = ?",
    "DELETE FROM ZOL_OPT_INDEX_FILENAME_203"};
// Deleting compares the whole text, not the start of it: removing "/a/" leaves an entry "/a/b/" in
// place.
const ListFamily kExclude{"SELECT Prefix FROM ZOL_OPT_PREFIX_EXCLUDE", "\tORDER BY Prefix",
                          "INSERT INTO ZOL_OPT_PREFIX_EXCLUDE (Prefix) VALUES (?)",
                          "DELETE FROM ZOL_OPT_PREFIX_EXCLUDE WHERE Prefix = ?",
                          "DELETE FROM ZOL_OPT_PREFIX_EXCLUDE"};
// Independent of the exclude list: adding a prefix here does not take it out of the other table.
const ListFamily kInclude{"SELECT Prefix FROM ZOL_OPT_PREFIX_INCLUDE", "\tORDER BY Prefix",
                          "INSERT INTO ZOL_OPT_PREFIX_INCLUDE (Prefix) VALUES (?)",
                          "DELETE FROM ZOL_OPT_PREFIX_INCLUDE WHERE Prefix = ?",
                          "DELETE FROM ZOL_OPT_PREFIX_INCLUDE"};
// The prefix is bound as the caller gives it; no case folding happens on the way in.
const ListFamily kLowercase{"SELECT Prefix FROM ZOL_OPT_PREFIX_LOWERCASE", "\tORDER BY Prefix",
                            "INSERT INTO ZOL_OPT_PREFIX_LOWERCASE (Prefix) VALUES (?)",
                            "DELETE FROM ZOL_OPT_PREFIX_LOWERCASE WHERE Prefix = ?",
                            "DELETE FROM ZOL_OPT_PREFIX_LOWERCASE"};
// The language is part of the query itself, so a set can be opened only for one language at a
// time, and the ORDER BY still lands after the WHERE.
const ListFamily kStopPhrases{
    "SELECT ZOL_Phrase FROM ZOL_OPT_STOP_KEYPHRASE_203 WHERE ZOL_Language = ?", "\tORDER BY ZOL_Phrase",
    "INSERT INTO ZOL_OPT_STOP_KEYPHRASE_203 (ZOL_Phrase, ZOL_Language) VALUES (?,?)",
    "DELETE FROM ZOL_OPT_STOP_KEYPHRASE_203 WHERE ZOL_Phrase = ? AND ZOL_Language = ?",
    "DELETE FROM ZOL_OPT_STOP_KEYPHRASE_203"};
// Insert and remove both take the word first and the language second, which is what the "si"
// binding in LANGUAGE_FAMILY relies on.
const ListFamily kStopWords{"SELECT ZOL_Word FROM ZOL_OPT_STOP_WORD_203 WHERE ZOL_Language = ?",
                            "\tORDER BY ZOL_Word",
                            "INSERT INTO ZOL_OPT_STOP_WORD_203 (ZOL_Word,ZOL_Language) VALUES (?,?)",
                            "DELETE FROM ZOL_OPT_STOP_WORD_203 WHERE ZOL_Word = ? AND ZOL_Language = ?",
                            "DELETE FROM ZOL_OPT_STOP_WORD_203"};
// The key is the pair, so a page can have many added phrases and a phrase can be added to many
// pages.
const ListFamily kPhraseAdd{"SELECT Canonical,Phrase FROM ZOL_USER_KEYPHRASE_ADD",
                            "\tORDER BY Canonical,Phrase",
                            "INSERT INTO ZOL_USER_KEYPHRASE_ADD (Canonical,Phrase) VALUES (?,?)",
                            "DELETE FROM ZOL_USER_KEYPHRASE_ADD WHERE Canonical = ? AND Phrase = ?",
                            "DELETE FROM ZOL_USER_KEYPHRASE_ADD"};
// NULL (every page) sorts first on both engines.
const ListFamily kPhraseHide{"SELECT Canonical, Phrase FROM ZOL_USER_KEYPHRASE_HIDE",
                             "\tORDER BY Canonical NULLS FIRST, Phrase",
                             "INSERT INTO ZOL_USER_KEYPHRASE_HIDE\t(Canonical, Phrase)\tVALUES (?,?)",
                             "DELETE FROM ZOL_USER_KEYPHRASE_HIDE\tWHERE Canonical = ? AND Phrase = ?",
                             "DELETE FROM ZOL_USER_KEYPHRASE_HIDE"};
// Only OldPhrase identifies a row, so a later replacement wins: adding ("colour", "color") and
// then ("colour", "hue") leaves just the second.
const ListFamily kPhraseReplace{
    "SELECT OldPhrase,NewPhrase FROM ZOL_USER_KEYPHRASE_REPLACE", "\tORDER BY OldPhrase,NewPhrase",
    "INSERT INTO ZOL_USER_KEYPHRASE_REPLACE\t(OldPhrase,NewPhrase) VALUES (?,?)",
    "DELETE FROM ZOL_USER_KEYPHRASE_REPLACE\tWHERE OldPhrase = ?", "DELETE FROM ZOL_USER_KEYPHRASE_REPLACE"};
// Keyed by the URL alone: a page has one user title, and setting another removes the first.
// Sorting by Canonical is therefore enough to fix the order.
const ListFamily kUserTitles{"SELECT Canonical, Title FROM ZOL_USER_TITLE_SET", "\tORDER BY Canonical",
                             "INSERT INTO ZOL_USER_TITLE_SET\t(Canonical,Title) VALUES (?,?)",
                             "DELETE FROM ZOL_USER_TITLE_SET\tWHERE Canonical = ?",
                             "DELETE FROM ZOL_USER_TITLE_SET"};
// Keyed by the old title. The new title may be NULL, which is why its methods are written out
// below instead of coming from KEYED_PAIR_FAMILY.
const ListFamily kTitleReplace{
    "SELECT OldTitleRE,NewTitleRE FROM ZOL_USER_TITLE_REPLACE", " ORDER BY OldTitleRE",
    "INSERT INTO ZOL_USER_TITLE_REPLACE\t(OldTitleRE,NewTitleRE) VALUES (?,?)",
    "DELETE FROM ZOL_USER_TITLE_REPLACE\tWHERE OldTitleRE = ?", "DELETE FROM ZOL_USER_TITLE_REPLACE"};
// An entry is removed by comparing its stored text with =, so the caller must pass the same
// expression again, not a title that it would match.
const ListFamily kHiddenTitles{"SELECT TitleRE FROM ZOL_USER_TITLE_HIDE", "\tORDER BY TitleRE",
                               "INSERT INTO ZOL_USER_TITLE_HIDE\t(TitleRE) VALUES (?)",
                               "DELETE FROM ZOL_USER_TITLE_HIDE\tWHERE TitleRE = ?",
                               "DELETE FROM ZOL_USER_TITLE_HIDE"};
// As with the hidden titles, the key is the text of the expression, and a delete does not evaluate
// it as a pattern.
const ListFamily kHiddenUrls{"SELECT CanonicalRE FROM ZOL_USER_URL_HIDE", "\tORDER BY CanonicalRE",
                             "INSERT INTO ZOL_USER_URL_HIDE\t(CanonicalRE) VALUES (?)",
                             "DELETE FROM ZOL_USER_URL_HIDE\tWHERE CanonicalRE = ?",
                             "DELETE FROM ZOL_USER_URL_HIDE"};

// Only constants go into the text; values are always bound separately. Query(kExclude, true) gives
// the select on ZOL_OPT_PREFIX_EXCLUDE followed by a tab and ORDER BY Prefix. Callers pass c_str()
// of the temporary result, which lives until the enclosing Select call has returned.
std::string Query(const ListFamily& f, bool ordered) {
    return std::string(f.get) + (ordered ? f.order : "");
}

}  // namespace

// The default stands in for a missing row and for a value that cannot be read. A row whose text
// reads successfully wins over the default, even when that text is empty.
std::string CQDB::GetParameter(const std::string& section, const std::string& key, const std::string& def) {
    auto set =
        Select("SELECT ZOL_KeyValue FROM ZOL_OPT_PARAMETER_203 WHERE ZOL_Section = ? AND ZOL_Keyname = ?",
               "ss", section.c_str(), key.c_str());
    // The type string "ss" above gives one letter for each placeholder: s takes a text pointer, i
    // the address of an integer.
    std::string value;
    // The end test has to come first, so that a column is read only when there is a current row.
    if (set->IsEOF() || !set->GetString(1, value)) return def;
    return value;
}

// The default covers only an absent or unreadable value. Text that is present but not a number
// still goes through AtoiInt32 and does not bring the default back.
int CQDB::GetParameterInt(const std::string& section, const std::string& key, int def) {
    auto set =
        Select("SELECT ZOL_KeyValue FROM ZOL_OPT_PARAMETER_203 WHERE ZOL_Section = ? AND ZOL_Keyname = ?",
               "ss", section.c_str(), key.c_str());
    std::string value;
    if (set->IsEOF() || !set->GetString(1, value)) return def;
    return AtoiInt32(value);
}

// Drops the failure flag, so a 0 from here means either no rows or a failed query. Callers that
// must tell these apart need the overload with the flag.
int CQDB::CountRows(const char* table, const char* condition) {
    bool failed = false;
    return CountRows(table, condition, failed);
}

// A null condition counts the whole table; otherwise the condition is the text after WHERE,
// without the keyword. The flag is overwritten on each call, so its earlier value does not matter.
int CQDB::CountRows(const char* table, const char* condition, bool& failed) {
    // Table and condition are the program's own constants, never outside text.
    std::string sql =
        std::string("SELECT COUNT(*) FROM ") + table + (condition ? std::string(" WHERE ") + condition : "");
    // Nothing is bound, so any value in the condition must already be written into its text.
    auto set = Select(sql.c_str());
    int32_t n = 0;
    // The flag starts from the state of the set and is then only raised, when a row exists but its
    // count cannot be read.
    failed = set->Failed();
    if (!set->IsEOF() && !set->GetInt(1, n)) failed = true;
    // On failure the result is forced to 0, so that a half-read number never reaches the caller.
    return failed ? 0 : n;
}

// Generates the four methods of a list whose single text is its key. Add checks the text before it
// deletes, so a refused text leaves the stored row alone. Deleting first keeps one row for a text
// added twice, and the answer is that of the insert.
#define ONE_TEXT_FAMILY(Get, Add, Del, Clr, F)       \
    std::unique_ptr<CQSet> CQDB::Get(bool ordered) { \
        return Select(Query(F, ordered).c_str());    \
    }                                                \
    bool CQDB::Del(const std::string& a) {           \
        return Execute(F.remove, "s", a.c_str());    \
    }                                                \
    bool CQDB::Add(const std::string& a) {           \
        if (!FitsColumn(a)) return false;            \
        Del(a);                                      \
        return Execute(F.insert, "s", a.c_str());    \
    }                                                \
    bool CQDB::Clr() {                               \
        return Execute(F.clear);                     \
    }

// The order of the names matters: Add and Delete have the same signature here, so swapping them
// would still compile and would make each do the other's work.
ONE_TEXT_FAMILY(GetStartUrls, AddStartUrl, DeleteStartUrl, ClearStartUrls, kStartUrls)
ONE_TEXT_FAMILY(GetExcludePrefixes, AddExcludePrefix, DeleteExcludePrefix, ClearExcludePrefixes, kExclude)
ONE_TEXT_FAMILY(GetIncludePrefixes, AddIncludePrefix, DeleteIncludePrefix, ClearIncludePrefixes, kInclude)
ONE_TEXT_FAMILY(GetLowercasePrefixes, AddLowercasePrefix, DeleteLowercasePrefix, ClearLowercasePrefixes,
                kLowercase)
ONE_TEXT_FAMILY(GetHiddenTitles, AddHiddenTitle, DeleteHiddenTitle, ClearHiddenTitles, kHiddenTitles)
ONE_TEXT_FAMILY(GetHiddenUrls, AddHiddenUrl, DeleteHiddenUrl, ClearHiddenUrls, kHiddenUrls)
#undef ONE_TEXT_FAMILY

// Two texts, both of them the key.
#define TWO_TEXT_FAMILY(Get, Add, Del, Clr, F)                   \
    std::unique_ptr<CQSet> CQDB::Get(bool ordered) {             \
        return Select(Query(F, ordered).c_str());                \
    }                                                            \
    bool CQDB::Del(const std::string& a, const std::string& b) { \
        return Execute(F.remove, "ss", a.c_str(), b.c_str());    \
    }                                                            \
    bool CQDB::Add(const std::string& a, const std::string& b) { \
        if (!FitsColumn(a) || !FitsColumn(b)) return false;      \
        Del(a, b);                                               \
        return Execute(F.insert, "ss", a.c_str(), b.c_str());    \
    }                                                            \
    bool CQDB::Clr() {                                           \
        return Execute(F.clear);                                 \
    }

// Two texts keyed by the first.
#define KEYED_PAIR_FAMILY(Get, Add, Del, Clr, F)                 \
    std::unique_ptr<CQSet> CQDB::Get(bool ordered) {             \
        return Select(Query(F, ordered).c_str());                \
    }                                                            \
    bool CQDB::Del(const std::string& a) {                       \
        return Execute(F.remove, "s", a.c_str());                \
    }                                                            \
    bool CQDB::Add(const std::string& a, const std::string& b) { \
        if (!FitsColumn(a) || !FitsColumn(b)) return false;      \
        Del(a);                                                  \
        return Execute(F.insert, "ss", a.c_str(), b.c_str());    \
    }                                                            \
    bool CQDB::Clr() {                                           \
        return Execute(F.clear);                                 \
    }

// A text and a language, both the key.
#define LANGUAGE_FAMILY(Get, Add, Del, Clr, F)                     \
    std::unique_ptr<CQSet> CQDB::Get(bool ordered, int language) { \
        return Select(Query(F, ordered).c_str(), "i", &language);  \
    }                                                              \
    bool CQDB::Del(const std::string& a, int language) {           \
        return Execute(F.remove, "si", a.c_str(), &language);      \
    }                                                              \
    bool CQDB::Add(const std::string& a, int language) {           \
        if (!FitsColumn(a)) return false;                          \
        Del(a, language);                                          \
        return Execute(F.insert, "si", a.c_str(), &language);      \
    }                                                              \
    bool CQDB::Clr() {                                             \
        return Execute(F.clear);                                   \
    }

TWO_TEXT_FAMILY(GetIndexFileNames, AddIndexFileName, DeleteIndexFileName, ClearIndexFileNames, kIndexFiles)
TWO_TEXT_FAMILY(GetKeyPhraseAdditions, AddKeyPhraseAddition, DeleteKeyPhraseAddition, ClearKeyPhraseAdditions,
                kPhraseAdd)
KEYED_PAIR_FAMILY(GetKeyPhraseReplacements, AddKeyPhraseReplacement, DeleteKeyPhraseReplacement,
                  ClearKeyPhraseReplacements, kPhraseReplace)
KEYED_PAIR_FAMILY(GetUserTitles, AddUserTitle, DeleteUserTitle, ClearUserTitles, kUserTitles)
LANGUAGE_FAMILY(GetStopKeyPhrases, AddStopKeyPhrase, DeleteStopKeyPhrase, ClearStopKeyPhrases, kStopPhrases)
LANGUAGE_FAMILY(GetStopWords, AddStopWord, DeleteStopWord, ClearStopWords, kStopWords)
#undef TWO_TEXT_FAMILY
#undef KEYED_PAIR_FAMILY
#undef LANGUAGE_FAMILY

std::unique_ptr<CQSet> CQDB::GetHiddenKeyPhrases(bool ordered) {
    // The first column is NULL for a phrase hidden on every page, so readers of the set must
    // expect a missing URL.
    return Select(Query(kPhraseHide, ordered).c_str());
}
// A null and an empty URL both mean the entry for every page. Only that one goes; entries that
// hide the same phrase on single pages stay.
bool CQDB::DeleteHiddenKeyPhrase(const std::string* url, const std::string& phrase) {
    if (url && !url->empty()) return Execute(kPhraseHide.remove, "ss", url->c_str(), phrase.c_str());
    // Needs its own statement because in SQL a comparison "Canonical = NULL" is never true, so the
    // shared delete would match no row.
    return Execute("DELETE FROM ZOL_USER_KEYPHRASE_HIDE\tWHERE Canonical IS NULL AND Phrase = ?", "s",
                   phrase.c_str());
}
// Hides a phrase on one page or on all of them, and keeps one row for each pair of URL and phrase.
bool CQDB::AddHiddenKeyPhrase(const std::string* url, const std::string& phrase) {
    // An empty URL means every page, as its Delete takes it; storing '' would pile up rows.
    const char* canonical = url && !url->empty() ? url->c_str() : nullptr;
    // A non-null canonical implies a non-null url, which makes the dereference valid. Both texts
    // are checked before the delete, so a refusal changes nothing.
    if ((canonical && !FitsColumn(*url)) || !FitsColumn(phrase)) return false;
    // Gets url rather than canonical, which is equivalent because the delete applies the same
    // null-or-empty test. Adding "foo" twice with an empty URL removes the NULL row and then
    // writes it again, leaving one.
    DeleteHiddenKeyPhrase(url, phrase);
    // The null pointer is what puts NULL in the column, and that is the row the IS NULL delete
    // finds later.
    return Execute(kPhraseHide.insert, "ss", canonical, phrase.c_str());
}
// Removes the entries for single pages and those for every page alike.
bool CQDB::ClearHiddenKeyPhrases() {
    return Execute(kPhraseHide.clear);
}

std::unique_ptr<CQSet> CQDB::GetTitleReplacements(bool ordered) {
    return Select(Query(kTitleReplace, ordered).c_str());
}
// Matches the stored old title as plain text; the replacement text plays no part.
bool CQDB::DeleteTitleReplacement(const std::string& oldTitle) {
    return Execute(kTitleReplace.remove, "s", oldTitle.c_str());
}
// The new title is a pointer so that null can be told from an empty text; null is passed on to the
// insert as it is.
bool CQDB::AddTitleReplacement(const std::string& oldTitle, const std::string* newTitle) {
    // The new title is checked only when there is one. Both checks precede the delete, so the
    // earlier replacement survives a refused text.
    if (!FitsColumn(oldTitle) || (newTitle && !FitsColumn(*newTitle))) return false;
    DeleteTitleReplacement(oldTitle);
    return Execute(kTitleReplace.insert, "ss", oldTitle.c_str(), newTitle ? newTitle->c_str() : nullptr);
}
bool CQDB::ClearTitleReplacements() {
    return Execute(kTitleReplace.clear);
}

// The FTP and file enumeration lists have no table in this schema: every call says so in the
// log and answers as an empty list would, so that nothing is stored (nor any FTP password).
void CQDB::NoEnumerationTable(const char* table, const char* method) const {
    // The caller passes its own name, since the log line would otherwise show only this helper. No
    // argument of the list call is handed over, so none can end up in the log.
    SystemLog(LOG_NOTICE, std::string("CQDB::") + method + ": the site database has no table " + table +
                              "; nothing is read or stored");
}

// The order flag is ignored, as there are no rows to sort.
std::unique_ptr<CQSet> CQDB::GetEnumerateFtp(bool) {
    NoEnumerationTable("ZOL_OPT_ENUMERATE_FTP", "GetEnumerateFtp");
    // Returns a real set on an empty statement handle rather than a null pointer, so the usual
    // loop up to IsEOF() works without a special case.
    return std::make_unique<CQSet>(this, 1, SQLHSTMT{}, nullptr);
}
// The parameters are unnamed, so the body cannot use or log any of the texts. The result is false,
// because the entry was not kept.
bool CQDB::AddEnumerateFtp(const std::string&, const std::string&, const std::string&, const std::string&,
                           const std::string&) {
    NoEnumerationTable("ZOL_OPT_ENUMERATE_FTP", "AddEnumerateFtp");
    return false;
}
// Answers false as the add does, so that a caller does not take it for a completed deletion.
bool CQDB::DeleteEnumerateFtp(const std::string&, const std::string&) {
    NoEnumerationTable("ZOL_OPT_ENUMERATE_FTP", "DeleteEnumerateFtp");
    return false;
}
// This false comes without a statement having run, so it does not point to a database error.
bool CQDB::ClearEnumerateFtp() {
    NoEnumerationTable("ZOL_OPT_ENUMERATE_FTP", "ClearEnumerateFtp");
    return false;
}
// Works like GetEnumerateFtp: one log line, then a set without rows that the caller can loop over.
std::unique_ptr<CQSet> CQDB::GetEnumerateFiles(bool) {
    NoEnumerationTable("ZOL_OPT_ENUMERATE_FILE", "GetEnumerateFiles");
    return std::make_unique<CQSet>(this, 1, SQLHSTMT{}, nullptr);
}
// False tells the caller that the entry will not come back from GetEnumerateFiles.
bool CQDB::AddEnumerateFile(const std::string&, const std::string&) {
    NoEnumerationTable("ZOL_OPT_ENUMERATE_FILE", "AddEnumerateFile");
    return false;
}
// Runs no statement; the argument is neither looked up nor logged.
bool CQDB::DeleteEnumerateFile(const std::string&) {
    NoEnumerationTable("ZOL_OPT_ENUMERATE_FILE", "DeleteEnumerateFile");
    return false;
}
// Returns false even though the list is empty afterwards, so the result cannot serve as a test for
// emptiness.
bool CQDB::ClearEnumerateFiles() {
    NoEnumerationTable("ZOL_OPT_ENUMERATE_FILE", "ClearEnumerateFiles");
    return false;
}

}  // namespace pernoly
