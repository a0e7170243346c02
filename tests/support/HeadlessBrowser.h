// The one way a test loads a generated page as a visitor sees it: the folder is served on
// 127.0.0.1, or opened from disk by its file: URL, and Chromium runs the page with a
// virtual-time budget, once for the DOM it built and once for a screenshot.
#pragma once

#include <string>

#include "tests/support/TestSupport.h"

namespace pernoly::test {

struct BrowserPage {
    bool ok = false;
    std::string dom;         // the serialised DOM after the page's scripts ran
    std::string screenshot;  // a PNG under the build folder's screenshots/
    std::string error;
};

class HeadlessBrowser {
public:
    // Serves folder; Ready() tells whether the server and Chromium are there.
    explicit HeadlessBrowser(const std::string& folder);
    bool Ready() const { return m_ready; }
    const std::string& Error() const { return m_error; }
    int Port() const { return m_server.Port(); }
    // The page at path (relative to the folder, query allowed); the screenshot is saved as
    // screenshots/<name>.png under the build folder.
    BrowserPage Load(const std::string& path, const std::string& name, int width = 1024, int height = 768);
    // The same page opened from disk, as a person opens a printed output path (a file: URL;
    // Chromium keeps its default refusal of file: requests from file: pages).
    BrowserPage LoadFromDisk(const std::string& path, const std::string& name, int width = 1024, int height = 768);

    // Chromium's path: PERNOLY_CHROMIUM, else "chromium" on PATH; empty when none.
    static std::string ChromiumPath();

private:
    BrowserPage LoadUrl(const std::string& url, const std::string& name, int width, int height);

    std::string m_folder;
    TempDir m_work;
    TestServer m_server;
    bool m_ready = false;
    std::string m_error;
};

}  // namespace pernoly::test
