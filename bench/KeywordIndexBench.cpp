// Whole generations of the three keyword indexes and the statistics page on a benchmark site
// document (made by make_site_document): time and peak RSS of each, with the time of each
// phase, three runs apiece. Each run is a child process, so its peak RSS is its own.
//
//   KeywordIndexBench DOCUMENT [RUNS]
//   KeywordIndexBench --odbc CONNECT [RUNS]     (a data source, PostgreSQL for one)
//
// The document is copied into a scratch program folder first, so the outputs never land
// beside it. With KEYWORD_BENCH_KEEP=DIR the outputs are copied to DIR at the end, to compare
// two builds' files; KEYWORD_BENCH_ONLY=NAME runs the one generator of that name (to profile it).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Database/QDB.h"
#include "generators/CgiIndexGenerator.h"
#include "generators/DbPageGenerator.h"
#include "generators/HTMIndexGenerator.h"
#include "generators/IndexGenerator.h"
#include "platform/PleaseWaitBox.h"
#include "platform/RunState.h"

namespace {

using namespace pernoly;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Marks the phases from the progress box: each new text starts a phase, and a bar that reaches
// its maximum ends the reading part of the HTML index's single phase.
struct PhaseLog {
    Clock::time_point start = Clock::now();
    std::vector<std::pair<std::string, Clock::time_point>> marks;
    void Mark(const std::string& what) { marks.push_back({what + " [" + ResidentMb() + " MB]", Clock::now()}); }
    // The resident size now, from /proc.
    static std::string ResidentMb() {
        FILE* f = std::fopen("/proc/self/status", "r");
        char line[256];
        long kb = 0;
        while (f && std::fgets(line, sizeof line, f))
            if (std::strncmp(line, "VmRSS:", 6) == 0) kb = std::atol(line + 6);
        if (f) std::fclose(f);
        char out[32];
        std::snprintf(out, sizeof out, "%.0f", kb / 1024.0);
        return out;
    }
};
PhaseLog* g_log = nullptr;

class TimingView : public IPleaseWaitView {
public:
    bool Create(bool, bool) override { return true; }
    void ShowText(const std::string& text) override {
        if (g_log) g_log->Mark(text);
    }
    void ShowPosition(int position, int maximum) override {
        if (g_log && maximum > 0 && position == maximum && !m_full) {
            m_full = true;
            g_log->Mark("(rows read)");
        }
        if (position < maximum) m_full = false;
    }
    bool CancelPressed() override { return false; }
    void Destroy() override {
        if (g_log) g_log->Mark("(done)");
    }

private:
    bool m_full = false;
};

struct Kind {
    const char* name;
    std::function<std::unique_ptr<CAppletFiles>(CQDB*)> make;
};

const Kind kKinds[] = {
    {"HTML index", [](CQDB* db) { return std::make_unique<CHTMIndexGenerator>(db); }},
    {"Java index", [](CQDB* db) { return std::make_unique<CIndexGenerator>(db); }},
    {"CGI index", [](CQDB* db) { return std::make_unique<CCgiIndexGenerator>(db); }},
    {"Statistics", [](CQDB* db) { return std::make_unique<CDbPageGenerator>(db); }},
};

// One generation in this (child) process; prints its phases to out.
int RunOne(const Kind& kind, const std::string& document, const std::string& connect, FILE* out) {
    std::unique_ptr<CQDB> opened;
    if (connect.empty()) {
        opened = std::make_unique<CQDB>();
        if (!opened->Open(document, false)) opened.reset();
    } else {
        auto odbc = std::make_unique<CQODBC>();
        if (odbc->OpenDSN(connect, false)) opened = std::move(odbc);
    }
    if (!opened) {
        std::fprintf(out, "cannot open %s\n", connect.empty() ? document.c_str() : "the data source");
        return 1;
    }
    CQDB& db = *opened;
    SetPleaseWaitViewFactory([](void*) { return std::make_unique<TimingView>(); });
    PhaseLog log;
    g_log = &log;
    auto gen = kind.make(&db);
    gen->SetSiteName("bench");
    std::string result;
    auto t0 = Clock::now();
    gen->Generate(result, "", true);
    auto t1 = Clock::now();
    g_log = nullptr;
    std::fprintf(out, "%.3f", Seconds(t0, t1));
    auto previous = t0;
    for (const auto& [what, when] : log.marks) {
        std::fprintf(out, "\t%s %.3f", what.c_str(), Seconds(previous, when));
        previous = when;
    }
    std::fprintf(out, "\t%s\n", gen->GetLastStatus() == EGenerateStatus::ok ? "ok" : gen->GetLastReason().c_str());
    db.Close();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path bin = fs::path(argv[0]).parent_path().parent_path() / "bin";
    std::string connect;
    if (argc > 2 && std::strcmp(argv[1], "--odbc") == 0) {
        connect = argv[2];
        argv += 1;
        argc -= 1;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DOCUMENT|--odbc CONNECT [RUNS]\n", argv[0]);
        return 2;
    }
    int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    std::string scratch = fs::temp_directory_path() / ("keyword-bench-" + std::to_string(getpid()));
    fs::create_directories(scratch + "/Data");
    fs::copy(bin / "Helpers", scratch + "/Helpers", fs::copy_options::recursive);
    fs::copy(bin / "Templates", scratch + "/Templates", fs::copy_options::recursive);
    fs::copy(bin / "database.ini", scratch + "/database.ini");
    std::string document = scratch + "/site.qdb";
    if (connect.empty()) fs::copy_file(argv[1], document);
    RunState().programFolder = scratch;

    std::printf("%-12s %4s %9s %11s  phases (seconds)\n", "generator", "run", "time (s)", "peak RSS");
    const char* only = std::getenv("KEYWORD_BENCH_ONLY");
    for (const Kind& kind : kKinds) {
        if (only && std::strcmp(only, kind.name) != 0) continue;
        for (int run = 1; run <= runs; ++run) {
            int pipeFd[2];
            if (pipe(pipeFd) != 0) return 1;
            std::fflush(stdout);
            pid_t pid = fork();
            if (pid == 0) {
                close(pipeFd[0]);
                FILE* out = fdopen(pipeFd[1], "w");
                int rc = RunOne(kind, document, connect, out);
                std::fclose(out);
                _exit(rc);
            }
            close(pipeFd[1]);
            std::string text;
            char buf[4096];
            ssize_t n;
            while ((n = read(pipeFd[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
            close(pipeFd[0]);
            int status = 0;
            struct rusage usage {};
            wait4(pid, &status, 0, &usage);
            while (!text.empty() && text.back() == '\n') text.pop_back();
            size_t tab = text.find('\t');
            std::string total = text.substr(0, tab), phases = tab == std::string::npos ? "" : text.substr(tab + 1);
            std::printf("%-12s %4d %9s %8.1f MB  %s\n", kind.name, run, total.c_str(), usage.ru_maxrss / 1024.0,
                        phases.c_str());
        }
    }
    if (const char* keep = std::getenv("KEYWORD_BENCH_KEEP")) {
        fs::create_directories(keep);
        fs::copy(scratch + "/Data", keep, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
    fs::remove_all(scratch);
    return 0;
}
