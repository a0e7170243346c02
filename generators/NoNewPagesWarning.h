// The "no new pages" warning of the What's New page and the channel file. The window lives in
// the desktop program, which installs it here; without a handler (scheduled runs, the service,
// tests that install none) the warning is never shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace pernoly {

struct WhatsnewWarningAnswer {
    bool ok = false;             // closed with OK
    bool dontShowAgain = false;  // the box "Don't display this message again"
};

using WhatsnewWarningHandler = std::function<WhatsnewWarningAnswer()>;

// Installs the window implementation; an empty handler removes it.
void SetWhatsnewWarningHandler(WhatsnewWarningHandler handler);

// The warning switch after a generation that listed `listed` entries: the warning is shown only
// when nothing was listed, the switch is on and the generation is interactive. OK sets the
// switch to the opposite of the check box; any other close leaves it.
int32_t ApplyNoNewPagesWarning(int32_t switchOn, size_t listed, bool interactive);

}  // namespace pernoly
