// A new site document scanned through command 142, as File New and the view's timer run it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/TavrellDoc.h"
#include "platform/Notify.h"
#include "platform/Shell.h"
#include "settings/Options.h"

namespace pernoly::test {

// The main window of a scheduled run: counts the document's requests for the next task.
struct MainWindow : CNotifyTarget {
    MainWindow() { SetMainWindow(Handle()); }
    ~MainWindow() override { SetMainWindow(kNoTarget); }
    intptr_t OnMessage(uint32_t message, uintptr_t, intptr_t) override {
        if (message == WM_RUN_SCHEDULED_TASK) ++next;
        return 0;
    }
    int next = 0;
};

// The start URLs go through the user store's NewSearchList, as File New reads them.
inline void ScanNewSiteDocument(CTavrellDoc& doc, const std::vector<std::string>& urls,
                                const CScanTarget& target = CScanTarget()) {
    CFilterOption filter;
    filter.LoadFromRegistry();
    filter.NewSearchList() = urls;
    filter.SaveToRegistry();
    CScanRequest request = NewSiteRequest();
    request.target = target;
    ASSERT_TRUE(doc.OnNewDocument(request));
    ASSERT_TRUE(doc.PrepareScan());
    ASSERT_TRUE(doc.StartScan());
    ASSERT_TRUE(CMessageLoop::Current().RunUntil([&] { return doc.GetScan() == nullptr; }, 180000))
        << "the scan did not end";
}

// A site document made through command 142 and saved at path.
inline void MakeSiteDocument(const std::string& path, const std::vector<std::string>& urls) {
    CTavrellDoc doc;
    ScanNewSiteDocument(doc, urls);
    ASSERT_TRUE(doc.OnSaveDocument(path));
    doc.DeleteContents();
}

// A site made through command 142 in the data source of the connect string.
inline void MakeDataSourceSite(const std::string& connect, const std::vector<std::string>& urls) {
    CTavrellDoc doc;
    ScanNewSiteDocument(doc, urls, CScanTarget::DataSource(connect));
    doc.DeleteContents();
}

}  // namespace pernoly::test
