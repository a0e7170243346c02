// The option records of a site and of the program. Each is plain data on CSaveOptions: its
// Exchange lists its (section, key, field, default) steps once, and the same list reads and
// writes the user's registry profile, an ini file and the site database's option table.
// Integer fields start at their Exchange defaults; text fields start without text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "backend/SaveOptions.h"
#include "platform/ClassRegistry.h"

namespace pernoly {

class CQDB;

// 0x00BBGGRR.
using COLORREF = uint32_t;

#define PERNOLY_OPTION_RECORD(name)                                            \
public:                                                                        \
    static constexpr CRuntimeClassRecord kRuntimeClass{#name, "CSaveOptions"}; \
    const CRuntimeClassRecord& GetRuntimeClass() const override {              \
        return kRuntimeClass;                                                  \
    }

// The option records by class name ("CSearchOption" ...), every record of this library in it.
const CClassRegistry<CSaveOptions>& OptionRecordClasses();

// The password steps of the records: protected in the registry and the database (no text is
// written as absent), a stored value without the marker read as the Base64 of earlier versions;
// an ini write removes the key and an ini read leaves the field alone.
void ExchangePassword(const std::string& section, const std::string& key, OptionText& field, int mode,
                      const std::string& iniFile, IParameterStore* db);

class CSearchOption : public CSaveOptions {
    PERNOLY_OPTION_RECORD(CSearchOption)

public:
    static constexpr const char* kSection = "SearchOptions";
    static constexpr const char* kDefaultIndex = "index.htm";

    void Exchange(int mode, const std::string& iniFile, IParameterStore* database) override;

    int32_t GetLimit() const { return m_limit; }
    void SetLimit(int32_t v) { m_limit = v; }
    int32_t GetExternLimit() const { return m_externLimit; }
    void SetExternLimit(int32_t v) { m_externLimit = v; }
    int32_t GetRobots() const { return m_robots; }
    void SetRobots(int32_t v) { m_robots = v; }
    int32_t GetCookies() const { return m_cookies; }
    void SetCookies(int32_t v) { m_cookies = v; }
    int32_t GetAll() const { return m_all; }
    void SetAll(int32_t v) { m_all = v; }
    int32_t GetDir() const { return m_dir; }
    void SetDir(int32_t v) { m_dir = v; }
    int32_t GetViewSize() const { return m_viewSize; }
    void SetViewSize(int32_t v) { m_viewSize = v; }
    const char* GetRoot() const { return TextOf(m_root); }
    void SetRoot(const char* text) { AssignString(text, m_root); }
    const char* GetIndex() const { return TextOf(m_index); }
    void SetIndex(const char* text) { AssignString(text, m_index); }

private:
    int32_t m_limit = 5;
    int32_t m_externLimit = 3;
    int32_t m_robots = 0;
    int32_t m_cookies = 0;
    int32_t m_all = 0;
    int32_t m_dir = 0;
    OptionText m_root;
    OptionText m_index;
    int32_t m_viewSize = 0;
};

class CConnectionOption : public CSaveOptions {
    PERNOLY_OPTION_RECORD(CConnectionOption)

public:
    static constexpr const char* kSection = "ConnectionOptions";
    enum { kUserID = 0, kPassword = 1, kEmail = 2, kAgent = 3, kStringCount = 4 };

    void Exchange(int mode, const std::string& iniFile, IParameterStore* database) override;

    uint32_t GetTimeout() const { return m_timeout; }
    void SetTimeout(uint32_t v) { m_timeout = v; }
    uint32_t GetConnNum() const { return m_connNum; }
    void SetConnNum(uint32_t v) { m_connNum = v; }
    int32_t GetUseAuth() const { return m_useAuth; }
    void SetUseAuth(int32_t v) { m_useAuth = v; }
    // By index: another index answers an empty text (setter: is ignored); a field without
    // text answers null.
    const char* GetString(int index) const;
    void SetString(int index, const char* text);
    const char* GetUserID() const { return TextOf(m_texts[kUserID]); }
    const char* GetPassword() const { return TextOf(m_texts[kPassword]); }
    const char* GetEmail() const { return TextOf(m_texts[kEmail]); }
    const char* GetAgent() const { return TextOf(m_texts[kAgent]); }

private:
    uint32_t m_timeout = 60;
    uint32_t m_connNum = 10;
    int32_t m_useAuth = 0;
    OptionText m_texts[kStringCount];
};

class CProxyOption : public CSaveOptions {
    PERNOLY_OPTION_RECORD(CProxyOption)

public:
    static constexpr const char* kSection = "ProxyOptions";
    static constexpr const char* kListSection = "ProxyList";
    enum {
        kHTTPIp = 0,
        kHTTPPort,
        kSecureIp,
        kSecurePort,
        kFTPIp,
        kFTPPort,
        kGopherIp,
        kGopherPort,
        kUserID,
        kPassword,
        kStringCount
    };

    void Exchange(int mode, const std::string& iniFile, IParameterStore* database) override;

    int32_t GetViaProxy() const { return m_viaProxy; }
    void SetViaProxy(int32_t v) { m_viaProxy = v; }
    int32_t GetType() const { return m_type; }
    void SetType(int32_t v) { m_type = v; }
    int32_t GetSameProxy() const { return m_sameProxy; }
    void SetSameProxy(int32_t v) { m_sameProxy = v; }
    int32_t GetNoProxy() const { return m_noProxy; }
    void SetNoProxy(int32_t v) { m_noProxy = v; }
    int32_t GetProxyAuth() const { return m_proxyAuth; }
    void SetProxyAuth(int32_t v) { m_proxyAuth = v; }
    int32_t GetListCount() const { return m_listCount; }
    // By index; a bad index or a field without text answers an empty text.
    const char* GetString(int index) const;
    void SetString(int index, const char* text);

    const std::vector<std::string>& GetBypassList() const { return m_bypass; }
    void SetBypassList(const std::vector<std::string>& list) { CopyStringList(m_bypass, list); }
    // The list as the settings dialog shows it: "; " between entries, an empty entry a line end.
    std::string GetProxyListText() const;
    // The inverse, on a text whose blanks, tabs and CRs the caller has removed.
    void SetProxyListText(const std::string& text);
    // The internet session's bypass text: "<local>" when NoProxy is set, then the non-empty
    // entries, ";" between them.
    std::string GetBypassString() const;

private:
    int32_t m_viaProxy = 0;
    int32_t m_type = 0;
    int32_t m_sameProxy = 0;
    int32_t m_noProxy = 0;
    int32_t m_proxyAuth = 0;
    OptionText m_texts[kStringCount];
    std::vector<std::string> m_bypass;
    int32_t m_listCount = 0;
};

class CFtpOption : public CSaveOptions {
    PERNOLY_OPTION_RECORD(CFtpOption)

public:
    static constexpr const char* kSection = "FtpOptions";

    void Exchange(int mode, const std::string& iniFile, IParameterStore* database) override;

    const char* GetUserID() const { return TextOf(m_userID); }
    void SetUserID(const char* text) { AssignString(text, m_userID); }
    const char* GetPassword() const { return TextOf(m_password); }
    void SetPassword(const char* text) { AssignString(text, m_password); }
    int32_t GetMode() const { return m_mode; }
    void SetMode(int32_t v) { m_mode = v; }

private:
    OptionText m_userID;
    OptionText m_password;
    int32_t m_mode = 0;
};

// URL prefixes and start-URL lists. Only the registry and database modes; the two start-URL
// lists are always read from the registry.
class CFilterOption : public CSaveOptions {
    PERNOLY_OPTION_RECORD(CFilterOption)

public:
    static constexpr const char* kExcludeSection = "ExcludeList";
    static constexpr const char* kIncludeSection = "IncludeList";
    static constexpr const char* kDomainSection = "DomainList";
    static constexpr const char* kSearchSection = "SearchList";
    static constexpr const char* kNewSearchSection = "NewSearchList";

    void Exchange(int mode, const std::string& iniFile, IParameterStore* database) override;

    // Removes the numbered registry values "0", "1", ... of the section, as many as its stored
    // "ListCount" says.
    static void ClearRegistryList(const std::string& section);

    std::vector<std::string>& ExcludeList() { return m_exclude; }
    std::vector<std::string>& IncludeList() { return m_include; }
    std::vector<std::string>& DomainList() { return m_domain; }
    std::vector<std::string>& SearchList() { return m_search; }
    std::vector<std::string>& NewSearchList() { return m_newSearch; }
    const std::vector<std::string>& ExcludeList() const { return m_exclude; }
    const std::vector<std::string>& IncludeList() const { return m_include; }
    const std::vector<std::string>& DomainList() const { return m_domain; }
    const std::vector<std::string>& SearchList() const { return m_search; }
    const std::vector<std::string>& NewSearchList() const { return m_newSearch; }

private:
    std::vector<std::string> m_exclude;
    std::vector<std::string> m_include;
    std::vector<std::string> m_domain;
    std::vector<std::string> m_search;
    std::vector<std::string> m_newSearch;
};

class CExtractorOption : public CSaveOptions {
    PERNOLY_OPTION_RECORD(CExtractorOption)

public:
    static constexpr const char* kSection = "ExtractorOptions";

    void Exchange(int mode, const std::string& iniFile, IParameterStore* database) override;

    int32_t GetMeta() const { return m_meta; }
    void SetMeta(int32_t v) { m_meta = v; }
    int32_t GetKey() const { return m_key; }
    void SetKey(int32_t v) { m_key = v; }
    int32_t GetUser() const { return m_user; }
    void SetUser(int32_t v) { m_user = v; }
    int32_t GetPrecision() const { return m_precision; }
    void SetPrecision(int32_t v) { m_precision = v; }

private:
    int32_t m_meta = 1;
    int32_t m_key = 1;
    int32_t m_user = 1;
    int32_t m_precision = 1000;
};

class CIndexAppletColors : public CSaveOptions {
    PERNOLY_OPTION_RECORD(CIndexAppletColors)

public:
    static constexpr const char* kSection = "IndexAppletOptions";

    void Exchange(int mode, const std::string& iniFile, IParameterStore* database) override;

    // "%d,%d,%d" of red, green and blue (the low byte first).
    static std::string ColorToRgbText(COLORREF color);

    COLORREF GetBckg() const { return m_bckg; }
    void SetBckg(COLORREF v) { m_bckg = v; }
    COLORREF GetListBckg() const { return m_listBckg; }
    void SetListBckg(COLORREF v) { m_listBckg = v; }
    COLORREF GetListText() const { return m_listText; }
    void SetListText(COLORREF v) { m_listText = v; }
    COLORREF GetLabelText() const { return m_labelText; }
    void SetLabelText(COLORREF v) { m_labelText = v; }
    std::string GetBckgRgb() const { return ColorToRgbText(m_bckg); }
    std::string GetListBckgRgb() const { return ColorToRgbText(m_listBckg); }
    std::string GetListTextRgb() const { return ColorToRgbText(m_listText); }
    std::string GetLabelTextRgb() const { return ColorToRgbText(m_labelText); }
    const char* GetTargetFrame() const { return TextOf(m_targetFrame); }
    void SetTargetFrame(const char* text) { AssignString(text, m_targetFrame); }
    int32_t GetOnePageOnly() const { return m_onePageOnly; }
    void SetOnePageOnly(int32_t v) { m_onePageOnly = v; }

private:
    COLORREF m_bckg = 0xC0C0C0;
    COLORREF m_listBckg = 0xFFFFFF;
    COLORREF m_listText = 0;
    COLORREF m_labelText = 0;
    OptionText m_targetFrame;
    int32_t m_onePageOnly = 0;
};

// Where one output of a site is published; the kind selects the section.
class CPublishOption : public CSaveOptions {
    PERNOLY_OPTION_RECORD(CPublishOption)

public:
    enum { kLocalFile = 0, kUploadFile, kHost, kUser, kPassword, kStringCount };

    // "PublishOptions" and the kind's suffix (none for a kind outside 0..7).
    static std::string SectionForKind(int kind);

    void Exchange(int mode, const std::string& iniFile, IParameterStore* database) override;

    // Set the kind, then write (mode 3) or read (mode 48) the record. False when the write
    // failed.
    bool SaveForKind(IParameterStore& database, int kind);
    void LoadForKind(IParameterStore& database, int kind);
    bool SaveForKind(CQDB& database, int kind);
    void LoadForKind(CQDB& database, int kind);
    // The registry form of a scheduled task's target: "Type" and the five texts in a section of
    // the machine-wide product key, the password protected. The kind is not stored.
    void SaveToRegistryKey(const std::string& section) const;
    void LoadFromRegistryKey(const std::string& section);

    int32_t GetType() const { return m_type; }
    void SetType(int32_t v) { m_type = v; }
    int32_t GetKind() const { return m_kind; }
    void SetKind(int32_t v) { m_kind = v; }
    // By index: another index answers an empty text (setter: is ignored); a field without
    // text answers null.
    const char* GetString(int index) const;
    void SetString(int index, const char* text);
    // Whether the record says where to publish: a local file (Type 0), else an FTP host and
    // upload path.
    bool HasTarget() const;

private:
    int32_t m_type = 0;
    int32_t m_kind = -1;
    OptionText m_texts[kStringCount];
};

// The program-wide switches and the database mode; kept in the registry profile.
class COptions : public CSaveOptions {
    PERNOLY_OPTION_RECORD(COptions)

public:
    static constexpr const char* kOdbcSection = "OdbcOptions";
    static constexpr int kCurrentConfigVersion = 100;

    COptions() : m_dsn(std::string()) {}

    void Exchange(int mode, const std::string& iniFile, IParameterStore* database) override;

    // The settings file of an earlier version ("pernoly.ini" in the program folder without
    // "ConfigVersion" 100) is moved aside to "pernoly.old", never over an existing one, and a
    // box says what happened. Called once at start-up.
    static void CheckConfigVersion();

    int32_t GetWhatsNew() const { return m_whatsNew; }
    void SetWhatsNew(int32_t v) { m_whatsNew = v; }
    int32_t GetChannel() const { return m_channel; }
    void SetChannel(int32_t v) { m_channel = v; }
    int32_t GetSubstitutionMode() const { return m_substitutionMode; }
    void SetSubstitutionMode(int32_t v) { m_substitutionMode = v; }
    int32_t GetEnable() const { return m_enable; }
    void SetEnable(int32_t v) { m_enable = v; }
    const char* GetDsn() const { return TextOf(m_dsn); }
    void SetDsn(const char* text) { AssignString(text, m_dsn); }

private:
    int32_t m_whatsNew = 1;
    int32_t m_channel = 1;
    int32_t m_substitutionMode = 0;
    int32_t m_enable = 0;
    OptionText m_dsn;
};

// The program-wide options; start-up loads them from the registry profile.
COptions& GetGlobalOptions();

// The file URL of a local path: "file://" and the absolute path percent-encoded (UTF-8 bytes;
// unreserved characters and "/" kept), then the registry's default page name when it ends
// with "/".
void MakeFileUrl(std::string& path);

}  // namespace pernoly
