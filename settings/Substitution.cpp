/*
 * Replaces and hides key phrases and page titles, changing the stored data and also recording the
 * substitution. CSubstitution adds one row list per mode: Rows loads it on first use, and Replace
 * and Delete work on the loaded rows, so Rows has to be called before them. Both change the list
 * first and then, if connected, the database; they return a message only when the request cannot
 * be carried out on the list.
 */
#include "settings/Substitution.h"

#include "Database/QDB.h"
#include "platform/Shell.h"

namespace pernoly {

namespace {

// Pages that keep a title the user gave them: post-scan sets those last, over any replacement.
const char kNotUserTitled[] =
    " AND Id NOT IN (SELECT ZOL_URL_CANONICAL_203.ZOL_Id FROM ZOL_URL_CANONICAL_203, ZOL_USER_TITLE_SET WHERE "
    "ZOL_USER_TITLE_SET.Canonical = ZOL_URL_CANONICAL_203.ZOL_Canonical)";
const char kTitleIs[] = " WHERE Title = ?";
// The parentheses are needed because kNotUserTitled may follow and AND binds tighter than OR. Like
// kTitleIs it has one parameter, so callers bind the same values for both.
const char kTitleIsOrNone[] = " WHERE (Title = ? OR Title IS NULL OR Title = '')";

const char* TitleCondition(const std::string& title) { return title == kNoTitle ? kTitleIsOrNone : kTitleIs; }

}  // namespace

bool ReplaceKeyPhrase(CQDB& db, const std::string& oldPhrase, const std::string& newPhrase) {
    bool ok = true;
    const int32_t oldId = db.FindKeyPhrase(oldPhrase);
    if (oldId > 0) {
        const int32_t newId = db.FindKeyPhrase(newPhrase);
        // The phrase's own id (a change of letter case only) is no other phrase.
        if (newId <= 0 || newId == oldId) {
            ok = db.RenameKeyPhrase(oldId, newPhrase);
        } else {
            // The new phrase exists under another id, so the two are merged: with ids 4 and 9,
            // MoveKeyPhraseUrls(4, 9) runs, and the old phrase is deleted only if that succeeded.
            ok = db.MoveKeyPhraseUrls(oldId, newId) && db.DeleteKeyPhrase(oldPhrase);
        }
    }
    // The call stands before ok so that the replacement is recorded even when the phrase is not
    // found or its update failed.
    return db.AddKeyPhraseReplacement(oldPhrase, newPhrase) && ok;
}

bool HideKeyPhrase(CQDB& db, const std::string& phrase) {
    bool ok = true;
    const int32_t id = db.FindKeyPhrase(phrase);
    if (id > 0) {
        int32_t flag = 0;
        if (auto set = db.Select("SELECT ZOL_Keyphrase_flag FROM ZOL_KEYPHRASE_203 WHERE ZOL_Id = ?", "i", &id);
            !set->IsEOF())
            set->GetInt(1, flag);
        // Only the lowest bit is set and the rest is written back as read: 4 becomes 5, and 5
        // stays 5.
        flag |= 1;
        ok = db.Execute("UPDATE ZOL_KEYPHRASE_203 SET ZOL_Keyphrase_flag = ? WHERE ZOL_Id = ?", "ii", &flag, &id);
    }
    return db.AddHiddenKeyPhrase(nullptr, phrase) && ok;
}

bool ReplaceTitle(CQDB& db, const std::string& oldTitle, const std::string& newTitle) {
    // Title keeps its text and only UserTitle changes, so the same condition can match again
    // later. The new title is bound first, following the order of the parameters.
    const std::string sql = std::string("UPDATE ZOL_URL_INFO SET UserTitle = ?") + TitleCondition(oldTitle) + kNotUserTitled;
    const bool ok = db.Execute(sql.c_str(), "ss", newTitle.c_str(), oldTitle.c_str());
    return db.AddTitleReplacement(oldTitle, &newTitle) && ok;
}

bool HideTitle(CQDB& db, const std::string& title) {
    // Pages with a user title are hidden as well, since kNotUserTitled is not appended here.
    const std::string sql = std::string("UPDATE ZOL_URL_INFO SET UserHidden = 1") + TitleCondition(title);
    const bool ok = db.Execute(sql.c_str(), "s", title.c_str());
    return db.AddHiddenTitle(title) && ok;
}

const std::vector<CSubstitution::Row>& CSubstitution::Rows(int mode) {
    if (!m_loaded[Index(mode)]) Load(mode);
    return m_rows[Index(mode)];
}

void CSubstitution::Load(int mode) {
    std::vector<Row>& rows = m_rows[Index(mode)];
    // Set before the connection test, so without a database the empty list counts as loaded and
    // Rows does not query again.
    m_loaded[Index(mode)] = true;
    rows.clear();
    if (!m_db || !m_db->IsConnected()) return;
    if (mode == kKeywords) {
        for (auto set = m_db->Select("SELECT zol_Phrase FROM ZOL_KEYPHRASE_203 ORDER BY zol_Phrase"); !set->IsEOF();
             set->MoveNext()) {
            Row row;
            set->GetString(1, row.current);
            rows.push_back(std::move(row));
        }
        return;
    }
    // NULL and the empty text (and a page titled so) are one placeholder row; it goes first,
    // where the engines disagree about NULLs.
    bool untitled = false;
    for (auto set = m_db->Select("SELECT DISTINCT Title FROM ZOL_URL_INFO ORDER BY Title"); !set->IsEOF();
         set->MoveNext()) {
        Row row;
        set->GetString(1, row.current);
        if (row.current.empty() || row.current == kNoTitle) {
            untitled = true;
            continue;
        }
        rows.push_back(std::move(row));
    }
    // Titles NULL, "" and "About" give two rows, kNoTitle and "About".
    if (untitled) rows.insert(rows.begin(), Row{kNoTitle, std::string()});
}

std::string CSubstitution::Replace(int mode, std::string& replaceText, std::string& withText) {
    replaceText = TrimString(replaceText);
    withText = TrimString(withText);
    // Nothing to do for equal texts; an empty With text would name no phrase or title.
    if (replaceText == withText || withText.empty()) return std::string();
    bool matched = false;
    for (Row& row : m_rows[Index(mode)]) {
        // Keywords are selected without DISTINCT, so the loop goes on after a match. The current
        // text stays, and the row can be found and replaced again.
        if (row.current != replaceText) continue;
        row.substitution = withText;
        matched = true;
    }
    if (!matched) return std::string("Cannot find ") + (mode == kTitles ? "Title" : "Keyword") + " \"" + replaceText + "\".";
    if (m_db && m_db->IsConnected()) {
        if (mode == kTitles)
            ReplaceTitle(*m_db, replaceText, withText);
        else
            ReplaceKeyPhrase(*m_db, replaceText, withText);
    }
    replaceText.clear();
    withText.clear();
    return std::string();
}

std::string CSubstitution::Delete(int mode, int row, std::string& replaceText, std::string& withText) {
    std::vector<Row>& rows = m_rows[Index(mode)];
    if (row < 0 || static_cast<size_t>(row) >= rows.size())
        return std::string("Please select a ") + (mode == kTitles ? "title" : "keyword") + " to delete.";
    // Copied because erase removes the row. Later rows move up by one, so row numbers taken before
    // the call no longer fit them.
    const std::string text = rows[static_cast<size_t>(row)].current;
    rows.erase(rows.begin() + row);
    if (m_db && m_db->IsConnected()) {
        if (mode == kTitles)
            HideTitle(*m_db, text);
        else
            HideKeyPhrase(*m_db, text);
    }
    replaceText.clear();
    withText.clear();
    return std::string();
}

}  // namespace pernoly
