// One page of the CGI index data file with its related phrases, as the generator collects them
// and the S1 writer writes them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pernoly {

// A phrase and its number in the data file's phrase area.
class CNamePosition {
public:
    CNamePosition(std::string name, uint32_t position) : m_name(std::move(name)), m_position(position) {}
    const std::string& Name() const { return m_name; }
    uint32_t Position() const { return m_position; }

private:
    std::string m_name;
    uint32_t m_position;
};

class CUrlData {
public:
    CUrlData(std::string url, std::string title, std::string author, std::string description,
             uint32_t lastModified)
        : m_title(std::move(title)),
          m_author(std::move(author)),
          m_description(std::move(description)),
          m_url(std::move(url)),
          m_lastModified(lastModified) {}

    void AddRelatedPhrase(const std::string& phrase, uint32_t number) { m_related.emplace_back(phrase, number); }

    const std::string& Title() const { return m_title; }
    const std::string& Author() const { return m_author; }
    const std::string& Description() const { return m_description; }
    const std::string& Url() const { return m_url; }
    // Seconds since 1970 UTC; 0 when the database has no valid time.
    uint32_t LastModified() const { return m_lastModified; }
    const std::vector<CNamePosition>& RelatedPhrases() const { return m_related; }

private:
    std::string m_title;
    std::string m_author;
    std::string m_description;
    std::string m_url;
    uint32_t m_lastModified;
    std::vector<CNamePosition> m_related;
};

}  // namespace pernoly
