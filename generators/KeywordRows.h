// What the HTML and the Java keyword index read: the visible text pages, the key phrases and the
// links between them, each table read once in a few light queries and joined here.
//
// The pages' orders come from the database, so each engine keeps its own collation for them: the
// pages come in the order of their canonical URLs, and every page carries the dense rank of its
// user title (NULL first), so two titles the collation holds equal share a rank. A link list
// sorted by (title rank, page position) or (title rank, page id) is then the order an ORDER BY on
// those columns gives. The phrases are one per case folding and in alphabetical order (the root
// collation), the same on every engine.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Unicode.h"

namespace pernoly {

class CQDB;
enum class EKeywordLinkRows;

struct KeywordPage {
    int32_t id = 0;
    std::string url;  // the canonical URL; empty for a page without one
    std::string title;
    int32_t titleRank = 0;
    // The page's links that pass the source filter and are not removed, whatever their phrase.
    uint32_t links = 0;
    bool canonical = false;
};

struct KeywordPhrase {
    int32_t id = 0;
    std::string phrase;
    std::vector<uint32_t> pages;  // positions in CKeywordRows::Pages()
};

// Phrases that differ by case only (rows stored before phrases were folded) become one: the
// first of them, in the spelling of the one with the most pages (pagesOf; ties: the first),
// into which merge(into, other) takes each other's pages. The order of the first ones stays.
template <class Phrase, class PagesOf, class Merge>
void MergeCaseVariants(std::vector<Phrase>& phrases, PagesOf pagesOf, Merge merge) {
    std::unordered_map<std::string, size_t> byFolding;
    byFolding.reserve(phrases.size());
    std::vector<size_t> mostPages;
    size_t kept = 0;
    for (size_t i = 0; i < phrases.size(); ++i) {
        auto [it, added] = byFolding.emplace(FoldCase(phrases[i].phrase), kept);
        if (added) {
            mostPages.push_back(pagesOf(phrases[i]));
            if (kept != i) phrases[kept] = std::move(phrases[i]);
            ++kept;
            continue;
        }
        Phrase& into = phrases[it->second];
        if (pagesOf(phrases[i]) > mostPages[it->second]) {
            mostPages[it->second] = pagesOf(phrases[i]);
            into.phrase = phrases[i].phrase;
        }
        merge(into, phrases[i]);
    }
    phrases.resize(kept);
}
// The same for the keyword indexes' phrases: a page that carried two of the spellings is listed
// once.
void MergeCaseVariants(std::vector<KeywordPhrase>& phrases);
// Alphabetical order of the root collation; phrases it holds equal keep their order.
void SortAlphabetically(std::vector<KeywordPhrase>& phrases);

class CKeywordRows {
public:
    // Answers whether a read failed, recording it when it did.
    using FailureCheck = std::function<bool(bool failed, const char* what)>;

    // Reads the rows of the site's visible text pages for the source mask; false, with nothing
    // held, when a query failed. A document file is read through SQLite's own library where it
    // can be (unless directFile is false), any other database through its ODBC connection.
    bool Load(CQDB& db, int mask, const FailureCheck& failed, bool directFile = true);

    // Every visible text page, in canonical URL order (pages without a canonical URL first).
    const std::vector<KeywordPage>& Pages() const { return m_pages; }
    // The phrases not hidden everywhere that a visible text page links, in alphabetical order.
    const std::vector<KeywordPhrase>& Phrases() const { return m_phrases; }

    // Orders each phrase's pages by title rank, then by canonical URL or by page id.
    void SortLinks(bool byId);

private:
    template <class Select>
    bool Read(const Select& select, EKeywordLinkRows linkRows, int mask, const FailureCheck& failed);

    std::vector<KeywordPage> m_pages;
    std::vector<KeywordPhrase> m_phrases;
};

}  // namespace pernoly
