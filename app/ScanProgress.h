// What a running scan reports to whoever watches it, as numbers: the crawl's counts, the phase
// and the status line. The scan progress dialog (CBusyDlg) turns the crawl's posted messages
// into these and passes them on; scan_site's terminal and the scheduled run's log are sinks
// too. Every call comes on the thread of the document's message loop.
#pragma once

#include <cstdint>
#include <string>

namespace pernoly {

enum class EScanPhase {
    scanning,   // the crawl runs
    stopping,   // Stop was pressed; the crawl winds down
    finishing,  // the crawl has ended: post-processing, the site map and the outputs
};

struct CScanProgress {
    EScanPhase phase = EScanPhase::scanning;
    uint32_t found = 0, checked = 0, bad = 0, keyPhrases = 0;
    std::string status;  // the status line's text, empty while there is none
};

// The scan controller's figures once its crawl has ended.
struct CScanFigures {
    int found = 0, checked = 0, bad = 0, warned = 0, untitled = 0, tooLong = 0, failures = 0;
    int64_t seconds = 0;
    bool aborted = false;
};

class IScanProgress {
public:
    virtual ~IScanProgress() = default;
    // The scan is about to start (where its own time begins).
    virtual void OnScanStarted() {}
    // A count, the phase or the status line changed.
    virtual void OnScanProgress(const CScanProgress& progress) = 0;
    // Once, when the crawl has ended, before the post-scan work.
    virtual void OnScanEnded(const CScanFigures& figures) { (void)figures; }
};

}  // namespace pernoly
