// The system-information report a user pastes into a support request: computer, operating
// system, processors, memory, locale and the versions of the libraries the program loads.
// The facts come from a provider, so the report text is a pure function of them; the desktop's
// provider adds the window libraries' versions.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pernoly {

// One line of the report; an empty value makes a heading.
class CSysInfoItem {
public:
    CSysInfoItem(std::string name, std::string value) : m_name(std::move(name)), m_value(std::move(value)) {}
    const std::string& GetName() const { return m_name; }
    const std::string& GetValue() const { return m_value; }
    bool IsHeading() const { return m_value.empty(); }

private:
    std::string m_name;
    std::string m_value;
};

// What a library answered when asked for its version.
struct CModuleVersion {
    enum class EState { notFound, noVersion, version };
    EState state = EState::notFound;
    std::string version;
};

struct CProcessorFacts {
    unsigned count = 0;
    // "x86_64", "aarch64": uname's machine.
    std::string machine;
    // From /proc/cpuinfo on x86; absent on other machines.
    bool haveFamily = false;
    unsigned family = 0, model = 0, stepping = 0;
};

struct CMemoryFacts {
    uint64_t totalRam = 0, freeRam = 0, totalSwap = 0, freeSwap = 0;
};

struct COsFacts {
    std::string systemName;  // uname's sysname ("Linux")
    std::string release;     // uname's release
    std::string prettyName;  // os-release's PRETTY_NAME; empty when unknown
};

class ISysInfoFacts {
public:
    virtual ~ISysInfoFacts() = default;
    virtual std::string ComputerName() = 0;
    virtual COsFacts Os() = 0;
    virtual CProcessorFacts Processors() = 0;
    virtual CMemoryFacts Memory() = 0;
    // The character set of the locale ("UTF-8"); empty when none.
    virtual std::string CodeSet() = 0;
    // The English name of the user's language; empty when unknown.
    virtual std::string LanguageName() = 0;
    // The modules of the "File Versions" part, in report order.
    virtual std::vector<std::string> ModuleNames() = 0;
    virtual CModuleVersion ModuleVersion(const std::string& name) = 0;
};

// The machine this process runs on, through the C library, /proc and the libraries' own
// version calls. Subclasses add modules (the window libraries).
class CSystemFacts : public ISysInfoFacts {
public:
    std::string ComputerName() override;
    COsFacts Os() override;
    CProcessorFacts Processors() override;
    CMemoryFacts Memory() override;
    std::string CodeSet() override;
    std::string LanguageName() override;
    std::vector<std::string> ModuleNames() override;
    CModuleVersion ModuleVersion(const std::string& name) override;

    // Module names this provider answers.
    static constexpr const char* kProgram = "pernoly";
    static constexpr const char* kCurl = "libcurl";
    static constexpr const char* kOdbcManager = "unixODBC";
    static constexpr const char* kSqliteOdbc = "SQLite ODBC driver";
    static constexpr const char* kPostgresOdbc = "psqlODBC";
    static constexpr const char* kSqlite = "SQLite";
    static constexpr const char* kSodium = "libsodium";
    static constexpr const char* kGlibc = "glibc";
};

// The English name of a POSIX locale's language ("de_CH.UTF-8" gives "German"); empty for
// "C", "POSIX" and languages the table does not know.
std::string LanguageNameOfLocale(const std::string& locale);
// The processor kind: "x86_64 (Family 6 Model 158 Stepping 10)", else the machine name.
std::string ProcessorKind(const CProcessorFacts& facts);
// PRETTY_NAME of an os-release text (quotes removed); empty when absent.
std::string PrettyNameOfOsRelease(const std::string& text);

// "%u Bytes" below 1024, "%.2f KBytes" below 1 MiB, else "%.2f MBytes"; 64-bit throughout.
std::string FormatByteSize(uint64_t bytes);

// The edit box the report is written into.
class ISysInfoEdit {
public:
    virtual ~ISysInfoEdit() = default;
    // One tab stop, in dialog units.
    virtual void SetTabStop(int dialogUnits) = 0;
    // Replaces the selection with the text (not undoable).
    virtual void ReplaceSelection(const std::string& text) = 0;
};

class CSysInfo {
public:
    static constexpr int kTabStopDialogUnits = 80;

    // Gathers the report from the facts (under a wait cursor).
    CSysInfo(const std::string& title, ISysInfoFacts& facts);
    // The same from this machine.
    explicit CSysInfo(const std::string& title);

    const std::string& GetTitle() const { return m_title; }
    const std::vector<CSysInfoItem>& GetItems() const { return m_items; }
    // The report text: the title, then one line per item ("    name:\tvalue", a heading at the
    // left margin), each ended by CR LF.
    std::string GetText() const;
    // Writes the report into the edit box, with its tab stop (under a wait cursor).
    void FillEdit(ISysInfoEdit& edit) const;

    void AddComputerName(ISysInfoFacts& facts);
    void AddOsVersion(ISysInfoFacts& facts);
    void AddProcessors(ISysInfoFacts& facts);
    void AddMemory(ISysInfoFacts& facts);
    void AddLocale(ISysInfoFacts& facts);
    void AddModuleVersions(ISysInfoFacts& facts);
    void AddFileVersion(ISysInfoFacts& facts, const std::string& module);

private:
    void Gather(ISysInfoFacts& facts);
    void Add(const std::string& name, const std::string& value) { m_items.emplace_back(name, value); }

    std::string m_title;
    std::vector<CSysInfoItem> m_items;
};

}  // namespace pernoly
