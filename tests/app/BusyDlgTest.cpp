/*
 * Plays the scan thread against the progress dialog: messages are posted to the dialog's handle,
 * often from other threads, and take effect once this thread runs its message loop. Each group of
 * checks therefore follows a Pump or RunUntil. The first two tests create the dialog themselves
 * and post made-up counts; the last one lets a document scan a local test server and stops it
 * through the dialog. A finished message ends the dialog's life as a target, so later checks use
 * the copied handle or values saved earlier, not the dialog pointer.
 */
#include "app/BusyDlg.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Database/QDB.h"
#include "app/TavrellDoc.h"
#include "platform/RunState.h"
#include "settings/Options.h"
#include "tests/Database/DatabaseTestSupport.h"

using namespace pernoly;

TEST(BusyDlgTest, CountersBarAndFinishFromManyThreads) {
    bool finished = false;
    int lastBar = -1;
    CBusyDlg* dlg = CBusyDlg::Create([&] { finished = true; });
    dlg->SetRedrawHandler([&](const CBusyDlg& d) { lastBar = d.BarPosition(); });
    HNOTIFY h = dlg->Handle();
    // Nothing found yet gives 0 instead of a division by zero. The other expected bars fit 25 *
    // checked / found cut to a whole number: 25 * 1 / 3 = 8.33 gives 8.
    EXPECT_EQ(CBusyDlg::BarFor(5, 0), 0);
    EXPECT_EQ(CBusyDlg::BarFor(1, 3), 8);
    std::vector<std::thread> threads;
    // The threads run in no fixed order, so which checked count from 0 to 9 lands last is open.
    // The 10 posted after the joins and the first pump settles it.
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
    // 10 checked of 40 found: 25 * 10 / 40 = 6.25, shown as 6. The redraw handler must have seen
    // the same position.
    EXPECT_EQ(dlg->BarPosition(), 6);
    EXPECT_EQ(lastBar, 6);
    EXPECT_EQ(dlg->StatusText(), "Can not open %s. %s");
    PostNotify(h, WM_SCAN_FINISHED, 0, 0);
    PostNotify(h, WM_SCAN_CHECKED, 0, 11);  // after the end: harmless
    CMessageLoop::Current().Pump(100);
    EXPECT_TRUE(finished);
    EXPECT_FALSE(IsNotifyTarget(h));
}

// A scan thread's stream of counts, then the end and more posts after it: the dialog shows the
// last of each count and hands the end on exactly once.
TEST(BusyDlgConcurrencyTest, TenThousandPostsFromAScanThreadThenTheEnd) {
    int finished = 0;
    std::string checked, found, keyPhrases, bad;
    int bar = -1;
    CBusyDlg* dlg = CBusyDlg::Create([&] {
        // The texts are copied here, while the dialog can still be read; after the loop returns
        // only these copies are used.
        ++finished;
        checked = dlg->CheckedText();
        found = dlg->FoundText();
        keyPhrases = dlg->KeyPhrasesText();
        bad = dlg->BadText();
        bar = dlg->BarPosition();
    });
    const HNOTIFY h = dlg->Handle();
    std::thread scan([h] {
        constexpr uint32_t kinds[] = {WM_SCAN_FOUND, WM_SCAN_CHECKED, WM_SCAN_KEYPHRASES, WM_SCAN_BAD};
        // The remainder picks the kind, so each kind ends on its own number: found on 10000
        // (remainder 0), checked on 9997, key phrases on 9998, bad on 9999.
        for (int i = 1; i <= 10000; ++i) PostNotify(h, kinds[i % 4], 0, i);
        PostNotify(h, WM_SCAN_FINISHED, 0, 0);
        for (int i = 0; i < 100; ++i) PostNotify(h, i % 2 ? WM_SCAN_FINISHED : WM_SCAN_CHECKED, 0, 1);
    });
    // EXPECT, not ASSERT: returning here with the thread still joinable would terminate the
    // program.
    EXPECT_TRUE(CMessageLoop::Current().RunUntil([&] { return finished > 0; }, 120000)) << "the end never arrived";
    // The loop may have returned while late posts were still being made. Joining first and pumping
    // again gives a second finish its chance to be counted.
    scan.join();
    CMessageLoop::Current().Pump(200);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(found, "10000");
    EXPECT_EQ(checked, "9997");
    EXPECT_EQ(keyPhrases, "9998");
    EXPECT_EQ(bad, "9999");
    // 25 * 9997 / 10000 = 24.99, cut to 24.
    EXPECT_EQ(bar, 24);
    EXPECT_FALSE(IsNotifyTarget(h));
}

