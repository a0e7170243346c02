#include "app/TavrellDoc.h"

#include <gtest/gtest.h>

#include "app/BusyDlg.h"

using namespace pernoly;

TEST(TavrellDocTest, PostScanProgressReachesTheDialogOnlyWhileThereIsOne) {
    CTavrellDoc doc;
    CTavrellDoc::PostScanProgress(&doc, "Preparing database");  // no dialog: nothing happens
    CBusyDlg* dialog = CBusyDlg::Create(nullptr);
    doc.SetBusyDlg(dialog);
    CTavrellDoc::PostScanProgress(&doc, "Hiding unwanted URLs");
    EXPECT_EQ(dialog->StatusText(), "Hiding unwanted URLs");
    doc.SetBusyDlg(nullptr);
    CTavrellDoc::PostScanProgress(&doc, "Adjusting URL Titles");
    EXPECT_EQ(dialog->StatusText(), "Hiding unwanted URLs");
    dialog->Destroy();
}
