// A new site document scanned through command 142, as File New and the view's timer run it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/TavrellDoc.h"
#include "platform/Notify.h"
#include "settings/Options.h"

namespace pernoly::test {

// The start URLs go through the user store's NewSearchList, as File New reads them.
inline void ScanNewSiteDocument(CTavrellDoc& doc, const std::vector<std::string>& urls) {
    CFilterOption filter;
    filter.LoadFromRegistry();
    filter.NewSearchList() = urls;
    filter.SaveToRegistry();
    ASSERT_TRUE(doc.OnNewDocument());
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

// A site made through command 142 in the data source of the connect string (ODBC mode for the
// scope of the call).
inline void MakeDataSourceSite(const std::string& connect, const std::vector<std::string>& urls) {
    GetGlobalOptions().SetEnable(2);
    GetGlobalOptions().SetDsn(connect.c_str());
    {
        CTavrellDoc doc;
        ScanNewSiteDocument(doc, urls);
        doc.DeleteContents();
    }
    GetGlobalOptions().SetEnable(0);
}

}  // namespace pernoly::test
