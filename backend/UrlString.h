// URL texts split into parts, resolved against a base and composed again; the scheme table.
// Parsing never throws: a text that does not make a usable URL sets the error flag and text.
// Composed texts leave out the user part unless a caller asks for it, so URL texts written
// anywhere carry no credentials.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace pernoly {

class CArchive;

// The scheme table's codes, as stored in the site database.
enum UrlSchemeCode : int32_t {
    kSchemeNone = -1,
    kSchemeFtp = 1,
    kSchemeGopher = 2,
    kSchemeHttp = 3,
    kSchemeHttps = 4,
    kSchemeFile = 5,
    kSchemeNews = 6,
    kSchemeMailto = 7,
};

struct UrlSchemeRow {
    const char* name;
    int32_t defaultPort;
    int32_t code;  // a UrlSchemeCode
    bool rootedPath;          // dot segments removed, empty path written as "/"
    bool slashesWithoutHost;  // "//" written after the scheme even without a host
};

inline constexpr int kUrlSchemeRows = 12;
// Row 0 stands for every scheme that is not in the table.
const UrlSchemeRow& UrlSchemeRowAt(int row);
// Rows 1 to 11 by exact (case-sensitive) name; 0 when none matches.
int UrlSchemeFromName(std::string_view name);
// The first row 1 to 11 with the code; 0 when none has it (so -1 gives row 8, "telnet").
int UrlSchemeFromCode(int32_t code);
// False only for codes 1 to 4 with a port outside 1..65535.
bool IsValidPort(int32_t schemeCode, int32_t port);

// String ids of the parse errors.
inline constexpr uint32_t kIdsUninitialized = 155;
inline constexpr uint32_t kIdsMissingHostname = 162;
inline constexpr uint32_t kIdsIllegalHostname = 185;
inline constexpr uint32_t kIdsIllegalPort = 204;
inline constexpr uint32_t kIdsEmptyUrl = 61524;
inline constexpr uint32_t kIdsIllegalIpAddress = 61526;
inline constexpr uint32_t kIdsIllegalScheme = 61527;

class CUrlString {
public:
    CUrlString();
    explicit CUrlString(std::string_view text, const CUrlString* base = nullptr);

    // Resets and parses again.
    void SetUrl(std::string_view text, const CUrlString* base = nullptr);
    // Back to the unparsed state (error set, "Uninitialized").
    void Reset();

    bool HasError() const { return m_error != 0; }
    std::string GetErrorText() const;
    const std::string& GetScheme() const { return m_scheme; }
    int32_t GetSchemeCode() const { return m_schemeCode; }
    int GetSchemeRow() const { return m_schemeRow; }
    // The user and password percent-decoded, as they are sent; a composed text encodes them again.
    const std::string& GetUser() const { return m_rare ? m_rare->user : Empty(); }
    const std::string& GetPassword() const { return m_rare ? m_rare->password : Empty(); }
    const std::string& GetHost() const { return m_host; }
    uint16_t GetPort() const { return static_cast<uint16_t>(m_port); }
    const std::string& GetPath() const { return m_path; }
    const std::string& GetFragment() const { return m_fragment; }
    const std::string& GetQuery() const { return m_query; }
    const std::string& GetParams() const { return m_rare ? m_rare->params : Empty(); }
    bool IsPathMerged() const { return m_merged != 0; }

    // The root ("scheme://host:port"), "user:password@" only when asked.
    std::string GetRoot(bool withFinalSlash, bool withUserInfo = false) const;
    // The whole URL, "user:password@" only when asked.
    std::string GetUrl(bool withFragment, bool withUserInfo = false) const;
    // The same into out (replacing its text), which keeps its capacity from one URL to the next.
    void ComposeUrl(std::string& out, bool withFragment, bool withUserInfo = false) const;
    // The path up to and including its last "/"; "/" when it holds none.
    std::string GetDirectory() const;

