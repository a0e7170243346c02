/*
 * Collects what a checker reports about one URL and turns its links into absolute form. Links,
 * redirect targets and object links all pass through AddLink, which resolves them against the base
 * in force at that moment. A base set later therefore affects only the links reported after it.
 */
#include "backend/UrlInfo.h"

#include <algorithm>

#include "backend/UrlString.h"
#include "platform/Registry.h"
#include "platform/StringTable.h"

namespace pernoly {

// A URL that failed to parse may still hold a fragment, so the flag decides; the static string
// keeps the returned reference valid.
const std::string& CPUrlInfoRef::Fragment() const {
    static const std::string none;
    return badUrl ? none : parsed.GetFragment();
}

CUrlInfo::CUrlInfo(const std::string& url) : m_url(url), m_base(url), m_checkedAt(CurrentTime()) {}

void CUrlInfo::AddLink(uint32_t, const std::string& url, const std::string& text, int kind, uint32_t flags,
                       int width, int height) {
    // SetBase clears the flag, so the base is parsed again only when the next link needs it.
    if (!m_baseParsed) {
        m_parsedBase = CUrlString(m_base);
        m_baseParsed = true;
    }
    CPUrlInfoRef& ref = m_links.emplace_back();
    // With a base in error, relative links turn bad too, while a link with its own scheme can
    // still parse.
    ref.parsed = CUrlString(url, &m_parsedBase);
    if (ref.parsed.HasError()) {
        // Kept as written to be reported as a bad link, but without a user part, as every
        // URL text that leaves the frontier.
        ref.url = WithoutUserInfo(url);
        ref.badUrl = true;
    } else {
        ref.url = ref.parsed.GetUrl(false);
    }
    ref.kind = kind;
    ref.text = text;
    ref.flags = flags;
    ref.width = width;
    ref.height = height;
}

void CUrlInfo::AddAuthor(uint32_t, const std::string& author) {
    if (m_authors.empty())
        m_authors = author;
    else
        m_authors += ", " + author;
}

void CUrlInfo::AddMeta(uint32_t, const std::string& name, const std::string& content, const char* scheme) {
    m_meta.push_front(CPUrlInfoMeta{name, content, scheme ? scheme : ""});
}

void CUrlInfo::Redirect(uint32_t urlId, uint32_t httpStatus, const std::string& target) {
    m_redirectStatus = httpStatus;
    m_redirectTarget = target;
    AddLink(urlId, target, StringPrintf("(%u Redirect)", httpStatus), kLinkNoTag, kLinkSpecial, -1, -1);
}

void CUrlInfo::AddObjectLink(uint32_t urlId, const std::string& codeBase, const std::string& name,
                             const std::string& text, uint32_t flags, int width, int height) {
    std::string url = name;
    // The joined text may still be relative: "applets" and "A.class" give "applets/A.class", which
    // AddLink then resolves.
    if (!codeBase.empty()) url = codeBase + (codeBase.back() == '/' ? "" : "/") + name;
    AddLink(urlId, url, text, kLinkApplet, flags, width, height);
}

void CUrlInfo::AddKeyPhrase(uint32_t, const std::string& phrase, bool fromMeta) {
    CaseInsensitiveLess less;
    auto at = std::lower_bound(m_keyPhrases.begin(), m_keyPhrases.end(), phrase,
                               [&](const CPUrlInfoKey& k, const std::string& p) { return less(k.phrase, p); });
    // lower_bound gives the first phrase not less than the new one; if the reverse holds too, they
    // differ at most in case. The first spelling stays and only the source flag is added.
    if (at != m_keyPhrases.end() && !less(phrase, at->phrase)) {
        (fromMeta ? at->fromMeta : at->fromScan) = true;
        return;
    }
    m_keyPhrases.insert(at, CPUrlInfoKey{phrase, !fromMeta, fromMeta});
}

void CUrlInfo::ReportStatus(uint32_t, uint32_t severity, uint32_t code, uint32_t stringId, const char* argument,
                            uint32_t value) {
    // Each report overwrites the one before, so the last one stands.
    m_severity = severity;
    m_statusCode = code;
    m_stringId = stringId;
    m_messageArgument = argument ? argument : "";
    m_statusValue = value;
}

std::string CUrlInfo::GetStatusText() const {
    // Id 0 means the argument is itself the whole message.
    if (m_stringId == 0) return m_messageArgument;
    return FormatMessageId(m_stringId, {MsgArg(m_messageArgument)});
}

}  // namespace pernoly
