/*
 * Reads the pages, title ranks, phrases and links and joins them in memory by their positions in
 * the lists. Load chooses where the rows come from, and Read runs the same steps over either
 * source. The pages must be complete before ranks and links are read, and the phrases before the
 * links, because later rows are attached by looking up positions. Phrases left without pages are
 * then dropped, case variants merged and the rest sorted. SortLinks is a separate step for after a
 * successful Load.
 */
#include "generators/KeywordRows.h"

#include <algorithm>
#include <charconv>
#include <unordered_map>

#include "Database/QDB.h"
#include "Database/QDBFileReader.h"
#include "generators/KeywordQueries.h"
#include "platform/Unicode.h"

namespace pernoly {

namespace {

// Positions by id. A scan gives ids out counting up from 1, so a table indexed by id serves
// where they are about that dense; a map takes any others.
class CIdPositions {
public:
    static constexpr uint32_t kNone = UINT32_MAX;

    template <class Item>
    explicit CIdPositions(const std::vector<Item>& items) {
        int64_t top = -1;
        bool dense = true;
        for (const Item& item : items) {
            dense = dense && item.id >= 0;
            top = std::max<int64_t>(top, item.id);
        }
        // For 1000 items the limit is 4 * 1000 + 65536 = 69536: a top id of 60000 gives a table of
        // 60001 entries, a top id of 5000000 goes to the map. One negative id also forces the map.
        // With no items top stays -1 and the table is empty.
        m_dense = dense && top < static_cast<int64_t>(4 * items.size() + 65536);
        if (m_dense) m_table.assign(static_cast<size_t>(top + 1), kNone);
        for (size_t i = 0; i < items.size(); ++i) {
            const auto at = static_cast<uint32_t>(i);
            // Of two items with the same id the first wins in both forms: emplace does not
            // overwrite, and the table entry is set only while it is kNone.
            if (!m_dense) m_map.emplace(items[i].id, at);
            else if (m_table[static_cast<size_t>(items[i].id)] == kNone) m_table[static_cast<size_t>(items[i].id)] = at;
        }
    }

