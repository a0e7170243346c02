// The scan controller's URL parser on CUrlString, and the checked page on CUrlInfo.
#pragma once

#include <vector>

#include "Database/QDBPageRecord.h"
#include "Database/QScanPorts.h"
#include "backend/UrlInfo.h"

namespace pernoly {

class CScanUrls : public IScanUrls {
public:
    ScanUrl Parse(const std::string& text, const std::string& base) const override;
    void MakePathLower(ScanUrl& url) const override;
    bool RemoveLastSegment(ScanUrl& url, const std::string& name) const override;
};

// A checked page as the crawl hands it over. The scan rewrites the links into canonical form
// here, and the info updater gets the page with them.
class CUrlInfoPage : public IScanPage {
public:
    explicit CUrlInfoPage(const CUrlInfo& info) : m_info(info), m_links(info.GetLinks()) {}
    // The fields that reach the site database.
    CQDBPageRecord Record() const;
    std::string Url() const override;
    std::string BaseUrl() const override;
    std::string Title() const override;
    uint32_t Severity() const override;
    bool IsRetryPending() const override;
    std::string RedirectTarget() const override { return m_info.GetRedirectTarget(); }
    int RedirectCount() const override { return m_info.GetRedirectCount(); }
    void ForEachLink(const std::function<void(std::string& url, int linkKind)>& visit) override;

private:
    const CUrlInfo& m_info;
    std::vector<CPUrlInfoRef> m_links;
};

}  // namespace pernoly
