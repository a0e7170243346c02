#include "Database/QScanUrls.h"

#include "backend/UrlString.h"

namespace pernoly {

namespace {
void Fill(const CUrlString& parsed, ScanUrl& out) {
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

CQDBPageRecord CUrlInfoPage::Record() const {
    CQDBPageRecord r;
    r.unchanged = m_info.IsUnchanged();
    r.contentType = m_info.GetContentType();
    r.author = m_info.GetAuthors();
    r.lastModified = m_info.GetLastModified();
    r.checked = m_info.GetCheckedAt();
    r.title = m_info.GetTitle();
    r.description = m_info.GetDescription();
    r.size = m_info.GetSize();
    r.severity = m_info.GetSeverity();
    r.statusCode = static_cast<int>(m_info.GetStatusCode());
    r.statusStringId = m_info.GetStringId();
    r.statusArgument = m_info.GetMessageArgument();
    r.links.reserve(m_links.size());
    for (const auto& link : m_links) r.links.push_back({link.url, link.fragment, link.kind, link.text});
    r.anchors = m_info.GetAnchors();
    for (const auto& key : m_info.GetKeyPhrases()) r.keyPhrases.push_back({key.phrase, key.fromScan, key.fromMeta});
    for (const auto& meta : m_info.GetMeta()) r.metas.push_back({meta.name, meta.content});
    return r;
}

}  // namespace pernoly
