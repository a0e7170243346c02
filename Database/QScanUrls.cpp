#include "Database/QScanUrls.h"

#include "Database/QDBInfoUpdater.h"
#include "backend/LinkStatus.h"
#include "backend/UrlString.h"

namespace pernoly {

namespace {
// Fills out from out.parsed.
void Fill(ScanUrl& out) {
    CUrlString& parsed = out.parsed;
    // The parser has removed dot segments already; an empty path is the root, as the composed
    // text says, so that the link row and the checked row are the one URL.
    if (!parsed.HasError() && UrlSchemeRowAt(parsed.GetSchemeRow()).rootedPath && parsed.GetPath().empty())
        parsed.SetPath("/");
    out.ok = !parsed.HasError();
    if (out.ok) {
        out.errorText.clear();
        parsed.ComposeUrl(out.canonical, true, false);
    } else {
        out.errorText = parsed.GetErrorText();
        out.canonical.clear();
    }
    out.scheme = parsed.GetScheme();
    out.schemeCode = parsed.GetSchemeCode();
    out.path = parsed.GetPath();
}
}  // namespace

ScanUrl CScanUrls::Parse(const std::string& text, const std::string& base) const {
    ScanUrl out;
    if (base.empty()) {
        out.parsed = CUrlString(text);
    } else {
        CUrlString parsedBase(base);
        out.parsed = CUrlString(text, parsedBase.HasError() ? nullptr : &parsedBase);
    }
    Fill(out);
    return out;
}

bool CScanUrls::FromParsed(const CUrlString& parsed, ScanUrl& out) const {
    // The page's text of the link is the parsed form without its fragment (and user part,
    // which the canonical text leaves out anyway).
    out.parsed = parsed;
    out.parsed.SetFragment(std::string());
    Fill(out);
    return true;
}

void CScanUrls::MakePathLower(ScanUrl& url) const {
    if (url.parsed.HasError()) {
        url.parsed = CUrlString(url.canonical);
        if (url.parsed.HasError()) return;
    }
    url.parsed.MakePathLower();
    Fill(url);
}

bool CScanUrls::RemoveLastSegment(ScanUrl& url, const std::string& name) const {
    if (url.parsed.HasError()) {
        CUrlString parsed(url.canonical);
        if (parsed.HasError()) return false;
        url.parsed = std::move(parsed);
    }
    if (!url.parsed.RemoveLastSegment(name.c_str(), static_cast<int>(name.size()))) return false;
    Fill(url);
    return true;
}

std::string CUrlInfoPage::Url() const { return m_info.GetUrl(); }
std::string CUrlInfoPage::BaseUrl() const { return m_info.GetBase(); }
std::string CUrlInfoPage::Title() const { return m_info.GetTitle(); }
uint32_t CUrlInfoPage::Severity() const { return m_info.GetSeverity(); }
bool CUrlInfoPage::IsRetryPending() const { return m_info.IsRetryPending(); }
bool CUrlInfoPage::WasCancelled() const {
    return m_info.GetStatusCode() == kStatusCancelled;
}

void CUrlInfoPage::ForEachLink(const std::function<void(ScanLink& link)>& visit) {
    m_ids.assign(m_links.size(), 0);
    size_t i = 0;
    for (CPUrlInfoRef& link : m_links) {
        const size_t at = i++;
        if (link.badUrl) continue;
        ScanLink entry{link.url, link.kind, &link.parsed};
        visit(entry);
        m_ids[at] = entry.id;
    }
}

bool CUrlInfoPage::TakeRecord(CQDBPageRecord& record) {
    static const CPUrlInfoRefs kNoLinks;
    record = PageRecordOf(m_info, kNoLinks);
    record.links.reserve(m_links.size());
    // The links' blocks go as the record takes them, so a large page is not held twice.
    size_t i = 0;
    m_links.TakeEach([&](CPUrlInfoRef& link) {
        record.links.push_back({std::move(link.url), link.Fragment(), link.kind, std::move(link.text),
                                i < m_ids.size() ? m_ids[i] : 0});
        ++i;
    });
    return true;
}

}  // namespace pernoly
