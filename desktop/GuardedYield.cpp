#include "desktop/GuardedYield.h"

#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/utils.h>

#include <memory>

namespace pernoly {

namespace {
// One yield at a time across every window that yields.
bool g_yielding = false;
}  // namespace

void CGuardedYield::Run(bool force, long categories, wxWindow* spare) {
    auto now = std::chrono::steady_clock::now();
    if (!force && now - m_last < m_interval) return;
    if (g_yielding) return;
    m_last = now;
    g_yielding = true;
    {
        std::unique_ptr<wxWindowDisabler> disabler;
        if (spare) disabler = std::make_unique<wxWindowDisabler>(spare);
        if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) {
            loop->YieldFor(categories);
        } else if (wxTheApp && wxTheApp->GetTraits()) {
            // Outside a running loop (start-up, tests) a temporary loop does the yield.
            std::unique_ptr<wxEventLoopBase> temporary(wxTheApp->GetTraits()->CreateEventLoop());
            if (temporary) temporary->YieldFor(categories);
        }
    }
    g_yielding = false;
}

}  // namespace pernoly
