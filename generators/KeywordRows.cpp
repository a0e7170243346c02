#include "generators/KeywordRows.h"

#include <algorithm>
#include <charconv>
#include <unordered_map>

#include "Database/QDBConnectoid.h"
#include "generators/KeywordQueries.h"

namespace pernoly {

bool CKeywordRows::Load(CKeywordQueries& queries, int mask, const FailureCheck& failed) {
    m_pages.clear();
    m_phrases.clear();
    auto fail = [this] {
        m_pages.clear();
        m_phrases.clear();
        return false;
    };

    std::unordered_map<int32_t, uint32_t> pageOf;
    auto set = queries.Select(KeywordPagesSql(), {});
    for (; !set->IsEOF(); set->MoveNext()) {
        KeywordPage page;
        set->GetInt(1, page.id);
        page.canonical = set->GetString(2, page.url);  // false for NULL
        set->GetString(3, page.title);
        set->GetInt(4, page.titleRank);
        pageOf.emplace(page.id, static_cast<uint32_t>(m_pages.size()));
        m_pages.push_back(std::move(page));
    }
    if (failed(*set, "the keyword pages")) return fail();

    std::unordered_map<int32_t, uint32_t> phraseOf;
    set = queries.Select(KeywordPhrasesSql(), {kHiddenPhraseFlag});
    for (; !set->IsEOF(); set->MoveNext()) {
        KeywordPhrase phrase;
        set->GetInt(1, phrase.id);
        set->GetString(2, phrase.phrase);
        phraseOf.emplace(phrase.id, static_cast<uint32_t>(m_phrases.size()));
        m_phrases.push_back(std::move(phrase));
    }
    if (failed(*set, "the key phrases")) return fail();

    set = queries.Select(KeywordLinksSql(queries.IsFileDatabase(), mask), {kRemovedLinkFlag});
    std::string list;
    for (; !set->IsEOF(); set->MoveNext()) {
        int32_t urlId = 0;
        set->GetInt(1, urlId);
        auto page = pageOf.find(urlId);
        if (page == pageOf.end()) continue;  // hidden, not text, or gone
        set->GetString(2, list);
        uint32_t links = 0;
        const char* at = list.data();
        const char* end = at + list.size();
        while (at < end) {
            int32_t keyId = 0;
            auto [next, ec] = std::from_chars(at, end, keyId);
            if (ec != std::errc()) break;
            ++links;
            auto phrase = phraseOf.find(keyId);
            if (phrase != phraseOf.end()) m_phrases[phrase->second].pages.push_back(page->second);
            at = next < end && *next == ',' ? next + 1 : end;
        }
        m_pages[page->second].links = links;
    }
    if (failed(*set, "the key-phrase links")) return fail();
    set.reset();

    // A phrase that no visible text page links is in neither index.
    std::erase_if(m_phrases, [](const KeywordPhrase& phrase) { return phrase.pages.empty(); });
    return true;
}

void CKeywordRows::SortLinks(bool byId) {
    auto before = [this, byId](uint32_t a, uint32_t b) {
        const KeywordPage &x = m_pages[a], &y = m_pages[b];
        if (x.titleRank != y.titleRank) return x.titleRank < y.titleRank;
        return byId ? x.id < y.id : a < b;
    };
    for (KeywordPhrase& phrase : m_phrases) std::sort(phrase.pages.begin(), phrase.pages.end(), before);
}

}  // namespace pernoly
