// The busy cursor of long operations on the GUI thread. The desktop program installs a hook that
// shows the platform's busy cursor; without one (scheduled runs, tests) nothing happens.
#pragma once

#include <functional>

namespace pernoly {

// Called with true when the first wait cursor of a nest begins and false when the last ends.
using WaitCursorHook = std::function<void(bool busy)>;
void SetWaitCursorHook(WaitCursorHook hook);

// Shows the busy cursor for its scope; nested scopes show it once.
class CWaitCursor {
public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
};

}  // namespace pernoly
