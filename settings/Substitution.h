// The substitution dialog's lists and edits over a site database, without a window: key
// phrases and page titles replaced or hidden. Each change is written to the site's tables at
// once and recorded as a rule, which post-scan processing applies again after the next scan.
#pragma once

#include <string>
#include <vector>

namespace pernoly {

class CQDB;

// The row that stands for every page without a title (no Title, or an empty one).
inline constexpr const char* kNoTitle = "(no title)";

// The immediate changes, each with its rule. False when a statement failed.
// A phrase renamed, or merged into the phrase that already has the new text.
bool ReplaceKeyPhrase(CQDB& db, const std::string& oldPhrase, const std::string& newPhrase);
// A phrase hidden on every page.
bool HideKeyPhrase(CQDB& db, const std::string& phrase);
// The pages with the title (kNoTitle: also the untitled ones) shown with the new title, except
// pages that have a user title of their own.
bool ReplaceTitle(CQDB& db, const std::string& oldTitle, const std::string& newTitle);
// The pages with the title (kNoTitle: also the untitled ones) hidden.
bool HideTitle(CQDB& db, const std::string& title);

class CSubstitution {
public:
    enum { kKeywords = 0, kTitles = 1 };
    struct Row {
        std::string current;
        std::string substitution;
    };

    // Without a database the lists stay empty.
    explicit CSubstitution(CQDB* db) : m_db(db) {}

    // The mode's rows, read from the database the first time they are asked for.
    const std::vector<Row>& Rows(int mode);
    bool Loaded(int mode) const { return m_loaded[Index(mode)]; }

    // Replace (also Enter): both texts trimmed; equal texts do nothing. Rows whose text equals
    // the Replace text get the With text; when some did, the database changes and both texts
    // are cleared, else the message to show (exclamation icon) is answered.
    std::string Replace(int mode, std::string& replaceText, std::string& withText);
    // Delete of a row: the message to show when none is selected, else the row goes, the
    // database changes and both texts are cleared.
    std::string Delete(int mode, int row, std::string& replaceText, std::string& withText);

private:
    static int Index(int mode) { return mode == kTitles ? 1 : 0; }
    void Load(int mode);

    CQDB* m_db;
    std::vector<Row> m_rows[2];
    bool m_loaded[2] = {false, false};
};

}  // namespace pernoly
