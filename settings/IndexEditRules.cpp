/*
 * Decides what the editor's lists show and in which order, from the keyword and page records
 * alone, and keeps the source choice in the database. The row tests combine a record's own off
 * state with the link marks, the source tests decide which rows the three boxes let through, and
 * the comparers return a sign for sorting.
 */
#include "settings/IndexEditRules.h"

#include <algorithm>

#include "Database/QDB.h"
#include "Database/QDBParameterStore.h"
#include "platform/Unicode.h"
#include "settings/Options.h"

namespace pernoly {

bool KeywordRowChecked(const CKeyword& keyword) {
    return !keyword.IsOff();
}

bool KeywordPageUrlRowChecked(const CKeyword& current, const CKeyUrl& url) {
    // The two records load their link lists separately, so the disabled mark is looked for on both
    // sides. A missing entry counts as enabled.
    return !(current.IsLinkDisabled(url.GetId()) || url.IsOff() || url.IsLinkDisabled(current.GetId()));
}

bool UrlRowChecked(const CKeyUrl& url) {
    return !url.IsOff();
}

bool UrlPageKeywordRowChecked(const CKeyUrl& current, const CKeyword& keyword) {
    return !(current.IsLinkDisabled(keyword.GetId()) || keyword.IsOff() ||
             keyword.IsLinkDisabled(current.GetId()));
}

bool SourcePassesBoxes(int source, bool meta, bool extractor, bool user) {
    switch (source) {
        case CKeyword::kMeta:
            return meta;
        case CKeyword::kExtractor:
            return extractor;
        case CKeyword::kMetaExtractor:
            return meta || extractor;
        default:
            return user;
    }
}

bool SourceRowAffected(SourceBox box, int source, bool meta, bool extractor) {
    switch (box) {
        case SourceBox::User:
            return source == CKeyword::kUser;
        case SourceBox::Meta:
            // With the extractor box on, a Meta/Extractor row is listed already, so switching Meta
            // leaves it alone. With it off, the row comes or goes with Meta.
            return source == CKeyword::kMeta || (source == CKeyword::kMetaExtractor && !extractor);
        case SourceBox::Extractor:
            return source == CKeyword::kExtractor || (source == CKeyword::kMetaExtractor && !meta);
    }
    return false;
}

int CompareEditorTexts(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : (a.empty() ? 1 : -1);
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // Folds A to Z and leaves other bytes as they are. "Ab" against "abc" ties on two letters,
        // and the shorter text then sorts first.
        auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
        const int ca = fold(static_cast<unsigned char>(a[i])), cb = fold(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int CompareKeywordRows(const CKeyword& a, const CKeyword& b, int column) {
    // Source codes run from 0 to 3, so the difference cannot overflow.
    if (column == 1) return a.GetSource() - b.GetSource();
    // Phrases in alphabetical order, as the outputs list them; empty texts last.
    const std::string &ta = a.GetText(), &tb = b.GetText();
    if (ta.empty() || tb.empty()) return ta.empty() == tb.empty() ? 0 : (ta.empty() ? 1 : -1);
    return CollationCompare(ta, tb);
}

int CompareUrlRows(const CKeyUrl& a, const CKeyUrl& b, int column) {
    if (column == 1) return CompareEditorTexts(a.GetCanonical(), b.GetCanonical());
    return CompareEditorTexts(a.GetText(), b.GetText());
}

void LoadSourceChoice(CQDB& db, bool& meta, bool& extractor, bool& user) {
    CQDBParameterStore store(db);
    CExtractorOption option;
    option.LoadFromDatabase(store);
    meta = option.GetMeta() != 0;
    extractor = option.GetKey() != 0;
    user = option.GetUser() != 0;
}

int StoreSourceChoice(CQDB& db, bool meta, bool extractor, bool user) {
    CQDBParameterStore store(db);
    CExtractorOption option;
    option.LoadFromDatabase(store);
    // Compared before the setters run, as they overwrite the loaded values. Both sides are reduced
    // to booleans, so a stored 2 equals a ticked box.
    const bool changed = (option.GetMeta() != 0) != meta || (option.GetKey() != 0) != extractor ||
                         (option.GetUser() != 0) != user;
    option.SetMeta(meta ? 1 : 0);
    option.SetKey(extractor ? 1 : 0);
    option.SetUser(user ? 1 : 0);
    option.SaveToDatabase(store);
    return changed ? kChangeIndexData : 0;
}

}  // namespace pernoly
