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
    bool FromParsed(const CUrlString& parsed, ScanUrl& out) const override;
    void MakePathLower(ScanUrl& url) const override;
    bool RemoveLastSegment(ScanUrl& url, const std::string& name) const override;
};

// A checked page as the crawl hands it over. The page takes the links out of the result record
// (the check is over); the scan rewrites them into canonical form here, with their ids, and the
// info updater gets the page with them.
class CUrlInfoPage : public IScanPage {
public:
    explicit CUrlInfoPage(CUrlInfo& info) : m_info(info), m_links(info.TakeLinks()) {}
    // The fields that reach the site database; the links are moved into it.
    bool TakeRecord(CQDBPageRecord& record) override;
    std::string Url() const override;
    std::string BaseUrl() const override;
    std::string Title() const override;
    std::string ContentType() const override { return m_info.GetContentType(); }
    uint32_t Severity() const override;
    bool IsRetryPending() const override;
    bool WasCancelled() const override;
    std::string RedirectTarget() const override { return m_info.GetRedirectTarget(); }
    int RedirectCount() const override { return m_info.GetRedirectCount(); }
    bool IsRead() const override { return m_info.IsRead(); }
    void ForEachLink(const std::function<void(ScanLink& link)>& visit) override;

private:
    const CUrlInfo& m_info;
    CPUrlInfoRefs m_links;
    std::vector<int32_t> m_ids;  // per link, as the visits left them
};

}  // namespace pernoly
