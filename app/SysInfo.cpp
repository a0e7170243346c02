/*
 * Gathers facts about the machine into a list of name and value items and renders that list as
 * text. Each constructor runs the gathering steps in report order, and each step asks the facts
 * provider for one group of facts and appends its items. GetText and FillEdit only read the
 * finished list. CSystemFacts is the provider for the running machine; what it cannot find out
 * comes back as empty or default values, not as an error. The free functions between them only
 * parse or format the text and numbers they are given.
 */
#include "app/SysInfo.h"

#include <curl/curl.h>
#include <gnu/libc-version.h>
#include <langinfo.h>
#include <locale.h>
#include <sodium.h>
#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "Database/OdbcProbe.h"
#include "Database/QDB.h"
#include "platform/Shell.h"
#include "platform/StringTable.h"
#include "platform/Text.h"
#include "platform/WaitCursor.h"

namespace pernoly {

namespace {

// Reads to the end of the stream instead of asking for a size first, since files under /proc
// report a size of 0. A file that cannot be opened gives an empty string.
std::string ReadWholeFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The value of "key : value" on the first line of /proc/cpuinfo that has the key.
bool CpuInfoValue(const std::string& cpuinfo, const std::string& key, unsigned& value) {
    std::istringstream lines(cpuinfo);
    for (std::string line; std::getline(lines, line);) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        // The whole trimmed key has to match, so a search for "model" passes over the "model name"
        // line.
        if (TrimAscii(line.substr(0, colon)) != key) continue;
        const std::string text = TrimAscii(line.substr(colon + 1));
        // A first match without a leading digit ends the search with value untouched; strtoul
        // alone would turn such text into a believable 0.
        if (text.empty() || text[0] < '0' || text[0] > '9') return false;
        value = static_cast<unsigned>(std::strtoul(text.c_str(), nullptr, 10));
        return true;
    }
    return false;
}

// The first environment value of the names that is set and not empty.
std::string FirstEnv(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        const char* value = std::getenv(name);
        // A variable set to the empty string counts as unset, so the next name gets its turn.
        if (value && *value) return value;
    }
    return {};
}

// An empty answer becomes noVersion, which keeps a library that is present but silent apart from
// one that is notFound.
CModuleVersion Found(const std::string& version) {
    if (version.empty()) return {CModuleVersion::EState::noVersion, {}};
    return {CModuleVersion::EState::version, version};
}

}  // namespace

std::string FormatByteSize(uint64_t bytes) {
    constexpr uint64_t kKilo = 1024, kMega = 1024 * 1024;
    // The larger limit is tested first, so the last line serves 1024 to 1048575 bytes: 1536 gives
    // "1.50 KBytes", and 1048575 still gives "1024.00 KBytes".
    if (bytes >= kMega) return StringPrintf("%.2f MBytes", static_cast<double>(bytes) / kMega);
    if (bytes < kKilo) return StringPrintf("%llu Bytes", static_cast<unsigned long long>(bytes));
    return StringPrintf("%.2f KBytes", static_cast<double>(bytes) / kKilo);
}

std::string ProcessorKind(const CProcessorFacts& facts) {
    const std::string machine = facts.machine.empty() ? "Unknown" : facts.machine;
    if (!facts.haveFamily) return machine;
    return StringPrintf("%s (Family %u Model %u Stepping %u)", machine.c_str(), facts.family, facts.model,
                        facts.stepping);
}

std::string PrettyNameOfOsRelease(const std::string& text) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // Only a match at the very start of the line counts, so a commented-out entry is skipped;
        // 12 below is the length of "PRETTY_NAME=".
        if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
        std::string value = TrimAscii(line.substr(12));
        // Quotes go only as a matching pair, and the size test keeps a lone quote from serving as
        // both ends. Backslash escapes inside the value stay as they are.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return {};
}