    void SetPath(const std::string& path) { m_path = path; }
    void SetQuery(const std::string& query) { m_query = query; }
    void SetFragment(const std::string& fragment) { m_fragment = fragment; }
    void MakePathLower();
    // Cuts "/name" to "/" at the end of the path; length -1 takes the name's own length.
    bool RemoveLastSegment(const char* name, int length = -1);

    bool HasUnsafeCharacters() const;
    // Host, user, password, path, query and fragment all within UrlCharSet.
    bool HasUnsafeCharactersStrict() const;

    void Serialize(CArchive& archive);

    // The path for the file system: "%" and two hex digits decoded, a "%" without them dropped,
    // "+" to blank, "|" to ":". Paths stay absolute with '/' separators on this platform, so the
    // leading "/" that the drive form needed dropping is kept.
    std::string GetLocalPath() const;

    // False when the first of ":", "/", "?", "#" in the text is ":".
    static bool IsRelative(std::string_view text);
    // The reference resolved against the base, with fragment; false when either has an error.
    static bool ResolveUrl(std::string_view base, std::string_view reference, std::string& result);
    // Splits a URL; every output may be null. Extra is params, query and "#fragment".
    static bool CrackUrl(std::string_view text, int32_t* schemeCode, std::string* scheme, std::string* host,
                         std::string* user, std::string* password, uint16_t* port, std::string* path,
                         std::string* extra);

private:
    void Parse(std::string_view text, const CUrlString* base);
    void AppendRoot(std::string& out, bool withFinalSlash, bool withUserInfo) const;
    void SetError(uint32_t stringId);
    void CheckHost();
    void TakeSchemeRow(int row);

    // The parts few URLs have live apart, so that the many parsed links a page holds are small.
    struct Rare {
        std::string user;
        std::string password;
        std::string params;
        std::string errorText;  // when the text is not a string table's (read from an archive)
    };
    class RarePart {
    public:
        RarePart() = default;
        RarePart(const RarePart& other) : m_part(other.m_part ? std::make_unique<Rare>(*other.m_part) : nullptr) {}
        RarePart(RarePart&&) noexcept = default;
        RarePart& operator=(const RarePart& other) {
            if (this != &other) m_part = other.m_part ? std::make_unique<Rare>(*other.m_part) : nullptr;
            return *this;
        }
        RarePart& operator=(RarePart&&) noexcept = default;
        explicit operator bool() const { return m_part != nullptr; }
        Rare* operator->() const { return m_part.get(); }
        Rare& Get() {
            if (!m_part) m_part = std::make_unique<Rare>();
            return *m_part;
        }

    private:
        std::unique_ptr<Rare> m_part;
    };
    static const std::string& Empty();
    std::string WrittenUser() const;
    std::string WrittenPassword() const;
    void SetUserInfo(const std::string& user, const std::string& password);
    void SetParams(const std::string& params);
    void CopyErrorText(const CUrlString& other);

    // What GetErrorText says: none, the default object's text, a string table id, or the text
    // kept in the rare part.
    static constexpr uint32_t kNoErrorText = 0;
    static constexpr uint32_t kUninitializedText = 0xFFFFFFFEu;
    static constexpr uint32_t kKeptErrorText = 0xFFFFFFFFu;

    int32_t m_error = 1;
    int32_t m_merged = 0;
    uint32_t m_errorText = kUninitializedText;
    int32_t m_schemeCode = -1;
    int32_t m_port = 0;
    int32_t m_schemeRow = 0;
    std::string m_scheme;
    std::string m_host;
    std::string m_path;
    std::string m_fragment;
    std::string m_query;
    RarePart m_rare;
};

// The text with the "user:password@" of its authority left out; for URL texts that may not
// parse, before they are shown or written anywhere.
std::string WithoutUserInfo(std::string_view text);

// Dot segments removed from a path ("/./" to "/", "/x/../" to "/"); a "/.." above the root
// is dropped ("/../x" to "/x"), so every path names what a browser would ask for.
std::string RemoveDotSegments(const std::string& path);
// The same in place; a path without dot segments is left as it is.
void RemoveDotSegmentsOf(std::string& path);

}  // namespace pernoly
