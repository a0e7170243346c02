/*
 * Moves the program's option records between memory and their stores: the registry, a parameter
 * database or an ini file. Each record has one Exchange method that names its sections, keys and
 * fields, and the mode passed in decides the direction and the store, so loading and saving share
 * the same key names. Lists are stored as a count plus numbered keys, and passwords take a
 * separate path that keeps them out of ini files. The code also registers the record classes by
 * name, sets aside a settings file of another version and turns paths into file URLs.
 */
#include "settings/Options.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "Database/QDBParameterStore.h"
#include "backend/UrlString.h"
#include "platform/AppProfile.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/Registry.h"
#include "platform/RunState.h"
#include "platform/Secret.h"
#include "platform/Shell.h"
#include "platform/StringTable.h"
#include "platform/Text.h"
#include "settings/CategoryOption.h"

namespace pernoly {

namespace {

// Shared by the numbered lists, the proxy bypass list and ClearRegistryList, which must all find
// the count under the same key.
constexpr const char* kListCountKey = "ListCount";
// A count from a damaged store must not make a read run for billions of keys.
constexpr int32_t kMaxListEntries = 100000;

// True for the registry and the database only. The ini modes are neither read nor write here, so
// code guarded by these two tests skips its lists for an ini file.
bool IsRead(int mode) {
    return mode == CSaveOptions::kLoadRegistry || mode == CSaveOptions::kLoadDatabase;
}
bool IsWrite(int mode) {
    return mode == CSaveOptions::kSaveRegistry || mode == CSaveOptions::kSaveDatabase;
}

// Gives GetString a non-null result for a bad index; the literal has static storage, so the
// pointer stays valid.
const char* BadIndexText() {
    return "";
}

// "ListCount" and the entries under "0", "1", ... in one section.
void ExchangeNumberedList(const std::string& section, std::vector<std::string>& list, int mode,
                          IParameterStore* db) {
    if (IsWrite(mode)) {
        // The count is what bounds a later read. When a list shrinks from five entries to three,
        // keys "3" and "4" are not touched here, but a read stops after "2".
        int32_t count = static_cast<int32_t>(list.size());
        CSaveOptions::ExchangeInt(section, kListCountKey, count, 0, mode, std::string(), db);
        for (size_t i = 0; i < list.size(); ++i)
            CSaveOptions::ExchangeCString(section, std::to_string(i), list[i], "", mode, std::string(), db);
        return;
    }
    if (!IsRead(mode)) return;
    list.clear();
    int32_t count = 0;
    CSaveOptions::ExchangeInt(section, kListCountKey, count, 0, mode, std::string(), db);
    // A count out of range is taken as an empty list, not cut down to the limit: 100001 reads no
    // entries at all.
    if (count < 0 || count > kMaxListEntries) count = 0;
    for (int32_t i = 0; i < count; ++i) {
        std::string entry;
        CSaveOptions::ExchangeCString(section, std::to_string(i), entry, "", mode, std::string(), db);
        list.push_back(std::move(entry));
    }
}

}  // namespace

// Used for every password field in place of ExchangeString. The registry and database modes go
// through ExchangeSecret, which is told that older stored values are in Base64 form.
void ExchangePassword(const std::string& section, const std::string& key, OptionText& field, int mode,
                      const std::string& iniFile, IParameterStore* db) {
    if (mode == CSaveOptions::kSaveFile) {
        // An ini file never keeps a password.
        WritePrivateProfileString(section, &key, nullptr, iniFile);
        return;
    }
    // The field is left as it is, so loading an ini file does not wipe a password already in
    // memory.
    if (mode == CSaveOptions::kLoadFile) return;
    CSaveOptions::ExchangeSecret(section, key, field, LegacySecretForm::Base64, mode, iniFile, db);
}

// Look the record classes up through this function, since its first call is what registers them.
// call_once makes that happen a single time even when several threads arrive together. A new
// record class needs a line here to be created by name.
const CClassRegistry<CSaveOptions>& OptionRecordClasses() {
    using Registry = CClassRegistry<CSaveOptions>;
    static std::once_flag once;
    std::call_once(once, [] {
        Registry& r = Registry::Instance();
        r.Register("CSearchOption", &Registry::Make<CSearchOption>);
        r.Register("CConnectionOption", &Registry::Make<CConnectionOption>);
        r.Register("CProxyOption", &Registry::Make<CProxyOption>);
        r.Register("CFtpOption", &Registry::Make<CFtpOption>);
        r.Register("CFilterOption", &Registry::Make<CFilterOption>);
        r.Register("CExtractorOption", &Registry::Make<CExtractorOption>);
        r.Register("CIndexAppletColors", &Registry::Make<CIndexAppletColors>);
        r.Register("CPublishOption", &Registry::Make<CPublishOption>);
        r.Register("COptions", &Registry::Make<COptions>);
        r.Register("CCategoryOption", &Registry::Make<CCategoryOption>);
    });
    return Registry::Instance();
}

// CSearchOption

void CSearchOption::Exchange(int mode, const std::string& ini, IParameterStore* db) {
    ExchangeInt(kSection, "Limit", m_limit, 5, mode, ini, db);
    ExchangeInt(kSection, "ExternLimit", m_externLimit, 3, mode, ini, db);
    ExchangeInt(kSection, "Robots", m_robots, 0, mode, ini, db);
    ExchangeInt(kSection, "Cookies", m_cookies, 0, mode, ini, db);
    ExchangeInt(kSection, "All", m_all, 0, mode, ini, db);
    ExchangeInt(kSection, "Dir", m_dir, 0, mode, ini, db);
    ExchangeInt(kSection, "ViewSize", m_viewSize, 0, mode, ini, db);
    ExchangeString(kSection, "Root", m_root, "", mode, ini, db);
    ExchangeString(kSection, "Index", m_index, kDefaultIndex, mode, ini, db);
}

// CConnectionOption

void CConnectionOption::Exchange(int mode, const std::string& ini, IParameterStore* db) {
    ExchangeDword(kSection, "Timeout", m_timeout, 60, mode, ini, db);
    ExchangeDword(kSection, "ConnNum", m_connNum, 10, mode, ini, db);
    ExchangeInt(kSection, "UseAuth", m_useAuth, 0, mode, ini, db);
    ExchangeString(kSection, "UserID", m_texts[kUserID], "", mode, ini, db);
    ExchangePassword(kSection, "Password", m_texts[kPassword], mode, ini, db);
    ExchangeString(kSection, "Email", m_texts[kEmail], "", mode, ini, db);
    ExchangeString(kSection, "Agent", m_texts[kAgent], "Pernoly", mode, ini, db);
}

const char* CConnectionOption::GetString(int index) const {
    if (index < 0 || index >= kStringCount) return BadIndexText();
    return TextOf(m_texts[index]);
}

// An index out of range is ignored, and the record stays unchanged.
void CConnectionOption::SetString(int index, const char* text) {
    if (index >= 0 && index < kStringCount) AssignString(text, m_texts[index]);
}

// CProxyOption

namespace {
// The position in this table is the index into m_texts. "Password" has to stay last, because
// Exchange sends the entries before kPassword as plain text and that one through ExchangePassword.
const char* const kProxyTextKeys[CProxyOption::kStringCount] = {
    "HTTPIp",  "HTTPPort", "SecureIp",   "SecurePort", "FTPIp",
    "FTPPort", "GopherIp", "GopherPort", "UserID",     "Password",
};
}  // namespace

void CProxyOption::Exchange(int mode, const std::string& ini, IParameterStore* db) {
    // Set from the list first so that a save stores the true count; a load overwrites it further
    // down. Unlike the other lists, the count lives in kSection and the entries in kListSection.
    m_listCount = static_cast<int32_t>(m_bypass.size());
    if (IsWrite(mode)) {
        for (size_t i = 0; i < m_bypass.size(); ++i)
            ExchangeCString(kListSection, std::to_string(i), m_bypass[i], "", mode, ini, db);
    }
    ExchangeInt(kSection, "ViaProxy", m_viaProxy, 0, mode, ini, db);
    ExchangeInt(kSection, "Type", m_type, 0, mode, ini, db);
    ExchangeInt(kSection, "SameProxy", m_sameProxy, 0, mode, ini, db);
    ExchangeInt(kSection, "NoProxy", m_noProxy, 0, mode, ini, db);
    ExchangeInt(kSection, "ProxyAuth", m_proxyAuth, 0, mode, ini, db);
    for (int i = 0; i < kPassword; ++i)
        ExchangeString(kSection, kProxyTextKeys[i], m_texts[i], "", mode, ini, db);
    ExchangePassword(kSection, kProxyTextKeys[kPassword], m_texts[kPassword], mode, ini, db);
    ExchangeInt(kSection, kListCountKey, m_listCount, 0, mode, ini, db);
    // Has to follow the exchange of the count above, which tells how many entries to fetch.
    if (IsRead(mode)) {
        m_bypass.clear();
        if (m_listCount < 0 || m_listCount > kMaxListEntries) m_listCount = 0;
        for (int32_t i = 0; i < m_listCount; ++i) {
            std::string entry;
            ExchangeCString(kListSection, std::to_string(i), entry, "", mode, ini, db);
            m_bypass.push_back(std::move(entry));
        }
    }
}

// An unset text gives the same fallback as a bad index. Otherwise the pointer belongs to the
// record and holds only until that text is changed.
const char* CProxyOption::GetString(int index) const {
    if (index < 0 || index >= kStringCount || !m_texts[index]) return BadIndexText();
    return m_texts[index]->c_str();
}

void CProxyOption::SetString(int index, const char* text) {
    if (index >= 0 && index < kStringCount) AssignString(text, m_texts[index]);
}

// An empty entry in m_bypass stands for a line break, not for an empty host. {"a", "b", "", "c"}
// becomes "a; b", a line break, then "c" with no separator before it.
std::string CProxyOption::GetProxyListText() const {
    if (m_bypass.empty()) return {};
    std::string text = m_bypass[0];
    bool lineStart = false;
    for (size_t i = 1; i < m_bypass.size(); ++i) {
        const std::string& entry = m_bypass[i];
        if (entry.empty()) {
            text += "\r\n";
            lineStart = true;
        } else if (lineStart) {
            text += entry;
            lineStart = false;
        } else {
            text += "; " + entry;
        }
    }
    return text;
}

// Cuts the text into entries and stores each line feed as an empty entry, the mark
// GetProxyListText turns back into a line break. "a;b", a line feed and "c" give {"a", "b", "",
// "c"}.
void CProxyOption::SetProxyListText(const std::string& text) {
    m_bypass.clear();
    std::string rest = text;
    // A ';' anywhere takes precedence over ','; the nearer of it and a line feed cuts.
    auto nextCut = [](const std::string& s) {
        size_t separator = s.find(';');
        // The choice is made again for the rest after each cut. "a,b;c" gives "a,b" and "c", but
        // "a;b,c" gives three entries, since no ';' is left once "a" is taken.
        if (separator == std::string::npos) separator = s.find(',');
        // npos is the largest size_t, so min returns whichever character was found, and npos only
        // when neither was.
        return std::min(separator, s.find('\n'));
    };
    for (size_t cut = nextCut(rest); cut != std::string::npos; cut = nextCut(rest)) {
        // Two separators in a row add nothing, because an empty entry is reserved for a line
        // break.
        if (cut > 0) m_bypass.push_back(rest.substr(0, cut));
        if (rest[cut] == '\n') m_bypass.emplace_back();
        rest.erase(0, cut);
        if (rest.size() == 1) {
            rest.clear();
            break;
        }
        rest.erase(0, 1);
    }
    if (!rest.empty()) m_bypass.push_back(rest);
}

// Joins the entries with ';' and skips the line-break marks, which mean something only in the edit
// text. With m_noProxy set, {"a", "", "b"} gives "<local>;a;b".
std::string CProxyOption::GetBypassString() const {
    std::string text = m_noProxy ? "<local>" : "";
    for (const std::string& entry : m_bypass) {
        if (entry.empty()) continue;
        if (!text.empty()) text += ';';
        text += entry;
    }
    return text;
}

// CFtpOption

void CFtpOption::Exchange(int mode, const std::string& ini, IParameterStore* db) {
    ExchangeInt(kSection, "Mode", m_mode, 0, mode, ini, db);
    ExchangeString(kSection, "UserID", m_userID, "", mode, ini, db);
    ExchangePassword(kSection, "Password", m_password, mode, ini, db);
}

// CFilterOption

void CFilterOption::ClearRegistryList(const std::string& section) {
    // Works from the count still in the registry, so it must run before the new count is written;
    // after that it would clear by the new length and miss the old tail. The count key itself is
    // left alone.
    RunProfileBatch(true, [&] {
        const int count = GetProfileInt(section, kListCountKey, 0);
        for (int i = 0; i < count && i < kMaxListEntries; ++i)
            WriteProfileString(section, std::to_string(i), nullptr);
    });
}

// The ini path is not used: in the ini modes both tests fail and the lists stay as they are.
void CFilterOption::Exchange(int mode, const std::string&, IParameterStore* db) {
    if (IsWrite(mode)) {
        ExchangeNumberedList(kExcludeSection, m_exclude, mode, db);
        ExchangeNumberedList(kIncludeSection, m_include, mode, db);
        ExchangeNumberedList(kDomainSection, m_domain, mode, db);
        // Stored start URLs carry no user name or password; the typed texts stay in memory.
        auto withoutUsers = [](const std::vector<std::string>& list) {
            std::vector<std::string> out;
            out.reserve(list.size());
            for (const std::string& url : list) out.push_back(WithoutUserInfo(url));
            return out;
        };
        // The stripped texts go into copies because the exchange takes its list by reference;
        // passing the members would mean changing what the user typed.
        std::vector<std::string> newSearch = withoutUsers(m_newSearch);
        std::vector<std::string> search = withoutUsers(m_search);
        // With five old entries and two new ones, keys "0" to "4" are cleared first and then "0"
        // and "1" are written, so no old URL stays behind.
        if (mode == kSaveRegistry) ClearRegistryList(kNewSearchSection);
        ExchangeNumberedList(kNewSearchSection, newSearch, mode, db);
        ExchangeNumberedList(kSearchSection, search, mode, db);
        return;
    }
    if (!IsRead(mode)) return;
    ExchangeNumberedList(kExcludeSection, m_exclude, mode, db);
    ExchangeNumberedList(kIncludeSection, m_include, mode, db);
    ExchangeNumberedList(kDomainSection, m_domain, mode, db);
    // The start-URL lists belong to the user, whatever store the site lives in.
    RunProfileBatch(false, [&] {
        // The mode and store are fixed here, so even a load from the database takes these two
        // lists from the registry.
        ExchangeNumberedList(kNewSearchSection, m_newSearch, kLoadRegistry, nullptr);
        ExchangeNumberedList(kSearchSection, m_search, kLoadRegistry, nullptr);
    });
}

// CExtractorOption

void CExtractorOption::Exchange(int mode, const std::string& ini, IParameterStore* db) {
    ExchangeInt(kSection, "Meta", m_meta, 1, mode, ini, db);
    ExchangeInt(kSection, "Key", m_key, 1, mode, ini, db);
    ExchangeInt(kSection, "User", m_user, 1, mode, ini, db);
    ExchangeInt(kSection, "Precision", m_precision, 1000, mode, ini, db);
}

// CIndexAppletColors

void CIndexAppletColors::Exchange(int mode, const std::string& ini, IParameterStore* db) {
    ExchangeDword(kSection, "Bckg", m_bckg, 0xC0C0C0, mode, ini, db);
    ExchangeDword(kSection, "ListBckg", m_listBckg, 0xFFFFFF, mode, ini, db);
    ExchangeDword(kSection, "ListText", m_listText, 0, mode, ini, db);
    ExchangeDword(kSection, "LabelText", m_labelText, 0, mode, ini, db);
    ExchangeString(kSection, "TargetFrame", m_targetFrame, "", mode, ini, db);
    ExchangeInt(kSection, "OnePageOnly", m_onePageOnly, 0, mode, ini, db);
}

// A COLORREF holds red in its low byte, so 0xC08040 gives "64,128,192".
std::string CIndexAppletColors::ColorToRgbText(COLORREF color) {
    return std::to_string(color & 0xFF) + "," + std::to_string((color >> 8) & 0xFF) + "," +
           std::to_string((color >> 16) & 0xFF);
}

// CPublishOption

std::string CPublishOption::SectionForKind(int kind) {
    // The kind is the index into this table: 0 gives "PublishOptions_Index" and 7
    // "PublishOptions_IndexCgi". Reordering it would make each kind read settings saved for
    // another. A kind outside the table gets the bare "PublishOptions".
    static const char* const kSuffixes[] = {"_Index",       "_Tree",     "_Channel", "_Whatnew",
                                            "_Rdf_Channel", "_IndexHtm", "_TreeHtm", "_IndexCgi"};
    std::string section = "PublishOptions";
    if (kind >= 0 && kind < static_cast<int>(std::size(kSuffixes))) section += kSuffixes[kind];
    return section;
}

void CPublishOption::Exchange(int mode, const std::string& ini, IParameterStore* db) {
    // The section comes from m_kind, so the kind must be set before the record is loaded or saved.
    const std::string section = SectionForKind(m_kind);
    ExchangeInt(section, "Type", m_type, 0, mode, ini, db);
    ExchangeString(section, "Local_File", m_texts[kLocalFile], "", mode, ini, db);
    ExchangeString(section, "Upload_File", m_texts[kUploadFile], "", mode, ini, db);
    ExchangeString(section, "Host", m_texts[kHost], "", mode, ini, db);
    ExchangeString(section, "User", m_texts[kUser], "", mode, ini, db);
    ExchangePassword(section, "Password", m_texts[kPassword], mode, ini, db);
}

namespace {
// Same order as the index constants that Exchange pairs with these keys, since the two registry
// methods below walk both by number.
const char* const kPublishKeys[CPublishOption::kStringCount] = {"Local_File", "Upload_File", "Host", "User",
                                                                "Password"};
}  // namespace

// Writes to the section the caller names and ignores m_kind. An unset text is written as an empty
// one.
void CPublishOption::SaveToRegistryKey(const std::string& section) const {
    CRegistry reg(0);
    reg.WriteInt(section, "Type", m_type);
    for (int i = 0; i < kStringCount; ++i) {
        std::string text = m_texts[i].value_or("");
        if (i == kPassword) {
            std::string current;
            const bool stored = reg.ReadString(section, kPublishKeys[i], current);
            // The value already stored is read first and handed over with the new text; nullopt
            // tells a missing value from an empty one.
            text = SecretToStore(text, true, stored ? std::optional(current) : std::nullopt);
        }
        reg.WriteString(section, kPublishKeys[i], text);
    }
}

void CPublishOption::LoadFromRegistryKey(const std::string& section) {
    CRegistry reg(0);
    reg.ReadInt(section, "Type", m_type);
    for (int i = 0; i < kStringCount; ++i) {
        std::string text;
        reg.ReadString(section, kPublishKeys[i], text);
        // Decoded before the empty test below, so a password that yields no clear text ends up
        // unset like any other empty field.
        if (i == kPassword) text = UnprotectSecret(text, LegacySecretForm::Base64);
        if (text.empty())
            m_texts[i].reset();
        else
            m_texts[i] = text;
    }
}

// Leaves the record on the given kind, so later calls that go by m_kind use that section too.
bool CPublishOption::SaveForKind(IParameterStore& database, int kind) {
    m_kind = kind;
    return SaveToDatabase(database);
}

void CPublishOption::LoadForKind(IParameterStore& database, int kind) {
    m_kind = kind;
    LoadFromDatabase(database);
}

bool CPublishOption::SaveForKind(CQDB& database, int kind) {
    // The adapter lives only for this call; the database stays with the caller.
    CQDBParameterStore store(database);
    return SaveForKind(store, kind);
}

void CPublishOption::LoadForKind(CQDB& database, int kind) {
    CQDBParameterStore store(database);
    LoadForKind(store, kind);
}

const char* CPublishOption::GetString(int index) const {
    if (index < 0 || index >= kStringCount) return BadIndexText();
    return TextOf(m_texts[index]);
}

void CPublishOption::SetString(int index, const char* text) {
    if (index >= 0 && index < kStringCount) AssignString(text, m_texts[index]);
}

// Type 0 needs a local file; any other type needs both a host and an upload file. User and
// password are not asked for, and an empty text counts as unset.
bool CPublishOption::HasTarget() const {
    auto set = [this](int index) {
        const char* text = GetString(index);
        return text && *text;
    };
    return m_type == 0 ? set(kLocalFile) : set(kHost) && set(kUploadFile);
}

// COptions

void COptions::Exchange(int mode, const std::string& ini, IParameterStore* db) {
    ExchangeInt("", "WhatsNew", m_whatsNew, 1, mode, ini, db);
    ExchangeInt("", "Channel", m_channel, 1, mode, ini, db);
    ExchangeInt(kOdbcSection, "Enable", m_enable, 0, mode, ini, db);
    if (IsWriteMode(mode)) {
        // A connect string with a password is kept sealed as a whole; one without stays plain,
        // as earlier versions stored it.
        OptionText current;
        // Reads back the stored text before it is replaced. The shift relies on each load mode
        // sitting four bits above the save mode of the same store, so a save mode of 0x2 would
        // give 0x20.
        ExchangeString(kOdbcSection, "Dsn", current, "", (mode & 0xF) << 4, ini, db);
        const std::string dsn = m_dsn.value_or("");
        std::string text = SecretToStore(dsn, HoldsConnectPassword(dsn), current);
        OptionText stored = text.empty() ? OptionText() : OptionText(std::move(text));
        ExchangeString(kOdbcSection, "Dsn", stored, "", mode, ini, db);
        return;
    }
    // Loaded into a local first, so that m_dsn receives the clear connect string and not the
    // sealed one. A plain text passes through as it is, and one that unseals to nothing becomes
    // unset.
    OptionText stored;
    ExchangeString(kOdbcSection, "Dsn", stored, "", mode, ini, db);
    if (stored && IsProtectedSecret(*stored)) {
        std::string clear = UnprotectSecret(*stored, LegacySecretForm::Plain);
        stored = clear.empty() ? OptionText() : OptionText(std::move(clear));
    }
    m_dsn = std::move(stored);
}

void COptions::CheckConfigVersion() {
    std::string file = RunState().settingsFile;
    // A bare file name is looked for in the program folder; a name with a '/' is used as given.
    if (!file.empty() && file.find('/') == std::string::npos && !RunState().programFolder.empty())
        file = RunState().programFolder + "/" + file;
    if (file.empty() || !FileExists(file)) return;
    // A file without the key reads as 0. The test is for equality, so a file from a newer version
    // is set aside as well.
    if (GetPrivateProfileInt("VERSION", "ConfigVersion", 0, file) == kCurrentConfigVersion) return;
    const std::filesystem::path path(file);
    // In the same folder as the settings file, since neither a rename nor a hard link can cross
    // file systems.
    const std::string old = (path.parent_path() / "pernoly.old").string();
    // Never over an earlier pernoly.old: that one may be the only copy of older settings.
    int result = renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, old.c_str(), RENAME_NOREPLACE);
    // These errors mean that the kernel or the file system does not support the no-replace flag.
    // link also fails when the target exists, so an earlier pernoly.old is still kept.
    if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
        result = link(file.c_str(), old.c_str());
        if (result == 0) unlink(file.c_str());
    }
    if (result == 0) {
        PlatformMessageBox(StringOf(143), "", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // errno is read before the message is built, since later calls could change it. After the
    // fallback it holds the error of link, not that of the rename.
    const std::string reason = SystemErrorText(errno);
    PlatformMessageBox(
        "Your " + path.filename().string() +
            " file is no longer compatible with the current Pernoly program version. It could not "
            "be renamed to pernoly.old (" +
            reason + "); the default Pernoly settings will be used.",
        "", MB_OK | MB_ICONEXCLAMATION);
}

COptions& GetGlobalOptions() {
    // Created on the first call and shared by all callers, so a change made through the reference
    // is seen by the others.
    static COptions options;
    return options;
}

void MakeFileUrl(std::string& path) {
    CSearchOption search;
    search.LoadFromRegistry();
    // The path keeps its "/" separators; every other byte outside the unreserved set is encoded.
    auto encode = [](const std::string& text) { return PercentEncode(text, "/"); };
    std::string url = "file://" + encode(GetFullPath(path));
    if (url.back() == '/' && search.GetIndex()) url += encode(search.GetIndex());
    path = std::move(url);
}

}  // namespace pernoly