std::string LanguageNameOfLocale(const std::string& locale) {
    static const struct {
        const char* code;
        const char* name;
    } kLanguages[] = {
        {"af", "Afrikaans"},  {"ar", "Arabic"},     {"bg", "Bulgarian"},  {"ca", "Catalan"},   {"cs", "Czech"},
        {"cy", "Welsh"},      {"da", "Danish"},     {"de", "German"},     {"el", "Greek"},     {"en", "English"},
        {"eo", "Esperanto"},  {"es", "Spanish"},    {"et", "Estonian"},   {"eu", "Basque"},    {"fa", "Persian"},
        {"fi", "Finnish"},    {"fr", "French"},     {"ga", "Irish"},      {"gl", "Galician"},  {"he", "Hebrew"},
        {"hi", "Hindi"},      {"hr", "Croatian"},   {"hu", "Hungarian"},  {"id", "Indonesian"}, {"is", "Icelandic"},
        {"it", "Italian"},    {"ja", "Japanese"},   {"ko", "Korean"},     {"lt", "Lithuanian"}, {"lv", "Latvian"},
        {"mk", "Macedonian"}, {"ms", "Malay"},      {"mt", "Maltese"},    {"nb", "Norwegian Bokmal"},
        {"nl", "Dutch"},      {"nn", "Norwegian Nynorsk"}, {"no", "Norwegian"}, {"pl", "Polish"},
        {"pt", "Portuguese"}, {"ro", "Romanian"},   {"ru", "Russian"},    {"sk", "Slovak"},    {"sl", "Slovenian"},
        {"sq", "Albanian"},   {"sr", "Serbian"},    {"sv", "Swedish"},    {"ta", "Tamil"},     {"th", "Thai"},
        {"tr", "Turkish"},    {"uk", "Ukrainian"},  {"vi", "Vietnamese"}, {"zh", "Chinese"},
    };
    // "ll_CC.codeset@modifier": the language is the part before "_", "." or "@".
    const std::string code = locale.substr(0, locale.find_first_of("_.@"));
    // "pt_BR.UTF-8" arrives here as "pt"; a locale with no separator is compared whole. An empty
    // locale matches no entry.
    for (const auto& language : kLanguages)
        if (EqualsNoCase(code, language.code)) return language.name;
    return {};
}

