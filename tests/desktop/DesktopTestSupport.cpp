/*
 * Pumps the GUI event loop, captures what the toolkit prints, runs openbox and saves PNG
 * screenshots for the window tests. The waits here go through RunLoopUntil, so wxTheApp must exist
 * before a screenshot is taken or a window manager started. Both guard classes act in the
 * constructor and undo it in the destructor; a member left at -1 tells the destructor that there
 * is nothing to undo.
 */
#include "tests/desktop/DesktopTestSupport.h"

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/image.h>
#include <wx/utils.h>
#include <wx/window.h>

#include <gdk/gdkx.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

extern char** environ;

namespace pernoly::test {

std::string ScreenshotDir() {
    std::filesystem::create_directories(PERNOLY_SCREENSHOT_DIR);
    return PERNOLY_SCREENSHOT_DIR;
}

bool RunLoopUntil(const std::function<bool()>& done, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // With true, a Yield inside another Yield returns quietly instead of asserting, so timer
        // and dialog handlers may wait here too.
        wxTheApp->Yield(true);
        wxTheApp->ProcessPendingEvents();
        // Asked before the deadline is checked: even a timeout of 0 gives one turn of the loop and
        // one look at done.
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        wxMilliSleep(5);
    }
}

void RunLoopFor(int milliseconds) {
    RunLoopUntil([] { return false; }, milliseconds);
}

CToolkitWarnings::CToolkitWarnings() {
    char path[] = "/tmp/pernoly-stderr-XXXXXX";
    const int file = mkstemp(path);
    if (file < 0) return;
    m_path = path;
    // Text buffered so far belongs to the real stderr and must leave before descriptor 2 is
    // switched.
    std::fflush(stderr);
    m_savedStderr = dup(2);
    dup2(file, 2);
    close(file);
}

CToolkitWarnings::~CToolkitWarnings() {
    if (m_savedStderr < 0) return;
    std::fflush(stderr);
    dup2(m_savedStderr, 2);
    close(m_savedStderr);
    std::ifstream in(m_path);
    std::string line;
    while (std::getline(in, line)) std::fprintf(stderr, "%s\n", line.c_str());
    std::remove(m_path.c_str());
}

std::vector<std::string> CToolkitWarnings::Messages() const {
    static const std::regex kToolkit(R"((Gtk|Gdk|GLib|GLib-GObject|GLib-GIO|Pango|GdkPixbuf)-(WARNING|CRITICAL) \*\*)");
    std::fflush(stderr);
    std::vector<std::string> messages;
    // Reads from the start of the file, so a later call returns the earlier messages again.
    std::ifstream in(m_path);
    std::string line;
    while (std::getline(in, line))
        if (std::regex_search(line, kToolkit) && line.find("accessibility bus") == std::string::npos) messages.push_back(line);
    return messages;
}

CWindowManager::CWindowManager() {
    char program[] = "openbox";
    char noSession[] = "--sm-disable";
    char* argv[] = {program, noSession, nullptr};
    pid_t pid = -1;
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) return;
    // Kept before the wait below, so that openbox is ended even when it never takes the display.
    m_pid = pid;
    GdkScreen* screen = gdk_screen_get_default();
    m_started = screen && GDK_IS_X11_SCREEN(screen) && RunLoopUntil([screen] {
        // GDK answers "unknown" while no window manager has announced itself on the screen.
        const char* name = gdk_x11_screen_get_window_manager_name(GDK_X11_SCREEN(screen));
        return name && std::string(name) != "unknown";
    }, 20000);
}

CWindowManager::~CWindowManager() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    int status = 0;
    // Waits until openbox has exited, which also leaves no zombie process.
    waitpid(m_pid, &status, 0);
}

namespace {

std::string SaveBitmap(const wxBitmap& bitmap, const std::string& name) {
    const std::string path = ScreenshotDir() + "/" + name + ".png";
    bitmap.ConvertToImage().SaveFile(wxString::FromUTF8(path.c_str()), wxBITMAP_TYPE_PNG);
    return path;
}

}  // namespace

std::string SaveScreenshot(wxWindow* window, const std::string& name) {
    window->Update();
    RunLoopFor(300);
    const wxSize size = window->GetSize();
    wxBitmap bitmap(size.x, size.y, 24);
    {
        wxWindowDC source(window);
        // The inner block ends the memory DC, which releases the bitmap before it is converted to
        // an image.
        wxMemoryDC target(bitmap);
        target.Blit(0, 0, size.x, size.y, &source, 0, 0);
    }
    return SaveBitmap(bitmap, name);
}

std::string SaveScreenshot(const wxRect& rect, const std::string& name) {
    RunLoopFor(300);
    wxBitmap bitmap(rect.width, rect.height, 24);
    {
        wxScreenDC source;
        wxMemoryDC target(bitmap);
        target.Blit(0, 0, rect.width, rect.height, &source, rect.x, rect.y);
    }
    return SaveBitmap(bitmap, name);
}

}  // namespace pernoly::test
