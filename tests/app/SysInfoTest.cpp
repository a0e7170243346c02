// The system-information report: byte sizes, the text layout over a scripted facts provider,
// and the report of this machine.
#include "app/SysInfo.h"

#include <gtest/gtest.h>

#include <map>

#include "Database/QDBBaseServices.h"

namespace pernoly {
namespace {

TEST(FormatByteSizeTest, UnitsAndSixtyFourBitSizes) {
    const struct {
        uint64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 Bytes"},
        {1023, "1023 Bytes"},
        {1024, "1.00 KBytes"},
        {1048575, "1024.00 KBytes"},
        {1048576, "1.00 MBytes"},
        {5ull << 30, "5120.00 MBytes"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatByteSize(c.bytes), c.text) << c.bytes;
}

class ScriptedFacts : public ISysInfoFacts {
public:
    std::string ComputerName() override { return computer; }
    COsFacts Os() override { return os; }
    CProcessorFacts Processors() override { return processors; }
    CMemoryFacts Memory() override { return memory; }
    std::string CodeSet() override { return codeset; }
    std::string LanguageName() override { return language; }
    std::vector<std::string> ModuleNames() override { return names; }
    CModuleVersion ModuleVersion(const std::string& name) override { return modules[name]; }

    std::string computer = "box";
    COsFacts os{"Linux", "6.1.0-18-amd64", "Debian GNU/Linux 12 (bookworm)"};
    CProcessorFacts processors{4, "x86_64", true, 6, 158, 10};
    CMemoryFacts memory{8ull << 30, 5ull << 30, 0, 0};
    std::string codeset = "UTF-8";
    std::string language = "German";
    std::vector<std::string> names{"absent", "bare", "curl"};
    std::map<std::string, CModuleVersion> modules{
        {"absent", {CModuleVersion::EState::notFound, ""}},
        {"bare", {CModuleVersion::EState::noVersion, ""}},
        {"curl", {CModuleVersion::EState::version, "7.88.1"}},
    };
};

TEST(SysInfoTest, ReportTextLayout) {
    ScriptedFacts facts;
    CSysInfo info("Pernoly System Info", facts);
    EXPECT_EQ(info.GetText(),
              "Pernoly System Info\r\n"
              "    Computer:\tbox\r\n"
              "    OS:\tLinux 6.1.0-18-amd64 (Debian GNU/Linux 12 (bookworm))\r\n"
              "    Processors:\t4 * x86_64 (Family 6 Model 158 Stepping 10)\r\n"
              "    Physical Memory:\t8192.00 MBytes (5120.00 MBytes Free)\r\n"
              "    Paging File:\t0 Bytes (0 Bytes Free)\r\n"
              "    CodePage:\tUTF-8\r\n"
              "    Language:\tGerman\r\n"
              "File Versions\r\n"
              "    absent:\t(Not found)\r\n"
              "    bare:\t(No Version)\r\n"
              "    curl:\t7.88.1\r\n");
}

TEST(SysInfoTest, MissingFactsHaveTheirFallbacks) {
    ScriptedFacts facts;
    facts.computer.clear();
    facts.os = {"Linux", "6.1.0", ""};
    facts.processors = {2, "aarch64", false, 0, 0, 0};
    facts.codeset.clear();
    facts.language.clear();
    facts.names.clear();
    CSysInfo info("", facts);
    EXPECT_EQ(info.GetText(),
              "    Computer:\t(Unknown)\r\n"
              "    OS:\tLinux 6.1.0\r\n"
              "    Processors:\t2 * aarch64\r\n"
              "    Physical Memory:\t8192.00 MBytes (5120.00 MBytes Free)\r\n"
              "    Paging File:\t0 Bytes (0 Bytes Free)\r\n"
              "    CodePage:\t(None)\r\n"
              "File Versions\r\n");
}

TEST(SysInfoTest, FillEditSetsTheTabStopAndReplacesTheSelection) {
    struct Edit : ISysInfoEdit {
        void SetTabStop(int units) override { tab = units; }
        void ReplaceSelection(const std::string& text) override { written += text; }
        int tab = 0;
        std::string written;
    } edit;
    ScriptedFacts facts;
    CSysInfo info("T", facts);
    info.FillEdit(edit);
    EXPECT_EQ(edit.tab, 80);
    EXPECT_EQ(edit.written, info.GetText());
}

TEST(SysInfoTest, SmallParsers) {
    EXPECT_EQ(PrettyNameOfOsRelease("NAME=\"Debian\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"),
              "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(PrettyNameOfOsRelease("PRETTY_NAME=Plain\n"), "Plain");
    EXPECT_EQ(PrettyNameOfOsRelease("NAME=x\n"), "");
    const struct {
        const char* locale;
        const char* name;
    } languages[] = {{"de_CH.UTF-8", "German"}, {"fr", "French"}, {"pt_BR@latin", "Portuguese"},
                     {"C", ""},             {"POSIX", ""},    {"", ""},
                     {"xx_YY", ""}};
    for (const auto& l : languages) EXPECT_EQ(LanguageNameOfLocale(l.locale), l.name) << l.locale;
}

// The report of this machine lists every line, and the libraries the program is built on
// answer with a version.
TEST(SysInfoTest, ThisMachineGivesACompleteReport) {
    CSysInfo info("Pernoly System Info");
    std::map<std::string, std::string> values;
    std::vector<std::string> order;
    for (const CSysInfoItem& item : info.GetItems()) {
        values[item.GetName()] = item.GetValue();
        order.push_back(item.GetName());
    }
    for (const char* line : {"Computer", "OS", "Processors", "Physical Memory", "Paging File", "CodePage"})
        EXPECT_FALSE(values[line].empty()) << line;
    EXPECT_EQ(values["OS"].rfind("Linux ", 0), 0u) << values["OS"];
    ASSERT_GE(order.size(), 9u);
    const std::vector<std::string> modules(order.end() - 8, order.end());
    EXPECT_EQ(modules, (std::vector<std::string>{"pernoly", "libcurl", "unixODBC", "SQLite ODBC driver", "psqlODBC",
                                                 "SQLite", "libsodium", "glibc"}));
    EXPECT_EQ(*(order.end() - 9), "File Versions");
    for (const char* module : {"pernoly", "libcurl", "unixODBC", "SQLite ODBC driver", "SQLite", "libsodium", "glibc"}) {
        EXPECT_NE(values[module], "(Not found)") << module;
        EXPECT_NE(values[module], "(No Version)") << module;
    }
    // The SQLite line is the release the documents run on: the project's, without the WAL-reset race.
    EXPECT_GE(CompareVersions(values["SQLite"], "3.51.3"), 0) << values["SQLite"];
    // Asking psqlODBC for its version needs a server.
    EXPECT_EQ(values["psqlODBC"], "(No Version)");
}

}  // namespace
}  // namespace pernoly
