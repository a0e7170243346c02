/*
 * Builds and copies the record of one indexed page, with its related phrases held as separately
 * owned objects.
 */
#include "generators/UrlData.h"

namespace pernoly {

// An empty title is stored as "Untitled"; the other texts are kept as given, empty or not.
CUrlData::CUrlData(std::string url, std::string title, std::string author, std::string description,
                   uint32_t lastModified)
    : m_title(title.empty() ? std::string("Untitled") : std::move(title)),
      m_author(std::move(author)),
      m_description(std::move(description)),
      m_url(std::move(url)),
      m_lastModified(lastModified) {}

CUrlData::CUrlData(const CUrlData& other)
    : m_title(other.m_title),
      m_author(other.m_author),
      m_description(other.m_description),
      m_url(other.m_url),
      m_lastModified(other.m_lastModified) {
    // A unique_ptr cannot be copied, so each phrase is cloned and the two records share none.
    m_related.reserve(other.m_related.size());
    for (const auto& r : other.m_related) m_related.push_back(std::make_unique<CNamePosition>(*r));
}

void CUrlData::AddRelatedPhrase(const std::string& phrase, int32_t number) {
    m_related.push_back(std::make_unique<CNamePosition>(phrase, number));
}

}  // namespace pernoly
