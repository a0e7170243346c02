// Repainting while the GUI thread works synchronously: GTK draws only while events are
// processed, so the progress windows yield to the event loop from inside the owner's work.
// A yield processes only the categories asked for, is never re-entered, and is rate-limited,
// since owners step once per row.
#pragma once

#include <wx/event.h>

#include <chrono>

class wxWindow;

namespace pernoly {

class CGuardedYield {
public:
    explicit CGuardedYield(int intervalMs = 50) : m_interval(intervalMs) {}
    // Yields when forced or when the interval has passed since the last yield. With a window to
    // spare, every other window is disabled meanwhile, so user input reaches that window only.
    void Run(bool force, long categories = wxEVT_CATEGORY_UI, wxWindow* spare = nullptr);

private:
    std::chrono::milliseconds m_interval;
    std::chrono::steady_clock::time_point m_last{};
};

}  // namespace pernoly