std::string CSystemFacts::ComputerName() {
    // The call is told of one byte less than the array holds, so the last zero stays and ends the
    // name even if a cut-off name comes back without a terminator.
    char name[65] = {};
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

COsFacts CSystemFacts::Os() {
    COsFacts os;
    utsname u{};
    if (uname(&u) == 0) {
        os.systemName = u.sysname;
        os.release = u.release;
    }
    std::string release = ReadWholeFile("/etc/os-release");
    // Only an empty or unreadable first file leads here; a first file that merely lacks
    // PRETTY_NAME does not.
    if (release.empty()) release = ReadWholeFile("/usr/lib/os-release");
    os.prettyName = PrettyNameOfOsRelease(release);
    return os;
}

CProcessorFacts CSystemFacts::Processors() {
    CProcessorFacts facts;
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf gives -1 on failure; the report then counts one processor, never none.
    facts.count = online > 0 ? static_cast<unsigned>(online) : 1;
    utsname u{};
    if (uname(&u) == 0) facts.machine = u.machine;
    const std::string cpuinfo = ReadWholeFile("/proc/cpuinfo");
    // The chain stops at the first key that is missing, so family or model may be filled in while
    // haveFamily is false. Readers must test the flag before using the numbers.
    facts.haveFamily = CpuInfoValue(cpuinfo, "cpu family", facts.family) &&
                       CpuInfoValue(cpuinfo, "model", facts.model) && CpuInfoValue(cpuinfo, "stepping", facts.stepping);
    return facts;
}

CMemoryFacts CSystemFacts::Memory() {
    CMemoryFacts memory;
    struct sysinfo info {};
    // On failure the zeros stay, and the report shows "0 Bytes (0 Bytes Free)".
    if (sysinfo(&info) != 0) return memory;
    // The kernel counts in units of mem_unit bytes. Each count is widened before it is multiplied,
    // so the product is 64-bit even where long is 32-bit: 2000000 units of 4096 are 8192000000
    // bytes, shown as "7812.50 MBytes".
    const uint64_t unit = info.mem_unit ? info.mem_unit : 1;
    memory.totalRam = static_cast<uint64_t>(info.totalram) * unit;
    memory.freeRam = static_cast<uint64_t>(info.freeram) * unit;
    memory.totalSwap = static_cast<uint64_t>(info.totalswap) * unit;
    memory.freeSwap = static_cast<uint64_t>(info.freeswap) * unit;
    return memory;
}

std::string CSystemFacts::CodeSet() {
    // The user's locale, whether or not this process has switched to it.
    locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    // newlocale fails when the environment names a locale that is not installed; the process's
    // current locale answers instead.
    if (!user) return nl_langinfo(CODESET);
    // Copied into a string before freelocale, because the returned pointer may not outlive the
    // locale object.
    std::string codeset = nl_langinfo_l(CODESET, user);
    freelocale(user);
    return codeset;
}

std::string CSystemFacts::LanguageName() {
    // The names stand in POSIX order of precedence: LC_ALL overrides the category, and LANG is the
    // fallback.
    return LanguageNameOfLocale(FirstEnv({"LC_ALL", "LC_MESSAGES", "LANG"}));
}

std::vector<std::string> CSystemFacts::ModuleNames() {
    // Each name needs its own branch in ModuleVersion; one without a branch falls through to the
    // end there and is reported as "(Not found)".
    return {kProgram, kCurl, kOdbcManager, kSqliteOdbc, kPostgresOdbc, kSqlite, kSodium, kGlibc};
}

CModuleVersion CSystemFacts::ModuleVersion(const std::string& name) {
    if (name == kProgram) {
        uint16_t v[4];
        if (!GetModuleVersion(nullptr, &v[0], &v[1], &v[2], &v[3])) return {CModuleVersion::EState::noVersion, {}};
        return Found(StringPrintf("%u.%u.%u.%u", v[0], v[1], v[2], v[3]));
    }
    if (name == kCurl) {
        const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
        return Found(info && info->version ? info->version : "");
    }
    if (name == kOdbcManager) {
        COdbcProbe probe;
        // The driver manager answers this itself, so the probe is not connected; SQL_DRIVER_VER
        // below is a driver's answer and needs a connection.
        return Found(probe.Info(SQL_DM_VER));
    }
    if (name == kSqliteOdbc) {
        const std::string driver = SqliteDriverPath();
        // A default CModuleVersion is notFound, whereas a driver that is there but fails to
        // connect gives noVersion.
        if (driver.empty()) return {};
        COdbcProbe probe;
        // An in-memory database lets the driver load without creating a file.
        if (!probe.Connect("Driver=" + driver + ";Database=:memory:;")) return {CModuleVersion::EState::noVersion, {}};
        return Found(probe.Info(SQL_DRIVER_VER));
    }
    if (name == kPostgresOdbc) {
        // Its version can only be asked of a connected server.
        COdbcProbe probe;
        if (!probe.HasDriver("PostgreSQL")) return {};
        return {CModuleVersion::EState::noVersion, {}};
    }
    if (name == kSqlite) {
        // The release the documents run on, as the driver's connection answers; the program's
        // own library when there is no driver to ask.
        const std::string release = SqliteReleaseOfDriver();
        return Found(release.empty() ? sqlite3_libversion() : release);
    }
    if (name == kSodium) return Found(sodium_version_string());
    if (name == kGlibc) return Found(gnu_get_libc_version());
    return {};
}

CSysInfo::CSysInfo(const std::string& title, ISysInfoFacts& facts) : m_title(title) { Gather(facts); }

// The provider may be a local because Gather copies what it needs into m_items and keeps no
// reference to it.
CSysInfo::CSysInfo(const std::string& title) : m_title(title) {
    CSystemFacts facts;
    Gather(facts);
}

// The order of these calls is the order of the report. Every step appends, so a second run would
// repeat the lines.
void CSysInfo::Gather(ISysInfoFacts& facts) {
    CWaitCursor wait;
    AddComputerName(facts);
    AddOsVersion(facts);
    AddProcessors(facts);
    AddMemory(facts);
    AddLocale(facts);
    AddModuleVersions(facts);
}

void CSysInfo::AddComputerName(ISysInfoFacts& facts) {
    const std::string name = facts.ComputerName();
    // The placeholder matters for layout too: an empty value would turn the line into a heading.
    Add("Computer", name.empty() ? "(Unknown)" : name);
}

void CSysInfo::AddOsVersion(ISysInfoFacts& facts) {
    const COsFacts os = facts.Os();
    std::string text;
    // The distribution's name goes in brackets after the kernel release. Without it, the trim
    // drops the trailing blank that an empty release would leave.
    if (!os.prettyName.empty())
        text = "Linux " + os.release + " (" + os.prettyName + ")";
    else
        text = TrimAscii((os.systemName.empty() ? "Linux" : os.systemName) + " " + os.release);
    Add("OS", text);
}

void CSysInfo::AddProcessors(ISysInfoFacts& facts) {
    const CProcessorFacts processors = facts.Processors();
    Add("Processors", StringPrintf("%u * %s", processors.count, ProcessorKind(processors).c_str()));
}

void CSysInfo::AddMemory(ISysInfoFacts& facts) {
    const CMemoryFacts memory = facts.Memory();
    Add("Physical Memory", FormatByteSize(memory.totalRam) + " (" + FormatByteSize(memory.freeRam) + " Free)");
    Add("Paging File", FormatByteSize(memory.totalSwap) + " (" + FormatByteSize(memory.freeSwap) + " Free)");
}

void CSysInfo::AddLocale(ISysInfoFacts& facts) {
    const std::string codeset = facts.CodeSet();
    Add("CodePage", codeset.empty() ? "(None)" : codeset);
    const std::string language = facts.LanguageName();
    // An unknown language leaves its line out, while a missing character set is shown as "(None)".
    if (!language.empty()) Add("Language", language);
}

void CSysInfo::AddModuleVersions(ISysInfoFacts& facts) {
    // The empty value is deliberate: it makes this item the heading of the module lines that
    // follow.
    Add("File Versions", "");
    for (const std::string& module : facts.ModuleNames()) AddFileVersion(facts, module);
}

void CSysInfo::AddFileVersion(ISysInfoFacts& facts, const std::string& module) {
    const CModuleVersion version = facts.ModuleVersion(module);
    // There is no default case, so a state added to EState adds no line until it is handled here.
    switch (version.state) {
        case CModuleVersion::EState::version:
            Add(module, version.version.empty() ? "(No Version)" : version.version);
            break;
        case CModuleVersion::EState::noVersion: Add(module, "(No Version)"); break;
        case CModuleVersion::EState::notFound: Add(module, "(Not found)"); break;
    }
}

std::string CSysInfo::GetText() const {
    std::string text;
    if (!m_title.empty()) text += m_title + "\r\n";
    for (const CSysInfoItem& item : m_items) {
        if (item.IsHeading())
            text += item.GetName();
        else
            text += "    " + item.GetName() + ":\t" + item.GetValue();
        text += "\r\n";
    }
    return text;
}

void CSysInfo::FillEdit(ISysInfoEdit& edit) const {
    CWaitCursor wait;
    const std::string text = GetText();
    // The tab stop lines up the values that GetText puts after a tab.
    edit.SetTabStop(kTabStopDialogUnits);
    edit.ReplaceSelection(text);
}

}  // namespace pernoly
