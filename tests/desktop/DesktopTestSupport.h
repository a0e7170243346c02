// Support of the window tests: screenshots for a person to look at, and running the event loop
// until something has happened.
#pragma once

#include <functional>
#include <string>
#include <vector>

class wxRect;
class wxWindow;

namespace pernoly::test {

// The folder of the screenshots, under the build folder.
std::string ScreenshotDir();
// Saves the window as it is on screen to <screenshots>/<name>.png and answers the path; the
// event loop runs briefly first so that the window is drawn.
std::string SaveScreenshot(wxWindow* window, const std::string& name);
// The same for a rectangle of the screen (a native dialog that is no wx window to blit from).
std::string SaveScreenshot(const wxRect& screenRect, const std::string& name);

// A window manager (openbox) on the test's display for the guard's life: frames get their
// decorations and the placement a person's desktop gives them. Started() is false when the
// program is missing or did not take the display.
class CWindowManager {
public:
    CWindowManager();
    ~CWindowManager();
    CWindowManager(const CWindowManager&) = delete;
    CWindowManager& operator=(const CWindowManager&) = delete;
    bool Started() const { return m_started; }

private:
    int m_pid = -1;
    bool m_started = false;
};

// The toolkit's warnings and assertions (GTK, GDK, GLib, GObject, GIO, Pango) that reach standard
// error while the guard lives: standard error goes to a file meanwhile and is written out again
// at the guard's end. A layout fault shows only there, as a warning such as "Negative content
// width". The accessibility bus's warning (no bus runs) is not counted.
class CToolkitWarnings {
public:
    CToolkitWarnings();
    ~CToolkitWarnings();
    CToolkitWarnings(const CToolkitWarnings&) = delete;
    CToolkitWarnings& operator=(const CToolkitWarnings&) = delete;
    std::vector<std::string> Messages() const;

private:
    std::string m_path;
    int m_savedStderr = -1;
};

// Runs the event loop until done holds; false when the hang guard (milliseconds) ran out.
bool RunLoopUntil(const std::function<bool()>& done, int timeoutMs = 10000);
// Runs the event loop for the time.
void RunLoopFor(int milliseconds);

}  // namespace pernoly::test
