#include "platform/WaitCursor.h"

#include <atomic>

namespace pernoly {

namespace {
// The hook is the GUI thread's, like the windows the cursor belongs to. Work without a window
// may run on several threads at once, so the nest is counted atomically.
WaitCursorHook g_hook;
std::atomic<int> g_depth{0};
}  // namespace

void SetWaitCursorHook(WaitCursorHook hook) {
    g_hook = std::move(hook);
}

CWaitCursor::CWaitCursor() {
    if (g_depth++ == 0 && g_hook) g_hook(true);
}

CWaitCursor::~CWaitCursor() {
    if (--g_depth == 0 && g_hook) g_hook(false);
}

}  // namespace pernoly
