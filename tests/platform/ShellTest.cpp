#include "platform/Shell.h"

#include <gtest/gtest.h>
#include <syslog.h>

#include <mutex>
#include <thread>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/RunState.h"
#include "platform/Sync.h"
#include "tests/support/TestSupport.h"

using namespace pernoly;

TEST(SystemTimeToTimeTest, AgreesWithTimegmOverTheWholeRange) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int times[3][3] = {{0, 0, 0}, {12, 34, 56}, {23, 59, 59}};
    for (int y = 1970; y <= 2037; ++y)
        for (int m = 1; m <= 12; ++m) {
            int len = kDays[m - 1] + (m == 2 && y % 4 == 0 ? 1 : 0);
            for (int d = 1; d <= len; ++d)
                for (const auto& hms : times) {
                    SYSTEMTIME st;
                    st.wYear = y, st.wMonth = m, st.wDay = d, st.wHour = hms[0], st.wMinute = hms[1], st.wSecond = hms[2];
                    st.wDayOfWeek = 5, st.wMilliseconds = 999;
                    struct tm fields{};
                    fields.tm_year = y - 1900, fields.tm_mon = m - 1, fields.tm_mday = d;
                    fields.tm_hour = hms[0], fields.tm_min = hms[1], fields.tm_sec = hms[2];
                    PlatformTime out = 0;
                    ASSERT_TRUE(SystemTimeToTime(st, out)) << y << "-" << m << "-" << d;
                    ASSERT_EQ(out, static_cast<PlatformTime>(timegm(&fields))) << y << "-" << m << "-" << d;
                }
        }
}

TEST(SystemTimeToTimeTest, RefusalsLeaveTheOutputUnchanged) {
    struct Row {
        int y, mo, d, h, mi, s;
    } rows[] = {{2001, 2, 29, 0, 0, 0}, {2000, 4, 31, 0, 0, 0}, {1969, 12, 31, 0, 0, 0}, {2038, 1, 1, 0, 0, 0},
                {2000, 0, 1, 0, 0, 0},  {2000, 13, 1, 0, 0, 0}, {2000, 1, 0, 0, 0, 0},   {2000, 1, 1, 24, 0, 0},
                {2000, 1, 1, 0, 60, 0}, {2000, 1, 1, 0, 0, 60}};
    for (const auto& r : rows) {
        SYSTEMTIME st;
        st.wYear = r.y, st.wMonth = r.mo, st.wDay = r.d, st.wHour = r.h, st.wMinute = r.mi, st.wSecond = r.s;
        PlatformTime out = 12345;
        EXPECT_FALSE(SystemTimeToTime(st, out)) << r.y << "-" << r.mo << "-" << r.d;
        EXPECT_EQ(out, 12345);
    }
    SYSTEMTIME leap;
    leap.wYear = 2036, leap.wMonth = 2, leap.wDay = 29;
    PlatformTime out = 0;
    EXPECT_TRUE(SystemTimeToTime(leap, out));
}

TEST(RegistryDwordTest, ReadsNumbersAndFallsBackToTheDefault) {
    test::TempDir dir;
    CRegistryStore::SetHiveFolder(RegistryRoot::CurrentUser, dir.Path());
    const std::string key = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
    ASSERT_TRUE(CRegistryStore::WriteDword(RegistryRoot::CurrentUser, key, "MaxConnectionsPerServer", 7));
    ASSERT_TRUE(CRegistryStore::WriteDword(RegistryRoot::CurrentUser, key, "AllOnes", 0xFFFFFFFFu));
    ASSERT_TRUE(CRegistryStore::WriteString(RegistryRoot::CurrentUser, key, "Text", "9"));
    EXPECT_EQ(ReadRegistryDword(RegistryRoot::CurrentUser, "Software\\Missing", "X", 4), 4);
    EXPECT_EQ(ReadRegistryDword(RegistryRoot::CurrentUser, key, "Missing", 2), 2);
    EXPECT_EQ(ReadRegistryDword(RegistryRoot::CurrentUser, key, "Text", 2), 2);
    EXPECT_EQ(ReadRegistryDword(RegistryRoot::CurrentUser, key, "maxconnectionsperserver", 2), 7);
    EXPECT_EQ(ReadRegistryDword(RegistryRoot::CurrentUser, key, "AllOnes", 2), -1);
    CRegistryStore::SetHiveFolder(RegistryRoot::CurrentUser, "");
}

TEST(ModuleVersionTest, InternetLibraryProgramAndUnknown) {
    uint16_t a = 99, b = 99, c = 99, d = 99;
    ASSERT_TRUE(GetModuleVersion("wininet.dll", &a, &b, &c, &d));
    EXPECT_EQ(a, 6);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(c, 0);
    EXPECT_EQ(d, 0);
    EXPECT_TRUE(GetModuleVersion(nullptr, &a, nullptr, nullptr, nullptr));
    EXPECT_EQ(a, 1);
    a = b = c = d = 99;
    EXPECT_FALSE(GetModuleVersion("OTHER.DLL", &a, &b, &c, &d));
    EXPECT_EQ(a, 99);
    EXPECT_EQ(d, 99);
}

TEST(Base64Test, LineFeedsAndFinalGroups) {
    auto enc = [](size_t n) { return Base64Encode(std::string(n, 'x')); };
    EXPECT_EQ(Base64Encode(""), "");
    EXPECT_EQ(enc(3), "eHh4");
    EXPECT_EQ(enc(4), "eHh4eA==\n");
    std::string e54 = enc(54);
    EXPECT_EQ(e54.size(), 73u);
    EXPECT_EQ(e54.back(), '\n');
    std::string e55 = enc(55);
    EXPECT_EQ(e55, e54 + "eA==");
    EXPECT_EQ(Base64Encode("Ma"), "TWE=");
}

