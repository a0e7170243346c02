// Boxes asked for on other threads while a GUI thread exists: handed to the GUI thread, or
// answered unattended while it waits through the guard.
#include <gtest/gtest.h>

#include <syslog.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/MessageBox.h"
#include "platform/Sync.h"

namespace pernoly {
namespace {

class BoxQueueConcurrencyTest : public testing::Test {
protected:
    void SetUp() override {
        SetMessageBoxHandler([this](const std::string& text, const std::string&, unsigned) {
            shownOn = std::this_thread::get_id();
            shown.push_back(text);
            return IDRETRY;
        });
        SetMessageBoxGuiThread([this] { wakes++; });
        SetLogSink([this](int, const std::string& text) { logged.push_back(text); });
    }
    void TearDown() override {
        SetMessageBoxGuiThread(nullptr);
        SetMessageBoxHandler(nullptr);
        SetLogSink(nullptr);
    }
    std::atomic<int> wakes{0};
    std::vector<std::string> shown, logged;
    std::thread::id shownOn;
};

TEST_F(BoxQueueConcurrencyTest, AWorkerBoxIsShownOnTheGuiThread) {
    EXPECT_TRUE(IsMessageBoxGuiThread());
    EXPECT_EQ(PlatformMessageBox("on the GUI thread", "", MB_OK), IDRETRY);
    std::atomic<int> answer{0};
    std::thread worker([&] {
        EXPECT_FALSE(IsMessageBoxGuiThread());
        answer = PlatformMessageBox("from a worker", "", MB_OK);
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (answer == 0 && std::chrono::steady_clock::now() < deadline) {
        if (wakes > 0) ServeQueuedBoxes();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    worker.join();
    EXPECT_EQ(answer.load(), IDRETRY);
    EXPECT_EQ(shown, (std::vector<std::string>{"on the GUI thread", "from a worker"}));
    EXPECT_EQ(shownOn, std::this_thread::get_id());
    EXPECT_TRUE(logged.empty());
}

TEST_F(BoxQueueConcurrencyTest, TheGuardAnswersQueuedAndNewBoxesUnattended) {
    CEvent asked, done;
    std::atomic<int> first{0}, second{0};
    std::thread worker([&] {
        asked.Set();
        first = PlatformMessageBox("queued", "Pernoly", MB_OKCANCEL);
        second = PlatformMessageBox("during the wait", "Pernoly", MB_OKCANCEL);
        done.Set();
    });
    ASSERT_TRUE(asked.Wait(10000));
    while (wakes == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    {
        CGuiWaitGuard guard;
        EXPECT_TRUE(done.Wait(10000));
    }
    worker.join();
    EXPECT_EQ(first.load(), -1);
    EXPECT_EQ(second.load(), -1);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(logged, (std::vector<std::string>{"Pernoly: queued", "Pernoly: during the wait"}));
}

TEST_F(BoxQueueConcurrencyTest, LeavingTheGuiThreadAnswersWhatWaits) {
    CEvent asked;
    std::atomic<int> answer{0};
    std::thread worker([&] {
        asked.Set();
        answer = PlatformMessageBox("left behind", "", MB_OK);
    });
    ASSERT_TRUE(asked.Wait(10000));
    while (wakes == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    SetMessageBoxGuiThread(nullptr);
    worker.join();
    EXPECT_EQ(answer.load(), -1);
    // A guard on a thread that is not the GUI thread does nothing.
    CGuiWaitGuard guard;
    EXPECT_EQ(PlatformMessageBox("direct", "", MB_OK), IDRETRY);
}

// A window's box and a log line show a URL's user but not its password.
TEST_F(BoxQueueConcurrencyTest, BoxesAndLogLinesShowNoPassword) {
    PlatformMessageBox("Could not access https://bob:TopSecret@127.0.0.1:1/", "", MB_OK);
    SystemLog(LOG_ERR, "Bad URL: \"http://bob:TopSecret@bad_host!/\"");
    SetMessageBoxHandler(nullptr);
    PlatformMessageBox("unattended ftp://bob:TopSecret@h/", "", MB_OK);
    EXPECT_EQ(shown, (std::vector<std::string>{"Could not access https://bob:***@127.0.0.1:1/"}));
    EXPECT_EQ(logged, (std::vector<std::string>{"Bad URL: \"http://bob:***@bad_host!/\"", "unattended ftp://bob:***@h/"}));
}

}  // namespace
}  // namespace pernoly
