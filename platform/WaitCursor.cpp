#include "platform/WaitCursor.h"

namespace pernoly {

namespace {
// GUI thread only, like the windows the cursor belongs to.
WaitCursorHook g_hook;
int g_depth = 0;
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