TEST(Base64Test, PiecesOfWholeGroupsAppendTheUnbrokenWhole) {
    std::string all;
    for (int i = 0; i < 300; ++i) all += static_cast<char>(i * 31);
    for (size_t n : {0u, 1u, 2u, 3u, 54u, 55u, 56u, 299u, 300u}) {
        const std::string text = all.substr(0, n);
        std::string whole = Base64Encode(text);
        std::erase(whole, '\n');
        for (size_t piece : {3u, 54u, 300u}) {
            std::string out = "<";
            for (size_t i = 0; i < n; i += piece) AppendBase64(out, std::string_view(text).substr(i, piece));
            EXPECT_EQ(out, "<" + whole) << n << " by " << piece;
        }
    }
}

TEST(Base64Test, DecodeReadsEncodeBackAndSkipsForeignBytes) {
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    for (size_t n : {0u, 1u, 2u, 3u, 54u, 55u, 200u, 256u}) {
        std::string text = all.substr(0, n);
        EXPECT_EQ(Base64Decode(Base64Encode(text)), text) << n;
    }
    EXPECT_EQ(Base64Decode("TW\xC3\xA9" "Fu \nTQ"), "Man");  // foreign bytes skipped, pending bits dropped
    EXPECT_EQ(Base64Decode("TWE=junk"), "Ma");
}

namespace {

struct LogCapture {
    std::mutex mutex;
    std::vector<std::string> lines;
    LogCapture() {
        SetLogSink([this](int, const std::string& text) {
            std::lock_guard<std::mutex> lock(mutex);
            lines.push_back(text);
        });
    }
    ~LogCapture() { SetLogSink(nullptr); }
};

}  // namespace

TEST(ErrorMessageBoxTest, ScheduledRunLogsEvent107AndAnswersMinusOne) {
    LogCapture log;
    CSyslogEventWriter writer;
    RunState().service = &writer;
    RunState().scheduledRun = 1;
    // Asked on a server thread while the main thread waits for it: it must not block.
    CEvent done;
    int answer = 0;
    std::thread server([&] {
        answer = ErrorMessageBox("SQL Failure: x", MB_OKCANCEL);
        done.Set();
    });
    ASSERT_TRUE(done.Wait(30000));
    server.join();
    EXPECT_EQ(answer, -1);
    ServiceLog("Search Finished", true);
    RunState().scheduledRun = 0;
    RunState().service = nullptr;
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0], "Debug: SQL Failure: x");
    EXPECT_EQ(log.lines[1].rfind("Debug: Search Finished   ", 0), 0u);
    EXPECT_NE(log.lines[1].find(", 20"), std::string::npos);
}

// A box whose Yes or OK destroys data takes the choice that keeps it wherever nobody answers:
// a tool without a window (default button otherwise), a scheduled run (-1 otherwise), and a box
// asked for on another thread while the GUI thread waits (-1 otherwise).
TEST(ErrorMessageBoxTest, DestructiveBoxesUnattendedTakeTheSafeChoice) {
    LogCapture log;
    ASSERT_FALSE(HasMessageBoxHandler());
    const struct {
        unsigned buttons;
        int safe;
    } sets[] = {{MB_YESNOCANCEL, IDCANCEL}, {MB_OKCANCEL, IDCANCEL}, {MB_YESNO, IDNO}};
    for (const auto& set : sets) {
        SCOPED_TRACE(set.buttons);
        EXPECT_EQ(ErrorMessageBox("rebuild?", set.buttons), DefaultButtonAnswer(set.buttons));
        EXPECT_EQ(ErrorMessageBox("rebuild?", set.buttons | MB_DESTRUCTIVE), set.safe);
        RunState().scheduledRun = 1;
        EXPECT_EQ(ErrorMessageBox("rebuild?", set.buttons), -1);
        EXPECT_EQ(ErrorMessageBox("rebuild?", set.buttons | MB_DESTRUCTIVE), set.safe);
        RunState().scheduledRun = 0;
    }
    SetMessageBoxHandler([](const std::string&, const std::string&, unsigned) { return IDYES; });
    EXPECT_EQ(PlatformMessageBox("rebuild?", "", MB_YESNOCANCEL | MB_DESTRUCTIVE), IDYES) << "a person is asked";
    SetMessageBoxGuiThread([] {});
    int answers[2] = {0, 0};
    {
        CGuiWaitGuard waiting;
        std::thread worker([&] {
            answers[0] = PlatformMessageBox("rebuild?", "", MB_YESNOCANCEL);
            answers[1] = PlatformMessageBox("rebuild?", "", MB_YESNOCANCEL | MB_DESTRUCTIVE);
        });
        worker.join();
    }
    SetMessageBoxGuiThread(nullptr);
    SetMessageBoxHandler(nullptr);
    EXPECT_EQ(answers[0], -1);
    EXPECT_EQ(answers[1], IDCANCEL);
}

TEST(ErrorMessageBoxTest, HeadlessDesktopBoxAnswersItsDefaultButton) {
    LogCapture log;
    unsetenv("DISPLAY");
    ASSERT_FALSE(HasMessageBoxHandler());
    EXPECT_EQ(ErrorMessageBox("x", MB_OKCANCEL), IDOK);
    EXPECT_EQ(ErrorMessageBox("x", MB_YESNOCANCEL | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(log.lines.size(), 2u);
    // Outside a scheduled run the service log stays silent.
    ServiceLog("quiet", false);
    EXPECT_EQ(log.lines.size(), 2u);
}
