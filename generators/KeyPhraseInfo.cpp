#include "generators/KeyPhraseInfo.h"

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
    if (m_urlIds.capacity() == 0) m_urlIds.reserve(kFirstUrlIdReserve);
    m_urlIds.push_back(id);
}

int32_t LetterIndexOf(const std::string& phrase) {
    if (phrase.empty()) return -1;
    unsigned char c = static_cast<unsigned char>(phrase[0]);
    if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
    return (c >= 'A' && c <= 'Z') ? c - 'A' : -1;
}

}  // namespace pernoly
