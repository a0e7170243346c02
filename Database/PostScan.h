// Post-scan processing: prepares a finished scan's rows for the output generators. Every page
// is made visible again with its own title, pages that link to text pages get HasChildren, the
// user's hidden titles and URLs, title replacements and page titles are applied, the user's
// key-phrase rules (renames and merges, additions, hides) are applied again, after each phrase
// got the spelling most of its occurrences have, to the fresh scan
// tables, and every key phrase gets its origin code. Runs on the GUI thread after the scan's
// threads have ended, in one transaction of the GUI connection; it never asks the id server for
// an id.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace pernoly {

class CPleaseWaitBox;

using SqlParam = std::variant<int32_t, std::string>;
using SqlRow = std::vector<std::optional<std::string>>;  // each column as text, NULL as none

// One connection of the calling thread.
class IPostScanConnection {
public:
    virtual ~IPostScanConnection() = default;
    // Failures are reported by the connection and answer false.
    virtual bool Execute(const std::string& sql, const std::vector<SqlParam>& params = {}) = 0;
    // Visits every row; the cursor stays open while the visitor runs, so the visitor writes
    // only through another connection.
    virtual bool Query(const std::string& sql, const std::vector<SqlParam>& params,
                       const std::function<void(const SqlRow&)>& visit) = 0;
};

// The site database's own (GUI) connection with what post-scan needs beside it.
class IPostScanDatabase : public IPostScanConnection {
public:
    enum Syntax : int { kAccess = 0, kOracle = 1, kOther = 2 };
    virtual int GetSyntax() const = 0;
    // A second connection on the shared services, bound to the calling thread.
    virtual std::unique_ptr<IPostScanConnection> OpenSecondConnection() = 0;
    // The phrase's id, inserted with the next key-phrase mark when new, found or inserted on
    // this connection; 0 on failure.
    virtual int32_t FindOrAddKeyPhrase(const std::string& phrase) = 0;
    // The phrases the finished scan met mostly in another spelling than their row's, each with
    // that spelling (the scan's id server counted them); asked once.
    virtual std::vector<std::pair<int32_t, std::string>> TakeMajoritySpellings() { return {}; }
    // A transaction on this connection; false when the connection cannot hold one (each
    // statement then commits alone). A failed commit is reported and rolled back.
    virtual bool BeginTrans() { return false; }
    virtual bool CommitTrans() { return true; }
};

using PostScanCallback = void (*)(void* userData, const std::string& text);

class CPostScan {
public:
    explicit CPostScan(IPostScanDatabase& database) : m_db(database) {}

    // Without markParents the pages keep HasChildren 0: the caller marks them later, from
    // LinkingPages read on a connection of its own (the reading is most of the step's time,
    // and it need not hold a document file's one writer).
    void Run(PostScanCallback callback, void* userData, bool markParents = true);

    // The steps, each usable alone.
    int32_t CountLinkingRows();
    // One set-based update; the box steps once per page marked.
    void SetHasChildren(CPleaseWaitBox* box);
    // The same for the pages of the linking join, read before; in a transaction of its own.
    void SetHasChildren(CPleaseWaitBox* box, const std::vector<int32_t>& parents);
    int32_t CountPagesWithChildren();
    // The pages with a reference to a page of a text type (the linking join), each once.
    std::vector<int32_t> LinkingPages();
    // Gives every non-empty text of the query's rows a key-phrase id.
    void EnsureKeyPhraseIds(const std::string& sql);
    // Each phrase gets the spelling most of its occurrences have, before the user's rules, so a
    // spelling the user typed stays as typed.
    void ApplyMajoritySpellings();
    void ApplyKeyPhraseRules();
    void SetOriginCodes();

    // The statement text of a step for a dialect.
    static std::string CountLinkingRowsSql(int syntax);
    static const char* HideTitlesSql(int syntax);
    static const char* HideUrlsSql(int syntax);
    static const char* ReplaceTitlesSql(int syntax);
    static const char* SetUserTitlesSql(int syntax);

private:
    void Notify(const std::string& text);
    int32_t FindKeyPhrase(const std::string& phrase);
    void MoveKeyPhraseUrls(int32_t from, int32_t to);
    std::vector<SqlRow> Rows(const std::string& sql, const std::vector<SqlParam>& params = {});

    IPostScanDatabase& m_db;
    PostScanCallback m_callback = nullptr;
    void* m_userData = nullptr;
};

}  // namespace pernoly
