/*
 * Runs the check of one URL at a time and turns what is found into reports to a sink. BeginCheck
 * creates the result object, makes it the sink and settles the cases that need no transfer; Check
 * does the scheme's own work; EndCheck hands the result to the driver and drops it. In between,
 * ReadContent feeds a capped stream to a parser or the phrase extractor, and the parsers report
 * back through the checker itself. Statuses pass a severity gate, so a minor one cannot follow a
 * serious one. The small checkers at the end judge a URL without fetching it.
 */
#include "backend/RefChecker.h"

#include <cstring>
#include <mutex>

#include "backend/Exception.h"
#include "backend/HtmlParser.h"
#include "backend/ITaskManager.h"
#include "backend/JSParser.h"
#include "backend/LinkStatus.h"
#include "backend/ScanOptions.h"
#include "backend/UrlInfo.h"
#include "backend/UrlString.h"
#include "backend/Utf8PageFile.h"
#include "platform/InternetError.h"
#include "platform/Text.h"

namespace pernoly {

namespace {

constexpr size_t kTextBlock = 511;

}  // namespace

// Picks the text by the exception's dynamic type, then bounds it. Only the Internet message is
// told the limit itself; for the others the cut below is what enforces maxBytes.
std::string ExceptionInsert(const std::exception& e, size_t maxBytes) {
    std::string text;
    if (auto* internet = dynamic_cast<const CInternetException*>(&e))
        text = internet->GetErrorMessage(maxBytes);
    else if (auto* file = dynamic_cast<const CFileException*>(&e))
        text = file->GetErrorMessage();
    else
        text = e.what();
    text = Utf8Cut(text, maxBytes);
    BlankControlChars(text);
    return text;
}

// ---- content stream

CRefContentStream::CRefContentStream(CFile& source, const std::string& declaredCharset, uint64_t cap)
    : m_utf8(std::make_unique<CUtf8PageFile>(source, declaredCharset)), m_cap(cap) {}

CRefContentStream::~CRefContentStream() = default;

// Limits the bytes delivered in total, not per call. With a cap of 100 and 90 delivered, a request
// for 64 is reduced to 10, and the next call returns 0, which a reader takes as the end of the
// data.
size_t CRefContentStream::Read(void* buffer, size_t count) {
    if (m_delivered >= m_cap) {
        m_capped = true;
        return 0;
    }
    if (count > m_cap - m_delivered) count = static_cast<size_t>(m_cap - m_delivered);
    try {
        size_t n = m_utf8->Read(buffer, count);
        m_delivered += n;
        return n;
    } catch (...) {
        // Kept as well as thrown, so that the original exception is still at hand if a parser in
        // between swallows it or throws another type.
        m_failure = std::current_exception();
        throw;
    }
}

// When the cap was reached but no read went beyond it, one more byte is asked of the source to
// learn whether anything was left out. A failing probe counts as nothing more. The probe consumes
// a byte, so call this only once reading is over.
bool CRefContentStream::ReachedCap() {
    if (!m_capped && m_delivered >= m_cap) {
        char more;
        try {
            m_capped = m_utf8->Read(&more, 1) > 0;
        } catch (...) {
        }
    }
    return m_capped;
}

uint64_t CRefContentStream::RawCount() const {
    // The constructor stores nothing but a CUtf8PageFile in m_utf8, which is what makes this
    // downcast valid.
    return static_cast<CUtf8PageFile*>(m_utf8.get())->GetRawCount();
}

// ---- frame

CRefChecker::CRefChecker(IRefCheckDriver& driver, ITaskManager* sink, IRefCheckGroup& group)
    : m_driver(driver), m_sink(sink), m_group(group) {}

CRefChecker::~CRefChecker() = default;

uint32_t CRefChecker::UrlId() const {
    return m_url ? m_url->GetUrlId() : 0;
}

// False means the verdict is already reported and Check is not needed; EndCheck is still what
// delivers the result. The url pointer is borrowed and must stay valid until then.
bool CRefChecker::BeginCheck(IRefCheckUrl* url) {
    m_url = url;
    m_baseUrl = url->GetUrl();
    m_result = std::make_unique<CUrlInfo>(m_baseUrl);
    m_result->SetRedirectCount(url->GetRedirectCount());
    m_result->SetRead(url->WantsContent() && IsReadLinkKind(url->GetLinkKind()));
    // From here to EndCheck reports gather in the result instead of going to the sink given at
    // construction.
    m_sink = m_result.get();
    // The first request starts with a severity that blocks nothing. A redirected one starts as if
    // a warning had been recorded, and does not report the checking status again.
    if (url->GetRedirectCount() < 1) {
        m_recordedSeverity = 1;
        ReportStatus(kStatusChecking);
    } else {
        m_recordedSeverity = kSeverityWarning;
    }
    const int scheme = m_group.GetSchemeCode();
    // The range test relies on the scheme codes from FTP to HTTPS being consecutive. A host that
    // ReportExceptionCode marked as bad fails here at once, without another lookup.
    if (scheme >= kSchemeFtp && scheme <= kSchemeHttps && m_group.IsHostBad()) {
        ReportException(kSeverityError, CInternetException(ERROR_INTERNET_NAME_NOT_RESOLVED));
        return false;
    }
    if (url->GetLinkKind() == kLinkServerImageMap) {
        ReportStatus(scheme >= kSchemeHttp && scheme <= kSchemeFile ? kStatusServerImageMap : kStatusImageMapWrongProtocol);
        return false;
    }
    CUrlString parsed(m_baseUrl);
    // Unsafe characters are only reported; the check goes on.
    if (parsed.HasUnsafeCharacters()) ReportStatus(kStatusUnsafeChars);
    if (IsValidPort(scheme, m_group.GetPort())) return true;
    ReportStatus(kStatusInvalidPort);
    return false;
}

void CRefChecker::Check() {
    ReportStatus(kStatusUnsupportedScheme);
}

// The driver must see the result before it is freed, and m_sink points into that result, so it is
// cleared too. Reports made after this are dropped until the next BeginCheck.
void CRefChecker::EndCheck() {
    if (m_result) m_driver.OnUrlChecked(*m_result);
    m_result.reset();
    m_sink = nullptr;
    m_url = nullptr;
}

// ---- severity gate and reports

bool CRefChecker::MayReport(uint32_t severity) const {
    // A recorded severity with a bit in the top byte is final: the first such status stays and
    // later ones are refused.
    if (m_recordedSeverity & 0xFF000000u) return false;
    if (severity & 0xFF000000u) return true;
    // Bits 16 to 23 form the middle level. After 0x00010000 is recorded, another 0x00010000 or a 1
    // is refused, while 0x01000000 has already passed above.
    return (m_recordedSeverity & 0x00FF0000u) == 0;
}

// The severity comes from the code's table row, not from the caller. It is recorded even without a
// sink, so the gate works the same either way.
void CRefChecker::ReportStatus(uint32_t code, const char* insert, uint32_t value) {
    const LinkStatusRow& row = LookupLinkStatus(code);
    if (!MayReport(row.severity)) return;
    if (m_sink) m_sink->ReportStatus(UrlId(), row.severity, row.code, row.stringId, insert, value);
    m_recordedSeverity = row.severity;
}

void CRefChecker::AddLink(const std::string& url, const std::string& text, int kind, int flags, int width,
                          int height) {
    // Image map links are dropped unless the accessibility option is set.
    if ((flags & kLinkImageMap) && !m_driver.GetScanOptions().GetDisabledAccessibility()) return;
    if (m_sink) m_sink->AddLink(UrlId(), url, text, kind, static_cast<uint32_t>(flags), width, height);
}

void CRefChecker::AddLinkWithBase(const std::string& codebase, const std::string& url,
                                  const std::string& text, int kind, int flags, int width, int height) {
    // A blank codebase counts as none, and the URL goes on as written. Otherwise resolution takes
    // two steps: the codebase against the page's base, then the URL against that result.
    if (TrimAscii(codebase).empty()) {
        AddLink(url, text, kind, flags, width, height);
        return;
    }
    CUrlString base(GetBaseUrl());
    CUrlString cb(codebase, &base);
    CUrlString full(url, &cb);
    AddLink(full.GetUrl(true), text, kind, flags, width, height);
}

void CRefChecker::SetTitle(const std::string& title) {
    if (m_sink) m_sink->SetTitle(UrlId(), title);
}

void CRefChecker::AddAnchor(const std::string& name) {
    if (m_sink && m_driver.GetScanOptions().GetStoreAnchors()) m_sink->AddAnchor(UrlId(), name);
}

void CRefChecker::SetBase(const std::string& href) {
    // The new base is resolved against the page's own URL, not against an earlier base, so
    // repeated base tags do not build on each other.
    std::string pageText = m_url ? m_url->GetUrl() : m_baseUrl;
    CUrlString page(pageText);
    CUrlString candidate(href, &page);
    // An unusable base is reported and the page's URL takes its place; a relative one is reported
    // but still used. In both cases the sink gets href as it was written.
    if (candidate.HasError()) {
        ReportStatus(kStatusBadBaseUrl, href);
        m_baseUrl = pageText;
    } else {
        if (candidate.IsPathMerged()) ReportStatus(kStatusRelativeBaseUrl, href);
        m_baseUrl = candidate.GetUrl(true);
    }
    if (m_sink) m_sink->SetBase(UrlId(), href);
}

void CRefChecker::AddObjectLink(const std::string& codebase, const std::string& name, const std::string& text,
                                int flags, int width, int height) {
    if (m_sink)
        m_sink->AddObjectLink(UrlId(), codebase, name, text, static_cast<uint32_t>(flags), width, height);
}

void CRefChecker::SetLastModified(PlatformTime time) {
    if (m_sink) m_sink->SetLastModified(UrlId(), time);
}

void CRefChecker::SetContentType(const std::string& type) {
    if (m_sink) m_sink->SetContentType(UrlId(), type);
}

void CRefChecker::SetSize(int64_t size) {
    // Clamped because the sink takes 32 bits: 3221225472 bytes are recorded as 2147483647 instead
    // of wrapping to a negative size.
    if (size > INT32_MAX) size = INT32_MAX;
    if (m_sink) m_sink->SetSize(UrlId(), static_cast<int32_t>(size));
}

void CRefChecker::AddAuthor(const std::string& author) {
    if (m_sink) m_sink->AddAuthor(UrlId(), author);
}

void CRefChecker::AddMetaKeyword(const std::string& keyword) {
    if (m_sink && m_driver.GetScanOptions().GetStoreKeyPhrases())
        m_sink->AddKeyPhrase(UrlId(), keyword, true);
}

void CRefChecker::SetDescription(const std::string& description) {
    if (m_sink && m_driver.GetScanOptions().GetStoreDescription())
        m_sink->SetDescription(UrlId(), description);
}

void CRefChecker::AddMeta(const std::string& name, const std::string& content, const char* scheme) {
    if (m_sink && m_driver.GetScanOptions().GetStoreMetaTags())
        m_sink->AddMeta(UrlId(), name, content, scheme);
}

void CRefChecker::AddForm(const std::string& action, int32_t signature) {
    if (m_sink) m_sink->AddForm(UrlId(), action, std::to_string(signature));
}

void CRefChecker::AddMetaName(const std::string& name, const std::string& content, const char* scheme) {
    // A null scheme becomes an empty string here, while AddMeta passes the null on.
    if (m_sink && m_driver.GetScanOptions().GetStoreMetaTags())
        m_sink->AddMetaName(UrlId(), name, content, scheme ? scheme : "");
}

void CRefChecker::AddHttpEquiv(const std::string& name, const std::string& content) {
    if (m_sink && m_driver.GetScanOptions().GetStoreMetaTags()) m_sink->AddHttpEquiv(UrlId(), name, content);
}

void CRefChecker::SetProtected(const std::string& text) {
    if (m_sink) m_sink->SetProtected(UrlId(), text);
}

void CRefChecker::Redirect(uint32_t httpStatus, const std::string& target) {
    if (m_sink) m_sink->Redirect(UrlId(), httpStatus, target);
}

std::string CRefChecker::GetBaseUrl() const {
    if (!m_baseUrl.empty()) return m_baseUrl;
    return m_url ? m_url->GetUrl() : std::string();
}

// Both sides need the mark: the URL to be queued again, and the result so that the driver sees a
// retry pending when EndCheck delivers it.
void CRefChecker::RequeueForRetry() {
    if (m_url) m_url->Requeue();
    if (m_result) m_result->SetRetryPending(true);
}

void CRefChecker::MarkRetried() {
    if (m_url) m_url->MarkRetried();
    if (m_result) m_result->SetRetryPending(true);
}

// ---- exceptions

void CRefChecker::ReportException(uint32_t severity, const std::exception& e) {
    // A failure during a stop is recorded as cancelled, so that it is not held against the link.
    if (IsStopping()) {
        ReportStatus(kStatusCancelled);
        return;
    }
    std::string text;
    if (auto* internet = dynamic_cast<const CInternetException*>(&e))
        text = FormatExceptionText(*internet);
    else if (auto* file = dynamic_cast<const CFileException*>(&e))
        text = FormatExceptionText(*file);
    else
        text = ExceptionInsert(e, 254);
    // Any severity other than kSeverityWarning is reported as an error.
    ReportStatus(severity == kSeverityWarning ? kStatusWarningText : kStatusErrorText, text);
}

// Unlike ReportException, this uses the exception's bare message for Internet and file errors too,
// without FormatExceptionText.
void CRefChecker::ReportExceptionMessage(uint32_t severity, const std::exception& e) {
    if (IsStopping()) {
        ReportStatus(kStatusCancelled);
        return;
    }
    ReportStatus(severity == kSeverityWarning ? kStatusWarningText : kStatusErrorText, ExceptionInsert(e, 255));
}

// The code argument is a fallback: an Internet error listed in the table below replaces it with
// its own status. The value sent along is the system error for files, the Internet error code for
// Internet failures and 0 for the rest.
void CRefChecker::ReportExceptionCode(uint32_t code, const std::exception& e) {
    if (IsStopping()) {
        ReportStatus(kStatusCancelled);
        return;
    }
    if (auto* file = dynamic_cast<const CFileException*>(&e)) {
        ReportStatus(code, ExceptionInsert(e, 1024), static_cast<uint32_t>(file->GetOsError()));
        return;
    }
    if (auto* internet = dynamic_cast<const CInternetException*>(&e)) {
        const uint32_t error = internet->GetErrorCode();
        static const struct {
            uint32_t error, status;
        } kOwn[] = {
            {ERROR_INTERNET_TIMEOUT, kStatusTimeout},
            {ERROR_INTERNET_INVALID_URL, kStatusBadUrl},
            {ERROR_INTERNET_UNRECOGNIZED_SCHEME, kStatusUnknownScheme},
            {ERROR_INTERNET_NAME_NOT_RESOLVED, kStatusHostNotFound},
            {ERROR_INTERNET_PROTOCOL_NOT_FOUND, kStatusProtocolNotFound},
            {ERROR_INTERNET_INCORRECT_USER_NAME, kStatusBadUserName},
            {ERROR_INTERNET_INCORRECT_PASSWORD, kStatusBadPassword},
            {ERROR_INTERNET_LOGIN_FAILURE, kStatusLoginFailure},
            {ERROR_INTERNET_CANNOT_CONNECT, kStatusConnectionFailure},
            {ERROR_INTERNET_CONNECTION_ABORTED, kStatusConnectionAborted},
            {ERROR_INTERNET_CONNECTION_RESET, kStatusConnectionReset},
            {ERROR_INTERNET_SEC_CERT_DATE_INVALID, kStatusCertDateInvalid},
            {ERROR_INTERNET_SEC_CERT_CN_INVALID, kStatusCertHostMismatch},
            {ERROR_INTERNET_INVALID_CA, kStatusCertAuthorityUntrusted},
            {ERROR_INTERNET_SEC_INVALID_CERT, kStatusCertInvalid},
            {ERROR_INTERNET_SEC_CERT_REVOKED, kStatusCertRevoked},
        };
        for (const auto& row : kOwn) {
            if (row.error != error) continue;
            // Remembered in the group, so that BeginCheck can fail further URLs of this host
            // without trying the network.
            if (error == ERROR_INTERNET_NAME_NOT_RESOLVED) m_group.SetHostBad();
            ReportStatus(row.status, nullptr, error);
            return;
        }
        ReportStatus(code, FormatExceptionText(*internet), error);
        return;
    }
    ReportStatus(code, ExceptionInsert(e, 1024), 0);
}

// ---- extraction and content

void CRefChecker::BeginExtract() {
    // A null document switches extraction off: the later steps test for it and do nothing.
    m_extractorDoc = m_driver.NewExtractorDoc();
}

void CRefChecker::StartExtract() {
    if (m_extractorDoc) m_extractorDoc->BeginHtml();
}

void CRefChecker::FeedExtract(const char* bytes, int count) {
    if (m_extractorDoc) m_extractorDoc->AddText(bytes, count);
}

// Extract has to run before the phrases can be read. With keep false they are discarded, and the
// document is released in either case.
void CRefChecker::EndExtract(bool keep) {
    if (!m_extractorDoc) return;
    m_extractorDoc->Extract();
    if (keep && m_sink) {
        for (int i = 0; i < m_extractorDoc->GetPhraseCount(); ++i)
            if (const char* phrase = m_extractorDoc->GetPhrase(i))
                m_sink->AddKeyPhrase(UrlId(), phrase, false);
    }
    m_extractorDoc.reset();
}

// The checker is itself the parser's reporter, so links, titles and extractor text arrive through
// its own methods during Parse.
void CRefChecker::ParseHtml(CRefContentStream& stream) {
    const CScanOptions& scan = m_driver.GetScanOptions();
    CHtmlParser parser(this, &stream, scan.GetJavaScript(), scan.GetVBScript(), m_driver.GetIncludeMatcher(),
                       m_driver.GetExcludeMatcher(), 1);
    try {
        parser.Parse();
    } catch (const CPageReadError&) {
        // The stream's own exception says more than the parser's CPageReadError, so it goes first;
        // the bare throw serves when the stream holds none.
        stream.RethrowFailure();
        throw;
    }
    // Asked again after a normal return, since a parser may end quietly on a failed read. The size
    // is set only after this, so a broken transfer records none.
    stream.RethrowFailure();
    SetSize(static_cast<int64_t>(stream.RawCount()));
}

void CRefChecker::ParseJavaScript(CRefContentStream& stream) {
    // With JavaScript off the stream stays unread and no size is recorded.
    if (!m_driver.GetScanOptions().GetJavaScript()) return;
    CJSParser parser(this, m_driver.GetIncludeMatcher(), m_driver.GetExcludeMatcher());
    try {
        parser.ParseStream(stream);
    } catch (const CPageReadError&) {
        stream.RethrowFailure();
        throw;
    }
    stream.RethrowFailure();
    SetSize(static_cast<int64_t>(stream.RawCount()));
}

// There is no parser here to hide a failure: an exception from Read goes straight to the caller,
// before the size is set.
void CRefChecker::FeedText(CRefContentStream& stream) {
    // A short read is not taken for the end: only 0 is.
    char block[kTextBlock];
    while (size_t n = stream.Read(block, sizeof block)) FeedExtract(block, static_cast<int>(n));
    SetSize(static_cast<int64_t>(stream.RawCount()));
}

// BeginExtract must come before the parsing, because FeedExtract drops text while there is no
// document. Plain text skips StartExtract, which announces HTML, and scripts are searched for
// links only. If reading throws, EndExtract is not reached and no phrases are reported.
void CRefChecker::ReadContent(CRefContentStream& stream, ContentKind kind) {
    switch (kind) {
        case ContentKind::kHtml:
            BeginExtract();
            StartExtract();
            ParseHtml(stream);
            EndExtract(true);
            break;
        case ContentKind::kText:
            BeginExtract();
            FeedText(stream);
            EndExtract(true);
            break;
        case ContentKind::kScript:
            ParseJavaScript(stream);
            break;
    }
    // The rest of the page is not read: its links and words are not in the results.
    if (stream.ReachedCap()) ReportStatus(kStatusWarningText, CRefContentStream::kCapText);
}

// ---- the small checkers

void COtherRefChecker::Check() {
    ReportStatus(kStatusUnsupportedScheme);
}

void CBadRefChecker::Check() {
    ReportStatus(kStatusBadUrlSyntax);
}

// Judges the address by its form alone; no mail server is contacted.
void CMailtoRefChecker::Check() {
    const int kind = m_url->GetLinkKind();
    if (kind != kLinkHyperlink && kind != kLinkNoTag) {
        ReportStatus(kStatusMailtoNotAllowed);
        return;
    }
    const uint32_t kBadSyntax = kStatusMailtoBadSyntax;
    std::string address = m_url->GetPath();
    // A mailto URL has no user, host, password or port part, so one that parsed with any of these
    // is malformed, as is one without an address.
    if (!m_group.GetUser().empty() || !m_group.GetHostName().empty() || !m_group.GetPassword().empty() ||
        m_group.GetPort() != 0 || address.empty()) {
        ReportStatus(kBadSyntax);
        return;
    }
    size_t p = address.find('<'), q = address.find('>');
    // Angle brackets must come as a pair or not at all.
    if ((p == std::string::npos) != (q == std::string::npos)) {
        ReportStatus(kBadSyntax);
        return;
    }
    if (p != std::string::npos) {
        // Requires the right order and at least one character between: "<>" has p 0 and q 1 and is
        // refused, "<a>" has q 2 and passes.
        if (q < p + 2) {
            ReportStatus(kBadSyntax);
            return;
        }
        address = address.substr(p + 1, q - p - 1);
    }
    // The last @ separates the domain, and each side needs at least one character.
    size_t a = address.rfind('@');
    if (a == std::string::npos || a == 0 || a + 1 == address.size()) {
        ReportStatus(kBadSyntax);
        return;
    }
    std::string domain = address.substr(a + 1);
    size_t first = domain.find('.'), last = domain.rfind('.');
    // A domain without a dot is accepted. Otherwise it may neither start nor end with one: ".org"
    // fails on first, "org." on last.
    if (first != std::string::npos &&
        (first == 0 || first + 1 == domain.size() || last == 0 || last + 1 == domain.size())) {
        ReportStatus(kBadSyntax);
        return;
    }
    ReportStatus(m_url->GetParams().empty() && m_url->GetFragment().empty() ? kStatusMailtoSyntaxOnly : kStatusMailtoNotAlwaysSupported);
}

}  // namespace pernoly
