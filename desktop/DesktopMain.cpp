#include "desktop/DesktopMain.h"

#include <wx/app.h>

#include <cstdio>
#include <cstdlib>

#include "desktop/TavrellAppWx.h"

namespace pernoly {

namespace {

int g_argc = 0;
char** g_argv = nullptr;

class CPernolyApp : public wxApp {
public:
    bool OnInit() override {
        // wx's own command-line parsing would refuse the program's flags.
        m_app = new CTavrellAppWx;
        if (m_app->InitInstance(g_argc, g_argv)) return true;
        delete m_app;
        m_app = nullptr;
        return false;
    }
    int OnExit() override {
        int result = 0;
        if (m_app) {
            result = m_app->ExitInstance();
            delete m_app;
            m_app = nullptr;
        }
        wxApp::OnExit();
        return result;
    }

private:
    CTavrellAppWx* m_app = nullptr;
};

}  // namespace

int RunDesktop(int argc, char** argv) {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!x11 || !*x11) && (!wayland || !*wayland)) {
        std::fprintf(stderr,
                     "pernoly: no display to open the desktop program on (neither DISPLAY nor WAYLAND_DISPLAY "
                     "is set).\nscan_site scans a site without windows; \"pernoly -scheduled\" runs the schedule.\n");
        return 1;
    }
    // The web view draws straight into its window: without it, WebKit's accelerated compositing
    // leaves the grey of a closed menu or dialog over the page until something repaints it.
    setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
    g_argc = argc;
    g_argv = argv;
    wxApp::SetInstance(new CPernolyApp);
    return wxEntry(argc, argv);
}

}  // namespace pernoly
