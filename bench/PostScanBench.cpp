// The end of a scan on a real scanned document: the reference index the scan writes without,
// made again, and post-scan processing, each step's seconds from its progress text. Runs on a
// copy of the document given (scan_site --data DIR http://127.0.0.1:PORT/ leaves
// DIR/127_0_0_1.qdb), so it can be run again on the same rows.
// Usage: PostScanBench DOCUMENT.qdb
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "Database/PostScan.h"
#include "Database/QCreateTable.h"
#include "Database/QDB.h"
#include "Database/QDBIdServer.h"
#include "Database/QDBInfoUpdater.h"
#include "Database/QScanSite.h"
#include "platform/RunState.h"

namespace {

using namespace pernoly;
using Clock = std::chrono::steady_clock;

struct Phases {
    Clock::time_point last = Clock::now();
    std::string text = "opening";
    void Mark(const std::string& next) {
        const Clock::time_point now = Clock::now();
        std::printf("%-34s %8.3f s\n", text.c_str(), std::chrono::duration<double>(now - last).count());
        last = now;
        text = next;
    }
    static void Callback(void* self, const std::string& next) { static_cast<Phases*>(self)->Mark(next); }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DOCUMENT.qdb\n", argv[0]);
        return 2;
    }
    namespace fs = std::filesystem;
    const std::string tmpl = (fs::temp_directory_path() / "pernoly-postscan-XXXXXX").string();
    std::string folder = tmpl;
    if (!mkdtemp(folder.data())) return 1;
    RunState().programFolder = folder;
    const std::string copy = folder + "/site.qdb";
    for (const char* suffix : {"", "-wal"}) {
        std::error_code error;
        if (fs::exists(std::string(argv[1]) + suffix)) fs::copy_file(std::string(argv[1]) + suffix, copy + suffix, error);
    }
    int status = 0;
    {
        CQDB db;
        Phases phases;
        if (!db.Open(copy, false)) {
            std::fprintf(stderr, "cannot open %s\n", copy.c_str());
            status = 1;
        } else {
            // Where the scan's stop thread leaves the document: servers stopped, index dropped.
            db.GetBaseServices()->InfoUpdater()->Stop(true);
            db.GetBaseServices()->IdServer()->Stop(true);
            DropScanDeferredIndexes(db);
            phases.Mark("reference index");
            CreateScanDeferredIndexes(db);
            phases.Mark("post-scan");
            PostProcessScan(db, &Phases::Callback, &phases);
            phases.Mark("end");
        }
    }
    fs::remove_all(folder);
    return status;
}