// What a progress sink hears of one scan.
struct RecordingSink : IScanProgress {
    int started = 0, ended = 0;
    std::vector<CScanProgress> seen;
    CScanFigures figures;
    void OnScanStarted() override { ++started; }
    void OnScanProgress(const CScanProgress& progress) override { seen.push_back(progress); }
    void OnScanEnded(const CScanFigures& f) override {
        ++ended;
        figures = f;
    }
};

// Stop pressed twice on a running scan: "Stopping..." each time, the dialog stays until the
// scan's end, which finishes the document's scan once. The request's sink hears the counts as
// numbers, the phases in order and the scan's figures once.
TEST(BusyDlgConcurrencyTest, StopPressedTwiceEndsTheDocumentsScan) {
    test::SiteDatabase folders{test::Engine::SQLite};  // the program folder and the user store
    test::ScriptedBoxes boxes;
    test::TempDir work;
    std::string script = R"({"/": {"body": ")";
    // The start page links to p0 to p39, so a complete scan would know 41 URLs. The delay on each
    // linked page keeps the scan running long enough to be stopped.
    for (int i = 0; i < 40; ++i) script += "<a href='p" + std::to_string(i) + ".html'>p</a>";
    script += R"("}, "/p0.html": {"body": "<title>slow</title>", "delay": 1})";
    for (int i = 1; i < 40; ++i) script += ", \"/p" + std::to_string(i) + ".html\": {\"body\": \"x\", \"delay\": 1}";
    script += "}";
    test::HttpServerOptions options;
    options.scriptJson = script;
    test::TestServer server;
    ASSERT_TRUE(test::StartHttpServer(server, options, work));
    CFilterOption filter;
    filter.LoadFromRegistry();
    filter.NewSearchList() = {"http://127.0.0.1:" + std::to_string(server.Port()) + "/"};
    // Saved before the request is made, because NewSiteRequest takes the start URLs from the
    // stored options.
    filter.SaveToRegistry();
    CTavrellDoc doc;
    RecordingSink sink;
    ASSERT_TRUE(doc.Scan(NewSiteRequest(), &sink));
    CBusyDlg* dlg = doc.GetBusyDlg();
    ASSERT_NE(dlg, nullptr);
    int stops = 0;
    dlg->SetStopAnimationHandler([&] { ++stops; });
    // Waits for a first checked page, so Stop meets a scan under way and the final checked figure
    // is at least 1.
    CMessageLoop::Current().RunUntil([&] { return dlg->CheckedText() != "0"; }, 30000);
    ASSERT_NE(doc.GetScan(), nullptr) << "the scan ended before Stop";
    // The loop is not run between these calls and the next checks, so they see the dialog before
    // the scan's end can be handled.
    dlg->OnCancel();
    dlg->OnCancel();
    EXPECT_EQ(stops, 2);
    EXPECT_EQ(dlg->StatusText(), "Stopping...");
    EXPECT_EQ(doc.GetBusyDlg(), dlg) << "the dialog stays until the scan's end";
    ASSERT_TRUE(CMessageLoop::Current().RunUntil([&] { return doc.GetScan() == nullptr; }, 120000))
        << "the stopped scan did not end";
    EXPECT_EQ(doc.GetBusyDlg(), nullptr);
    EXPECT_FALSE(doc.IsScanning());
    EXPECT_EQ(RunState().scanning.load(), 0u);
    EXPECT_LT(doc.GetDatabase()->CountUrls(), 41) << "the scan stopped before its end";
    EXPECT_TRUE(doc.OnSaveDocument(doc.GetDatabasePath()));
    EXPECT_EQ(sink.started, 1);
    ASSERT_EQ(sink.ended, 1);
    EXPECT_FALSE(sink.figures.aborted) << "Stop is no abort";
    // Fatal on an empty list, since front() and back() below need an element.
    ASSERT_FALSE(sink.seen.empty());
    // scanning, then stopping, then finishing; never back.
    for (size_t i = 1; i < sink.seen.size(); ++i) EXPECT_GE(sink.seen[i].phase, sink.seen[i - 1].phase) << i;
    EXPECT_EQ(sink.seen.front().phase, EScanPhase::scanning);
    EXPECT_EQ(sink.seen.back().phase, EScanPhase::finishing);
    EXPECT_EQ(sink.seen.back().checked, static_cast<uint32_t>(sink.figures.checked));
    EXPECT_GE(sink.figures.checked, 1);
}
