// One key phrase of a keyword index with what a generator gathered for it: its links (URL,
// title) for the HTML index, the ids of its pages for the CGI index.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pernoly {

class CLinkInfo {
public:
    CLinkInfo(std::string url, std::string title) : m_url(std::move(url)), m_title(std::move(title)) {}

    const std::string& Url() const { return m_url; }
    const std::string& Title() const { return m_title; }

private:
    std::string m_url;
    std::string m_title;
};

class CKeyPhraseInfo {
public:
    // The first id reserves room for this many, so a typical phrase never reallocates.
    static constexpr size_t kFirstUrlIdReserve = 512;

    CKeyPhraseInfo(std::string phrase, int32_t letterIndex, int32_t phraseId, int32_t phraseNumber);
    // Deep copy; the copy's id array holds exactly the ids, with no spare room.
    CKeyPhraseInfo(const CKeyPhraseInfo& other);
    CKeyPhraseInfo& operator=(const CKeyPhraseInfo&) = delete;

    void AddLink(const std::string& url, const std::string& title);
    void AddUrlId(int32_t id);

    int32_t LetterIndex() const { return m_letterIndex; }
    int32_t PhraseId() const { return m_phraseId; }
    const std::string& Phrase() const { return m_phrase; }
    int32_t PhraseNumber() const { return m_phraseNumber; }
    void SetPhraseNumber(int32_t number) { m_phraseNumber = number; }
    const std::vector<CLinkInfo>& Links() const { return m_links; }
    const std::vector<int32_t>& UrlIds() const { return m_urlIds; }

private:
    int32_t m_letterIndex;
    int32_t m_phraseId;
    std::string m_phrase;
    int32_t m_phraseNumber;
    std::vector<CLinkInfo> m_links;
    std::vector<int32_t> m_urlIds;
};

// The letter index of a phrase: its index letter (IndexLetterOf: a Latin initial without its
// marks) minus 'A'; 0 to 25 for A to Z, -1 for any other initial (a digit, punctuation, another
// script) or none.
int32_t LetterIndexOf(const std::string& phrase);
inline bool IsLetterIndex(int32_t index) { return index >= 0 && index < 26; }

// The page of the keyword index that each entry goes on, from the entries' letter indexes in the
// database's order: kMainIndexPage for the non-letters before the first letter and for the first
// letter, else the letter; a non-letter after a letter goes where that letter's entries go. An
// accented initial sorts after "z" in a case-blind order, and still lands on its letter's page.
constexpr int32_t kMainIndexPage = -1;
std::vector<int32_t> IndexPagesOf(const std::vector<int32_t>& letters);

}  // namespace pernoly
