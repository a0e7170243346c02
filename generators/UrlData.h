// One page of the CGI keyword index with the phrases it carries (its related phrases).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pernoly {

class CNamePosition {
public:
    CNamePosition(std::string phrase, int32_t number) : m_phrase(std::move(phrase)), m_number(number) {}

    const std::string& Phrase() const { return m_phrase; }
    int32_t Number() const { return m_number; }

private:
    std::string m_phrase;
    int32_t m_number;
};

class CUrlData {
public:
    // An empty title becomes "Untitled".
    CUrlData(std::string url, std::string title, std::string author, std::string description,
             uint32_t lastModified);
    CUrlData(const CUrlData& other);
    CUrlData& operator=(const CUrlData&) = delete;

    void AddRelatedPhrase(const std::string& phrase, int32_t number);

    const std::string& Title() const { return m_title; }
    const std::string& Author() const { return m_author; }
    const std::string& Description() const { return m_description; }
    const std::string& Url() const { return m_url; }
    uint32_t LastModified() const { return m_lastModified; }
    const std::vector<std::unique_ptr<CNamePosition>>& RelatedPhrases() const { return m_related; }

private:
    std::string m_title;
    std::string m_author;
    std::string m_description;
    std::string m_url;
    uint32_t m_lastModified;
    std::vector<std::unique_ptr<CNamePosition>> m_related;
};

}  // namespace pernoly
