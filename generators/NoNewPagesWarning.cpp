/*
 * Keeps the installed warning handler behind a mutex and turns its answer into the new value of
 * the switch.
 */
#include "generators/NoNewPagesWarning.h"

#include <mutex>

namespace pernoly {

namespace {
std::mutex g_lock;
WhatsnewWarningHandler g_handler;

WhatsnewWarningHandler CurrentHandler() {
    std::lock_guard<std::mutex> lock(g_lock);
    return g_handler;
}
}  // namespace

void SetWhatsnewWarningHandler(WhatsnewWarningHandler handler) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_handler = std::move(handler);
}

int32_t ApplyNoNewPagesWarning(int32_t switchOn, size_t listed, bool interactive) {
    if (listed != 0 || switchOn == 0 || !interactive) return switchOn;
    // The handler runs on a copy, outside the lock, so another can be installed while its window
    // is open.
    const WhatsnewWarningHandler handler = CurrentHandler();
    if (!handler) return switchOn;
    const WhatsnewWarningAnswer answer = handler();
    return answer.ok ? (answer.dontShowAgain ? 0 : 1) : switchOn;
}

}  // namespace pernoly