    uint32_t Find(int32_t id) const {
        // The range check is needed because ids looked up come from other tables and may lie above
        // the highest id in the list.
        if (m_dense) return id >= 0 && static_cast<size_t>(id) < m_table.size() ? m_table[static_cast<size_t>(id)] : kNone;
        auto it = m_map.find(id);
        return it == m_map.end() ? kNone : it->second;
    }

private:
    bool m_dense = false;
    // Only the one that m_dense selects is filled.
    std::vector<uint32_t> m_table;
    std::unordered_map<int32_t, uint32_t> m_map;
};

}  // namespace

bool CKeywordRows::Load(CQDB& db, int mask, const FailureCheck& failed, bool directFile) {
    if (directFile && db.IsFileDatabase()) {
        CQDBFileReader reader(db);
        // If the file does not open, control goes on to the connection below. Here each link is a
        // row of its own, so no list has to be parsed.
        if (reader.Open(*db.GetBaseServices()))
            return Read([&](const std::string& sql,
                            std::initializer_list<int32_t> flags) { return reader.Select(WithFlagValues(sql, flags)); },
                        EKeywordLinkRows::perLink, mask, failed);
    }
    CKeywordQueries queries(db);
    // The list function is the engine's: SQLite has group_concat whether the site is a
    // document or an SQLite file named as a data source; the other engines have string_agg.
    const bool sqlite = db.GetBaseServices()->IsSqliteEngine();
    return Read([&](const std::string& sql, std::initializer_list<int32_t> flags) { return queries.Select(sql, flags); },
                sqlite ? EKeywordLinkRows::groupConcat : EKeywordLinkRows::stringAgg, mask, failed);
}

template <class Select>
bool CKeywordRows::Read(const Select& select, EKeywordLinkRows linkRows, int mask, const FailureCheck& failed) {
    m_pages.clear();
    m_phrases.clear();
    // Clears both lists, so that a failure at a late step does not leave a half-joined result
    // behind.
    auto fail = [this] {
        m_pages.clear();
        m_phrases.clear();
        return false;
    };

    // Pages without a canonical URL first, as a NULL URL sorts.
    for (bool canonical : {false, true}) {
        auto set = select(KeywordPagesSql(canonical), {});
        for (; !set->IsEOF(); set->MoveNext()) {
            KeywordPage page;
            set->GetInt(1, page.id);
            if (canonical) set->GetString(2, page.url);
            set->GetString(canonical ? 3 : 2, page.title);
            page.canonical = canonical;
            m_pages.push_back(std::move(page));
        }
        // Asked after the loop, so that a list cut short by a failed fetch is not taken for a
        // whole one.
        if (failed(set->Failed(), "the keyword pages")) return fail();
    }
    // Built only now, as it covers both page lists. The pages are not reordered afterwards, so the
    // positions stored in the phrases stay valid.
    const CIdPositions pageOf(m_pages);
    auto set = select(KeywordTitleRanksSql(), {});
    for (; !set->IsEOF(); set->MoveNext()) {
        int32_t id = 0, rank = 0;
        set->GetInt(1, id);
        set->GetInt(2, rank);
        // The ranks also cover visible pages that are not text; those are not found and are
        // skipped.
        if (uint32_t page = pageOf.Find(id); page != CIdPositions::kNone) m_pages[page].titleRank = rank;
    }
    if (failed(set->Failed(), "the title ranks")) return fail();

    set = select(KeywordPhrasesSql(), {kHiddenPhraseFlag});
    for (; !set->IsEOF(); set->MoveNext()) {
        KeywordPhrase phrase;
        set->GetInt(1, phrase.id);
        set->GetString(2, phrase.phrase);
        m_phrases.push_back(std::move(phrase));
    }
    if (failed(set->Failed(), "the key phrases")) return fail();

    // These positions hold only until phrases are erased, merged and sorted below, so all links
    // must be read before that.
    const CIdPositions phraseOf(m_phrases);
    set = select(KeywordLinksSql(linkRows, mask), {kRemovedLinkFlag});
    std::string list;
    auto link = [&](uint32_t page, int32_t keyId) {
        // Counted before the phrase is looked up, so a link to a phrase hidden everywhere still
        // counts for its page.
        ++m_pages[page].links;
        if (uint32_t phrase = phraseOf.Find(keyId); phrase != CIdPositions::kNone) m_phrases[phrase].pages.push_back(page);
    };
    for (; !set->IsEOF(); set->MoveNext()) {
        int32_t urlId = 0;
        set->GetInt(1, urlId);
        const uint32_t page = pageOf.Find(urlId);
        if (page == CIdPositions::kNone) continue;  // hidden, not text, or gone
        if (linkRows == EKeywordLinkRows::perLink) {
            int32_t keyId = 0;
            set->GetInt(2, keyId);
            link(page, keyId);
            continue;
        }
        set->GetString(2, list);
        const char* at = list.data();
        const char* end = at + list.size();
        // For "12,7" the first pass reads 12 and steps over the comma, the second reads 7 and
        // reaches the end. Text that is not a number, or another separator, ends the list; an
        // empty one links nothing.
        while (at < end) {
            int32_t keyId = 0;
            auto [next, ec] = std::from_chars(at, end, keyId);
            if (ec != std::errc()) break;
            link(page, keyId);
            at = next < end && *next == ',' ? next + 1 : end;
        }
    }
    if (failed(set->Failed(), "the key-phrase links")) return fail();
    set.reset();

    // A phrase that no visible text page links is in neither index.
    std::erase_if(m_phrases, [](const KeywordPhrase& phrase) { return phrase.pages.empty(); });
    // Merging follows the removal, so a phrase without pages cannot be the first of its variants,
    // and precedes the sort, which needs the final spelling.
    MergeCaseVariants(m_phrases);
    SortAlphabetically(m_phrases);
    return true;
}

void MergeCaseVariants(std::vector<KeywordPhrase>& phrases) {
    MergeCaseVariants(
        phrases, [](const KeywordPhrase& p) { return p.pages.size(); },
        [](KeywordPhrase& into, const KeywordPhrase& other) {
            into.pages.insert(into.pages.end(), other.pages.begin(), other.pages.end());
            // std::unique removes only neighbours, so the joined list is sorted first: pages 1, 4
            // and 4, 9 become 1, 4, 9.
            std::sort(into.pages.begin(), into.pages.end());
            into.pages.erase(std::unique(into.pages.begin(), into.pages.end()), into.pages.end());
        });
}

void SortAlphabetically(std::vector<KeywordPhrase>& phrases) {
    const std::vector<uint32_t> order =
        CollationOrder(phrases, [](const KeywordPhrase& phrase) -> const std::string& { return phrase.phrase; });
    std::vector<KeywordPhrase> sorted;
    sorted.reserve(phrases.size());
    // Each entry of order is the old position of the phrase that comes next, so the phrases can be
    // moved rather than copied.
    for (uint32_t i : order) sorted.push_back(std::move(phrases[i]));
    phrases.swap(sorted);
}

void CKeywordRows::SortLinks(bool byId) {
    // One key per page, so a comparison reads two numbers: title rank above, URL position or
    // id (its sign bit turned, so that it orders as signed) below.
    std::vector<uint64_t> key(m_pages.size());
    for (size_t i = 0; i < m_pages.size(); ++i) {
        // With the sign bit turned, id -1 becomes 0x7FFFFFFF and id 1 becomes 0x80000001, so -1
        // sorts first. The position serves for the URL because the pages were read in URL order.
        const uint32_t low = byId ? static_cast<uint32_t>(m_pages[i].id) ^ 0x80000000u : static_cast<uint32_t>(i);
        key[i] = static_cast<uint64_t>(static_cast<uint32_t>(m_pages[i].titleRank)) << 32 | low;
    }
    auto before = [&key](uint32_t a, uint32_t b) { return key[a] < key[b]; };
    for (KeywordPhrase& phrase : m_phrases) std::sort(phrase.pages.begin(), phrase.pages.end(), before);
}

}  // namespace pernoly
