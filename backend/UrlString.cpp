#include "backend/UrlString.h"

#include <array>
#include <charconv>

#include "backend/Archive.h"
#include "backend/CharSet.h"
#include "platform/StringTable.h"
#include "platform/Text.h"

namespace pernoly {

namespace {

constexpr UrlSchemeRow kSchemes[kUrlSchemeRows] = {
    {"unknown", 0, kSchemeNone, false, false}, {"http", 80, kSchemeHttp, true, true},     {"ftp", 21, kSchemeFtp, true, true},
    {"https", 443, kSchemeHttps, true, true},    {"file", 0, kSchemeFile, true, true},      {"news", 0, kSchemeNews, false, false},
    {"mailto", 0, kSchemeMailto, false, false},   {"gopher", 70, kSchemeGopher, false, false}, {"telnet", 23, kSchemeNone, false, false},
    {"wais", 210, kSchemeNone, false, false},  {"nntp", 119, kSchemeNone, false, false}, {"prospero", 1525, kSchemeNone, false, false},
};

bool IsAsciiAlpha(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }

std::string_view TrimControlEnd(std::string_view text) {
    while (!text.empty() && ControlCharSet.Contains(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// Exactly four dot-separated runs of digits; a run too long for a byte is kept as 256 so
// that it fails the usable-address test without overflowing.
bool ReadDottedQuad(std::string_view host, unsigned (&parts)[4]) {
    int index = 0;
    size_t i = 0;
    while (true) {
        if (i >= host.size() || !IsAsciiDigit(static_cast<unsigned char>(host[i]))) return false;
        unsigned value = 0;
        while (i < host.size() && IsAsciiDigit(static_cast<unsigned char>(host[i]))) {
            value = value * 10 + static_cast<unsigned>(host[i] - '0');
            if (value > 256) value = 256;
            ++i;
        }
        parts[index++] = value;
        if (index == 4) return i == host.size();
        if (i >= host.size() || host[i] != '.') return false;
        ++i;
    }
}

bool IsUsableAddress(const unsigned (&p)[4]) {
    for (unsigned v : p)
        if (v > 255) return false;
    if (p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 0) return false;
    return !(p[0] >= 224 && p[0] <= 255);
}

// A port text of digits only, worth 1 to 65535.
bool ReadPort(std::string_view text, int32_t& port) {
    if (text.empty() || text.size() > 5) return false;
    int32_t value = 0;
    for (char c : text) {
        if (!IsAsciiDigit(static_cast<unsigned char>(c))) return false;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 65535) return false;
    port = value;
    return true;
}

// What a browser does to each byte of a part of a hierarchical URL as it reads a link: tab and
// line breaks are dropped; controls, blanks, the characters that would end or confuse the part
// and every byte of a non-ASCII letter are percent-encoded; "%" stays as it is.
enum : uint8_t { kDropByte = 1, kEncodeInFragment = 2, kEncodeInQuery = 4, kEncodeInPath = 8 };

constexpr std::array<uint8_t, 256> MakeBrowserEncoding() {
    std::array<uint8_t, 256> table{};
    for (int c = 0; c < 256; ++c) {
        const bool control = c < 0x20 || c > 0x7E;
        uint8_t flags = 0;
        if (control || c == ' ' || c == '"' || c == '<' || c == '>')
            flags |= kEncodeInFragment | kEncodeInQuery | kEncodeInPath;
        if (c == '`') flags |= kEncodeInFragment | kEncodeInPath;
        if (c == '#') flags |= kEncodeInQuery | kEncodeInPath;
        if (c == '\'') flags |= kEncodeInQuery;
        if (c == '?' || c == '{' || c == '}') flags |= kEncodeInPath;
        if (c == '\t' || c == '\n' || c == '\r') flags = kDropByte;
        table[static_cast<size_t>(c)] = flags;
    }
    return table;
}

constexpr std::array<uint8_t, 256> kBrowserEncoding = MakeBrowserEncoding();

// The part as a browser sends it; untouched (no allocation) when nothing needs encoding.
void EncodeAsBrowser(std::string& part, uint8_t set) {
    const uint8_t act = set | kDropByte;
    size_t i = 0;
    while (i < part.size() && !(kBrowserEncoding[static_cast<unsigned char>(part[i])] & act)) ++i;
    if (i == part.size()) return;
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(part.size() + 16);
    out.append(part, 0, i);
    for (; i < part.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(part[i]);
        const uint8_t flags = kBrowserEncoding[c];
        if (flags & kDropByte) continue;
        if (flags & set) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    part.swap(out);
}

}  // namespace

const UrlSchemeRow& UrlSchemeRowAt(int row) { return kSchemes[(row >= 0 && row < kUrlSchemeRows) ? row : 0]; }

int UrlSchemeFromName(std::string_view name) {
    for (int row = 1; row < kUrlSchemeRows; ++row)
        if (name == kSchemes[row].name) return row;
    return 0;
}

int UrlSchemeFromCode(int32_t code) {
    for (int row = 1; row < kUrlSchemeRows; ++row)
        if (kSchemes[row].code == code) return row;
    return 0;
}

bool IsValidPort(int32_t schemeCode, int32_t port) {
    if (schemeCode >= kSchemeFtp && schemeCode <= kSchemeHttps) return port >= 1 && port <= 65535;
    return true;
}

std::string RemoveDotSegments(const std::string& path) {
    std::string p = path;
    size_t i = 0;
    // The last "/" strictly before at; none at the root.
    auto previousSlash = [&](size_t at) -> size_t {
        return at == 0 ? std::string::npos : p.rfind('/', at - 1);
    };
    while (i < p.size()) {
        // Every rule starts at a '/': the bytes up to the next one are passed over at once.
        if (p[i] != '/') {
            i = p.find('/', i);
            if (i == std::string::npos) break;
        }
        if (p.compare(i, 3, "/./") == 0) {
            p.erase(i, 2);
            continue;
        }
        if (i + 2 == p.size() && p.compare(i, 2, "/.") == 0) {
            p.erase(i + 1);
            break;
        }
        if (p.compare(i, 4, "/../") == 0) {
            // At the root there is nothing to climb: the segment goes, as a browser drops it.
            size_t j = previousSlash(i);
            if (j == std::string::npos) j = i;
            p.erase(j, i + 3 - j);
            i = j;
            continue;
        }
        if (i + 3 == p.size() && p.compare(i, 3, "/..") == 0) {
            size_t j = previousSlash(i);
            p.erase((j == std::string::npos ? i : j) + 1);
            break;
        }
        ++i;
    }
    if (p.empty()) p.push_back('/');
    return p;
}

void RemoveDotSegmentsOf(std::string& path) {
    // Every rule starts at a "/."; without one only an empty path changes.
    if (!path.empty() && path.find("/.") == std::string::npos) return;
    path = RemoveDotSegments(path);
}

std::string WithoutUserInfo(std::string_view text) {
    const CUrlUserPart part = FindUrlUserPart(text);
    if (part.begin == std::string_view::npos) return std::string(text);
    return std::string(text.substr(0, part.begin)) + std::string(text.substr(part.end));
}

CUrlString::CUrlString() = default;

const std::string& CUrlString::Empty() {
    static const std::string empty;
    return empty;
}

// The user part as a URL text writes it: every character that would end or split it encoded.
std::string CUrlString::WrittenUser() const {
    return PercentEncode(GetUser(), "!$&'()*+,;=");
}
std::string CUrlString::WrittenPassword() const {
    return PercentEncode(GetPassword(), "!$&'()*+,;=:");
}

std::string CUrlString::GetErrorText() const {
    switch (m_errorText) {
        case kNoErrorText:
            return std::string();
        case kUninitializedText:
            return "<Uninitialized>";
        case kKeptErrorText:
            return m_rare ? m_rare->errorText : std::string();
        default:
            return StringOf(m_errorText);
    }
}

void CUrlString::SetUserInfo(const std::string& user, const std::string& password) {
    if (!m_rare && user.empty() && password.empty()) return;
    Rare& rare = m_rare.Get();
    rare.user = user;
    rare.password = password;
}

void CUrlString::SetParams(const std::string& params) {
    if (!m_rare && params.empty()) return;
    m_rare.Get().params = params;
}

void CUrlString::CopyErrorText(const CUrlString& other) {
    m_errorText = other.m_errorText;
    if (m_errorText == kKeptErrorText) m_rare.Get().errorText = other.m_rare ? other.m_rare->errorText : std::string();
}

CUrlString::CUrlString(std::string_view text, const CUrlString* base) { Parse(text, base); }

void CUrlString::SetUrl(std::string_view text, const CUrlString* base) {
    Reset();
    Parse(text, base);
}

void CUrlString::Reset() {
    *this = CUrlString();
    m_errorText = kIdsUninitialized;
}

void CUrlString::SetError(uint32_t stringId) {
    m_error = 1;
    m_errorText = stringId;
}

void CUrlString::TakeSchemeRow(int row) {
    m_schemeRow = row;
    m_schemeCode = kSchemes[row].code;
    m_port = kSchemes[row].defaultPort;
}

void CUrlString::Parse(std::string_view input, const CUrlString* base) {
    m_error = 0;
    m_merged = 0;
    m_errorText = kNoErrorText;
    TakeSchemeRow(0);

    // A text ends at its first NUL, as the C strings it comes from do.
    std::string_view text = input.substr(0, input.find('\0'));
    text = TrimControlEnd(text);
    while (!text.empty() && ControlCharSet.Contains(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);

    if (text.empty()) {
        if (!base) {
            Reset();
            SetError(kIdsEmptyUrl);
            return;
        }
        if (base->HasError()) {
            *this = *base;
            return;
        }
    }

    size_t hash = text.find('#');
    if (hash != std::string_view::npos) {
        if (hash + 1 < text.size()) m_fragment = std::string(text.substr(hash + 1));
        // Parts never end in control characters, so a composed text parses back the same.
        text = TrimControlEnd(text.substr(0, hash));
    }

    // Scheme: a letter, then letters, digits, "+" and "-" up to ":".
    bool hasScheme = false;
    if (!text.empty()) {
        size_t i = 1;
        while (i < text.size()) {
            unsigned char c = static_cast<unsigned char>(text[i]);
            if (IsAsciiAlpha(c) || IsAsciiDigit(c) || c == '+' || c == '-') {
                ++i;
                continue;
            }
            break;
        }
        unsigned char first = static_cast<unsigned char>(text[0]);
        if (i < text.size() && text[i] == ':') {
            if (IsAsciiAlpha(first)) {
                hasScheme = true;
                m_scheme = AsciiLower(text.substr(0, i));
                TakeSchemeRow(UrlSchemeFromName(m_scheme));
                text.remove_prefix(i + 1);
            } else if (IsAsciiDigit(first) || first == '+' || first == '-' || first == '.') {
                SetError(kIdsIllegalScheme);
                return;
            }
            // Any other first character ("/", "?", ";"...) starts a relative reference.
        }
    }
    if (!hasScheme) {
        if (!base) {
            m_scheme = "http";
            TakeSchemeRow(1);
        } else {
            m_scheme.clear();
        }
    }

    std::string_view authority;
    const bool slashes = text.substr(0, 2) == "//";
    bool turnedSlashes = false;
    const auto special = [](int32_t code) {
        return code == kSchemeHttp || code == kSchemeHttps || code == kSchemeFtp;
    };
    if (!slashes) {
        // Slashes turned round stand for the "//" they were meant to be, as a browser reads them,
        // so that a user part after them is one: after a typed "http:" ("http:\\host",
        // "http:/\host"), and at the start of a link on a page of such a scheme ("\\host").
        const size_t run = std::min(text.find_first_not_of("/\\"), text.size());
        if ((!base && hasScheme && special(m_schemeCode)) ||
            (base && !hasScheme && run >= 2 && special(base->m_schemeCode)))
            turnedSlashes = text.substr(0, run).find('\\') != std::string_view::npos;
        if (turnedSlashes) text.remove_prefix(run);
    }
    if (slashes) text.remove_prefix(2);
    bool backslashEnd = false;
    if (slashes || turnedSlashes || (!base && m_schemeCode == kSchemeHttp)) {
        // The authority ends where the path or the query starts, as a browser and the HTTP
        // library read it: a "?" before an "@" starts the query, never a password; in a URL of
        // http, https or ftp a backslash is the "/" a browser reads, never part of a user part.
        size_t end = text.find_first_of(special(hasScheme || !base ? m_schemeCode : base->m_schemeCode) ? "/?\\" : "/?");
        authority = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end);
        backslashEnd = !text.empty() && text[0] == '\\';
        // Before a query, which may be dropped, the authority may end the composed text.
        if (!text.empty() && text[0] == '?') authority = TrimControlEnd(authority);
    }

    bool portGiven = false;
    if (!authority.empty()) {
        std::string_view hostPort = authority;
        // The last "@" ends the user part, as the masker, browsers and the HTTP library read it.
        size_t at = authority.rfind('@');
        if (at != std::string_view::npos) {
            std::string_view userInfo = authority.substr(0, at);
            hostPort = authority.substr(at + 1);
            size_t colon = userInfo.find(':');
            // The user and password are what the server is sent: "%2F" in a typed password is
            // the "/" it stands for (the way to type "@ : / ?" and "#" in one).
            SetUserInfo(
                PercentDecode(userInfo.substr(0, colon)),
                colon != std::string_view::npos ? PercentDecode(userInfo.substr(colon + 1)) : std::string());
        }
        size_t colon = hostPort.find(':');
        m_host = AsciiLower(hostPort.substr(0, colon));
        if (colon != std::string_view::npos) {
            portGiven = true;
            std::string portText = TrimAscii(hostPort.substr(colon + 1));
            // A port that is not a number of 1 to 65535 is an error, never cut to 16 bits.
            if (!ReadPort(portText, m_port)) {
                m_port = 0;
                SetError(kIdsIllegalPort);
            }
        }
    }

    size_t question = text.find('?');
    if (question != std::string_view::npos) {
        if (question + 1 < text.size()) m_query = std::string(TrimControlEnd(text.substr(question)));
        text = TrimControlEnd(text.substr(0, question));
    }
    size_t semicolon = text.find(';');
    if (semicolon != std::string_view::npos) {
        if (semicolon + 1 < text.size()) SetParams(std::string(TrimControlEnd(text.substr(semicolon))));
        text = TrimControlEnd(text.substr(0, semicolon));
    }
    m_path = std::string(text);
    if (backslashEnd) m_path[0] = '/';
    // A hierarchical path always starts at the root, so that "file:x" cannot compose into a
    // text whose path reads as a host.
    if (hasScheme && kSchemes[m_schemeRow].rootedPath && !m_path.empty() && m_path[0] != '/')
        m_path.insert(0, 1, '/');

    // The reference's own parts as a browser sends them, before dot segments are looked for
    // (a dropped tab can make one); what comes from the base is encoded already.
    if (kSchemes[hasScheme || !base ? m_schemeRow : base->m_schemeRow].rootedPath) {
        EncodeAsBrowser(m_path, kEncodeInPath);
        if (m_rare) EncodeAsBrowser(m_rare->params, kEncodeInPath);
        EncodeAsBrowser(m_query, kEncodeInQuery);
        EncodeAsBrowser(m_fragment, kEncodeInFragment);
    }

    if (!base) {
        if (kSchemes[m_schemeRow].rootedPath) RemoveDotSegmentsOf(m_path);
        if (m_path.empty() || m_path[0] == '/') m_merged = 1;
    } else if (hasScheme) {
        // A reference with its own scheme names the same page as its text parsed alone.
        if (kSchemes[m_schemeRow].rootedPath) RemoveDotSegmentsOf(m_path);
    } else {
        // A relative reference against a base that did not parse cannot make a sound URL.
        if (base->HasError()) {
            m_error = 1;
            CopyErrorText(*base);
        }
        const bool allEmpty = authority.empty() && m_path.empty() && GetParams().empty() && m_query.empty();
        m_scheme = base->m_scheme;
        m_schemeCode = base->m_schemeCode;
        m_schemeRow = base->m_schemeRow;
        if (allEmpty) {
            m_host = base->m_host;
            SetUserInfo(base->GetUser(), base->GetPassword());
            m_port = base->m_port;
            m_path = base->m_path;
            SetParams(base->GetParams());
            m_query = base->m_query;
            if (m_fragment.empty()) m_fragment = base->m_fragment;
        } else if (!authority.empty()) {
            if (!portGiven) m_port = kSchemes[m_schemeRow].defaultPort;
            if (kSchemes[m_schemeRow].rootedPath) RemoveDotSegmentsOf(m_path);
        } else {
            m_host = base->m_host;
            SetUserInfo(base->GetUser(), base->GetPassword());
            m_port = base->m_port;
            if (m_path.empty()) {
                m_path = base->m_path;
                if (GetParams().empty()) {
                    SetParams(base->GetParams());
                    if (m_query.empty()) m_query = base->m_query;
                }
            }
            if (m_path.empty() || m_path[0] != '/') {
                m_merged = 1;
                // The base's directory (as GetDirectory gives it) in front, without a copy.
                const size_t slash = base->m_path.rfind('/');
                if (slash == std::string::npos)
                    m_path.insert(0, 1, '/');
                else
                    m_path.insert(0, base->m_path, 0, slash + 1);
            }
            if (kSchemes[m_schemeRow].rootedPath) RemoveDotSegmentsOf(m_path);
        }
    }

    CheckHost();
}

void CUrlString::CheckHost() {
    if (m_schemeCode >= kSchemeFtp && m_schemeCode <= kSchemeHttps) {
        if (m_host.empty()) {
            SetError(kIdsMissingHostname);
        } else if (!HostCharSet.ContainsAll(m_host) || m_host.front() == '.' || m_host.back() == '.') {
            SetError(kIdsIllegalHostname);
        } else if (IpCharSet.ContainsAll(m_host)) {
            unsigned parts[4] = {};
            if (!ReadDottedQuad(m_host, parts))
                SetError(kIdsIllegalHostname);
            else if (!IsUsableAddress(parts))
                SetError(kIdsIllegalIpAddress);
        }
    } else if (m_schemeCode == kSchemeFile) {
        if (!FileHostCharSet.ContainsAll(m_host)) SetError(kIdsIllegalHostname);
    }
}

std::string CUrlString::GetRoot(bool withFinalSlash, bool withUserInfo) const {
    std::string out;
    AppendRoot(out, withFinalSlash, withUserInfo);
    return out;
}

void CUrlString::AppendRoot(std::string& out, bool withFinalSlash, bool withUserInfo) const {
    const UrlSchemeRow& row = kSchemes[m_schemeRow];
    if (!m_scheme.empty()) {
        out += m_scheme;
        out += ':';
    }
    // A port without a host still needs the "//" that tells it from a path.
    if (!m_host.empty() || m_port != row.defaultPort) {
        out += "//";
        if (withUserInfo && (!GetUser().empty() || !GetPassword().empty())) {
            out += WrittenUser();
            if (!GetPassword().empty()) {
                out += ':';
                out += WrittenPassword();
            }
            out += '@';
        } else if (m_host.find('@') != std::string::npos) {
            out += '@';  // an empty user part keeps such a host whole
        }
        out += m_host;
    } else if (row.slashesWithoutHost) {
        out += "//";
    }
    if (m_port != row.defaultPort) {
        char digits[16];
        const auto end = std::to_chars(digits, digits + sizeof digits, static_cast<unsigned>(m_port)).ptr;
        out += ':';
        out.append(digits, end);
    }
    if (withFinalSlash && row.rootedPath) out += '/';
}

std::string CUrlString::GetUrl(bool withFragment, bool withUserInfo) const {
    std::string out;
    // Room for the parts and the separators, so that the text is made in one allocation.
    out.reserve(m_scheme.size() + m_host.size() + m_path.size() + GetParams().size() + m_query.size() +
                (withFragment ? m_fragment.size() : 0) +
                (withUserInfo ? 3 * (GetUser().size() + GetPassword().size()) : 0) + 16);
    ComposeUrl(out, withFragment, withUserInfo);
    return out;
}

void CUrlString::ComposeUrl(std::string& out, bool withFragment, bool withUserInfo) const {
    const UrlSchemeRow& row = kSchemes[m_schemeRow];
    out.clear();
    AppendRoot(out, false, withUserInfo);
    // A path that starts with "//" after a root without authority would read as one; an empty
    // authority keeps it a path.
    const bool rootHasAuthority = !m_host.empty() || m_port != row.defaultPort || row.slashesWithoutHost;
    if (!rootHasAuthority && m_path.compare(0, 2, "//") == 0) out += "//";
    if (m_path.empty() && row.rootedPath)
        out += '/';
    else
        out += m_path;
    out += GetParams();
    out += m_query;
    if (withFragment && !m_fragment.empty()) {
        out += '#';
        out += m_fragment;
    }
}

std::string CUrlString::GetDirectory() const {
    size_t slash = m_path.rfind('/');
    if (slash == std::string::npos) return "/";
    return m_path.substr(0, slash + 1);
}

void CUrlString::MakePathLower() { m_path = AsciiLower(m_path); }

bool CUrlString::RemoveLastSegment(const char* name, int length) {
    if (!name) return false;
    size_t n = length < 0 ? std::char_traits<char>::length(name) : static_cast<size_t>(length);
    if (m_path.size() <= n) return false;
    size_t start = m_path.size() - n;
    if (m_path[start - 1] != '/' || m_path.compare(start, n, name, n) != 0) return false;
    m_path.erase(start);
    return true;
}

bool CUrlString::HasUnsafeCharacters() const {
    switch (m_schemeCode) {
        case kSchemeMailto:
            return !(UrlTildeCharSet.ContainsAll(m_host) && UrlTildeCharSet.ContainsAll(m_path) &&
                     UrlTildeBlankCharSet.ContainsAll(m_query));
        case kSchemeFile:
            return !(UrlTildeCharSet.ContainsAll(m_host) && UrlTildeCharSet.ContainsAll(WrittenUser()) &&
                     UrlTildeCharSet.ContainsAll(WrittenPassword()) && UrlPipeCharSet.ContainsAll(m_path) &&
                     UrlTildeCharSet.ContainsAll(m_query) && UrlTildeCharSet.ContainsAll(m_fragment));
        default:
            return !(UrlTildeCharSet.ContainsAll(m_host) && UrlTildeCharSet.ContainsAll(WrittenUser()) &&
                     UrlTildeCharSet.ContainsAll(WrittenPassword()) && UrlTildeCharSet.ContainsAll(m_path) &&
                     UrlTildeCharSet.ContainsAll(m_query) && UrlTildeCharSet.ContainsAll(m_fragment));
    }
}

bool CUrlString::HasUnsafeCharactersStrict() const {
    return !(UrlCharSet.ContainsAll(m_host) && UrlCharSet.ContainsAll(WrittenUser()) &&
             UrlCharSet.ContainsAll(WrittenPassword()) && UrlCharSet.ContainsAll(m_path) &&
             UrlCharSet.ContainsAll(m_query) && UrlCharSet.ContainsAll(m_fragment));
}

void CUrlString::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << m_error << m_merged << GetErrorText() << m_schemeCode << m_scheme << m_host << m_port << GetUser()
           << GetPassword() << m_path << m_fragment << m_query << GetParams() << m_schemeRow;
        return;
    }
    std::string errorText, user, password, params;
    ar >> m_error >> m_merged >> errorText >> m_schemeCode >> m_scheme >> m_host >> m_port >> user >> password >>
        m_path >> m_fragment >> m_query >> params >> m_schemeRow;
    m_rare = RarePart();
    SetUserInfo(user, password);
    SetParams(params);
    m_errorText = kNoErrorText;
    if (!errorText.empty()) {
        m_errorText = kKeptErrorText;
        m_rare.Get().errorText = errorText;
    }
    // A damaged archive must not leave a row index that reads outside the table.
    if (ar.Failed() || m_schemeRow < 0 || m_schemeRow >= kUrlSchemeRows) {
        Reset();
        m_error = 1;
    }
}

std::string CUrlString::GetLocalPath() const {
    const auto hex = HexDigitValue;
    std::string out;
    for (size_t i = 0; i < m_path.size(); ++i) {
        char c = m_path[i];
        if (c == '%') {
            if (i + 2 < m_path.size() && hex(m_path[i + 1]) >= 0 && hex(m_path[i + 2]) >= 0) {
                out += static_cast<char>(hex(m_path[i + 1]) * 16 + hex(m_path[i + 2]));
                i += 2;
            }
            continue;  // a "%" without two digits is dropped
        }
        out += c == '+' ? ' ' : c == '|' ? ':' : c;
    }
    return out;
}

bool CUrlString::IsRelative(std::string_view text) {
    size_t at = text.find_first_of(":/?#");
    return at == std::string_view::npos || text[at] != ':';
}

bool CUrlString::ResolveUrl(std::string_view base, std::string_view reference, std::string& result) {
    CUrlString b(base);
    if (b.HasError()) return false;
    CUrlString r(reference, &b);
    if (r.HasError()) return false;
    result = r.GetUrl(true);
    return true;
}

bool CUrlString::CrackUrl(std::string_view text, int32_t* schemeCode, std::string* scheme, std::string* host,
                          std::string* user, std::string* password, uint16_t* port, std::string* path,
                          std::string* extra) {
    CUrlString u(text);
    if (u.HasError()) return false;
    if (schemeCode) *schemeCode = u.m_schemeCode;
    if (scheme) *scheme = u.m_scheme;
    if (host) *host = u.m_host;
    if (user) *user = u.GetUser();
    if (password) *password = u.GetPassword();
    if (port) *port = u.GetPort();
    if (path) *path = u.m_path;
    if (extra) *extra = u.GetParams() + u.m_query + (u.m_fragment.empty() ? "" : "#" + u.m_fragment);
    return true;
}

}  // namespace pernoly
