// The site-map editor on the site-map table of the benchmark site document (100,000 pages by
// default; the first argument changes it): the time from opening the dialog to the filled
// tree, and of OK after one change (the whole table rewritten in one transaction), with the
// peak resident set. Targets: each under 5 s. Needs a display: run it under
// tests/desktop/run-under-xvfb.sh on a Release build.
#include <stdlib.h>
#include <sys/resource.h>
#include <wx/app.h>
#include <wx/init.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "Database/QDB.h"
#include "bench/site/SiteDocument.h"
#include "desktop/DialogResources.h"
#include "desktop/SiteMapTreeCtrl.h"
#include "desktop/TreeEditDlg.h"
#include "generators/SiteMap.h"
#include "platform/RunState.h"

namespace {

using namespace pernoly;
namespace fs = std::filesystem;

double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

long PeakRssMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

class BenchApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

}  // namespace

int main(int argc, char** argv) {
    const int pages = argc > 1 ? std::atoi(argv[1]) : 100000;
    wxApp::SetInstance(new BenchApp);
    int wxArgc = 1;
    if (!wxEntryStart(wxArgc, argv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "no display: run under tests/desktop/run-under-xvfb.sh\n");
        return 1;
    }
    std::string tmpl = (fs::temp_directory_path() / "pernoly-editor-bench-XXXXXX").string();
    const std::string folder = mkdtemp(tmpl.data());
    const std::string bin = PERNOLY_BIN_DIR;
    fs::copy_file(bin + "/database.ini", folder + "/database.ini");
    RunState().programFolder = folder;
    LoadDialogResources(bin + "/Resources");

    int result = 0;
    {
        bench::SiteDocumentCounts counts;
        std::string error;
        CQDB db;
        const std::string path = folder + "/site.qdb";
        if (!bench::MakeSiteDocument(path, pages, counts, error) || !db.Open(path, false) || !bench::AddHomePage(db)) {
            std::fprintf(stderr, "site document: %s\n", error.c_str());
            result = 1;
        } else {
            // The table as the document builds it after a scan.
            bool ok = db.BeginTrans() && db.ClearAppletTree();
            {
                CSiteMap map(&db, true);
                ok = ok && map.BuildDirectoryTree(5) == 1;
                int rank = 0;
                ok = ok && map.SaveTree(rank, 0);
            }
            ok = ok ? db.CommitTrans() : (db.Rollback(), false);
            const int rows = db.CountRows("ZOL_APPLET_TREE1");

            auto start = std::chrono::steady_clock::now();
            auto* dialog = new CTreeEditDlg(nullptr, &db);
            dialog->Show();
            const double open = Since(start);
            const size_t items = dialog->Tree()->GetCount();

            // One change: the last top-level item's first child moves up.
            wxTreeItemIdValue cookie;
            wxTreeItemId top = dialog->Tree()->GetLastChild(dialog->Tree()->TopParent());
            wxTreeItemId child = top.IsOk() ? dialog->Tree()->GetFirstChild(top, cookie) : wxTreeItemId();
            if (child.IsOk()) dialog->Tree()->SelectItem(child);
            dialog->Tree()->OnMoveUp();
            start = std::chrono::steady_clock::now();
            const bool saved = dialog->OnOK();
            const double rewrite = Since(start);
            dialog->Destroy();

            std::printf("pages %d, table rows %d, tree items %zu\n", pages, rows, items);
            std::printf("open to filled tree: %.3f s (target < 5 s)\n", open);
            std::printf("OK after one change: %.3f s%s (target < 5 s)\n", rewrite, saved ? "" : " FAILED");
            std::printf("peak RSS: %ld MiB\n", PeakRssMiB());
            result = ok && saved ? 0 : 1;
            db.Close();
        }
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
