/*
 * Gathers the links and ids of one key phrase and works out where phrases go in the index:
 * LetterIndexOf reduces a phrase to a letter number, and IndexPagesOf turns a sequence of those
 * numbers into page numbers.
 */
#include "generators/KeyPhraseInfo.h"

#include "platform/Unicode.h"

namespace pernoly {

CKeyPhraseInfo::CKeyPhraseInfo(std::string phrase, int32_t letterIndex, int32_t phraseId, int32_t phraseNumber)
    : m_letterIndex(letterIndex), m_phraseId(phraseId), m_phrase(std::move(phrase)), m_phraseNumber(phraseNumber) {}

CKeyPhraseInfo::CKeyPhraseInfo(const CKeyPhraseInfo& other)
    : m_letterIndex(other.m_letterIndex),
      m_phraseId(other.m_phraseId),
      m_phrase(other.m_phrase),
      m_phraseNumber(other.m_phraseNumber),
      m_links(other.m_links),
      m_urlIds(other.m_urlIds.begin(), other.m_urlIds.end()) {}

void CKeyPhraseInfo::AddLink(const std::string& url, const std::string& title) {
    m_links.emplace_back(url, title);
}

void CKeyPhraseInfo::AddUrlId(int32_t id) {
    // Capacity is zero only before the first id, so the reserve is not repeated.
    if (m_urlIds.capacity() == 0) m_urlIds.reserve(kFirstUrlIdReserve);
    m_urlIds.push_back(id);
}

int32_t LetterIndexOf(const std::string& phrase) {
    const char letter = IndexLetterOf(phrase);
    return letter ? letter - 'A' : -1;
}

std::vector<int32_t> IndexPagesOf(const std::vector<int32_t>& letters) {
    std::vector<int32_t> pages;
    pages.reserve(letters.size());
    // Letters -1, 0, 1, -1, 0 give pages -1, -1, 1, 1, -1: the first letter met shares the main
    // page, even when it returns later.
    int32_t current = kMainIndexPage, first = kMainIndexPage;
    for (int32_t letter : letters) {
        if (IsLetterIndex(letter)) {
            if (first == kMainIndexPage) first = letter;
            current = letter == first ? kMainIndexPage : letter;
        }
        pages.push_back(current);
    }
    return pages;
}

}  // namespace pernoly
