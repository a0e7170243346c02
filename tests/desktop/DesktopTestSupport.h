// Support of the window tests: screenshots for a person to look at, and running the event loop
// until something has happened.
#pragma once

#include <functional>
#include <string>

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

// Runs the event loop until done holds; false when the hang guard (milliseconds) ran out.
bool RunLoopUntil(const std::function<bool()>& done, int timeoutMs = 10000);
// Runs the event loop for the time.
void RunLoopFor(int milliseconds);

}  // namespace pernoly::test
