#include "app/BusyDlg.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace pernoly;

TEST(BusyDlgTest, CountersBarAndFinishFromManyThreads) {
    bool finished = false;
    int lastBar = -1;
    CBusyDlg* dlg = CBusyDlg::Create([&] { finished = true; });
    dlg->SetRedrawHandler([&](const CBusyDlg& d) { lastBar = d.BarPosition(); });
    HNOTIFY h = dlg->Handle();
    EXPECT_EQ(CBusyDlg::BarFor(5, 0), 0);
    EXPECT_EQ(CBusyDlg::BarFor(1, 3), 8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 10; ++t)
        threads.emplace_back([h, t] {
            PostNotify(h, WM_SCAN_FOUND, 0, 40);
            PostNotify(h, WM_SCAN_CHECKED, 0, t);
        });
    for (auto& t : threads) t.join();
    CMessageLoop::Current().Pump(100);
    PostNotify(h, WM_SCAN_CHECKED, 0, 10);
    PostNotify(h, WM_SCAN_KEYPHRASES, 0, 7);
    PostNotify(h, WM_SCAN_BAD, 0, 2);
    PostNotify(h, WM_SCAN_STATUS, 0, 0);          // id 0: nothing shown
    PostNotify(h, WM_SCAN_STATUS, 170, 0);
    PostNotify(h, WM_SCAN_STATUS, 4000000000u, 0);  // no such string: unchanged
    PostNotify(h, WM_SCAN_UNUSED, 0, 99);
    CMessageLoop::Current().Pump(100);
    EXPECT_EQ(dlg->CheckedText(), "10");
    EXPECT_EQ(dlg->FoundText(), "40");
    EXPECT_EQ(dlg->KeyPhrasesText(), "7");
    EXPECT_EQ(dlg->BadText(), "2");
    EXPECT_EQ(dlg->BarPosition(), 6);
    EXPECT_EQ(lastBar, 6);
    EXPECT_EQ(dlg->StatusText(), "Can not open %s. %s");
    PostNotify(h, WM_SCAN_FINISHED, 0, 0);
    PostNotify(h, WM_SCAN_CHECKED, 0, 11);  // after the end: harmless
    CMessageLoop::Current().Pump(100);
    EXPECT_TRUE(finished);
    EXPECT_FALSE(IsNotifyTarget(h));
}
