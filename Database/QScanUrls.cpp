#include "Database/QScanUrls.h"

#include "Database/QDBInfoUpdater.h"
#include "backend/UrlString.h"

namespace pernoly {

namespace {
bool HasDotSegment(const std::string& path) {
    return path.find("/./") != std::string::npos || path.find("/../") != std::string::npos ||
           (path.size() >= 2 && path.compare(path.size() - 2, 2, "/.") == 0) ||
           (path.size() >= 3 && path.compare(path.size() - 3, 3, "/..") == 0);
}

void Fill(CUrlString parsed, ScanUrl& out) {
    // A link's absolute path keeps the dot segments it was written with, but the frontier
    // checks the URL without them: the link row and the checked row must be the one URL.
    if (!parsed.HasError() && UrlSchemeRowAt(parsed.GetSchemeRow()).rootedPath && HasDotSegment(parsed.GetPath()))
        parsed.SetPath(RemoveDotSegments(parsed.GetPath()));
    out.ok = !parsed.HasError();
    out.errorText = out.ok ? std::string() : parsed.GetErrorText();
    out.canonical = out.ok ? parsed.GetUrl(true, false) : std::string();
    out.scheme = parsed.GetScheme();
    out.schemeCode = parsed.GetSchemeCode();
    out.path = parsed.GetPath();
}
}  // namespace

ScanUrl CScanUrls::Parse(const std::string& text, const std::string& base) const {
    ScanUrl out;
    if (base.empty()) {
        Fill(CUrlString(text), out);
    } else {
        CUrlString parsedBase(base);
        Fill(CUrlString(text, parsedBase.HasError() ? nullptr : &parsedBase), out);
    }
    return out;
}

void CScanUrls::MakePathLower(ScanUrl& url) const {
    CUrlString parsed(url.canonical);
    if (parsed.HasError()) return;
    parsed.MakePathLower();
    Fill(parsed, url);
}

bool CScanUrls::RemoveLastSegment(ScanUrl& url, const std::string& name) const {
    CUrlString parsed(url.canonical);
    if (parsed.HasError() || !parsed.RemoveLastSegment(name.c_str(), static_cast<int>(name.size()))) return false;
    Fill(parsed, url);
    return true;
}

std::string CUrlInfoPage::Url() const { return m_info.GetUrl(); }
std::string CUrlInfoPage::BaseUrl() const { return m_info.GetBase(); }
std::string CUrlInfoPage::Title() const { return m_info.GetTitle(); }
uint32_t CUrlInfoPage::Severity() const { return m_info.GetSeverity(); }
bool CUrlInfoPage::IsRetryPending() const { return m_info.IsRetryPending(); }

void CUrlInfoPage::ForEachLink(const std::function<void(std::string& url, int linkKind)>& visit) {
    for (auto& link : m_links)
        if (!link.badUrl) visit(link.url, link.kind);
}

CQDBPageRecord CUrlInfoPage::Record() const { return PageRecordOf(m_info, m_links); }

}  // namespace pernoly
