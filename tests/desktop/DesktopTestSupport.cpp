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

#include <chrono>
#include <filesystem>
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
        wxTheApp->Yield(true);
        wxTheApp->ProcessPendingEvents();
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        wxMilliSleep(5);
    }
}

void RunLoopFor(int milliseconds) {
    RunLoopUntil([] { return false; }, milliseconds);
}

namespace {
constexpr const char* kToolkitDomains[] = {"Gtk", "Gdk", "GLib", "GLib-GObject", "GLib-GIO", "Pango", "GdkPixbuf"};
}

CToolkitWarnings::CToolkitWarnings() {
    const auto levels = static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL | G_LOG_FLAG_FATAL |
                                                    G_LOG_FLAG_RECURSION);
    for (const char* domain : kToolkitDomains)
        m_handlers.emplace_back(domain, g_log_set_handler(domain, levels, [](const char* d, GLogLevelFlags level, const char* m,
                                                                             gpointer self) {
            OnMessage(d, level, m, self);
        }, this));
}

CToolkitWarnings::~CToolkitWarnings() {
    for (const auto& [domain, id] : m_handlers) g_log_remove_handler(domain.c_str(), id);
}

void CToolkitWarnings::OnMessage(const char* domain, int level, const char* message, void* self) {
    g_log_default_handler(domain, static_cast<GLogLevelFlags>(level), message, nullptr);
    const std::string text = std::string(domain ? domain : "") + ": " + (message ? message : "");
    if (text.find("accessibility bus") != std::string::npos) return;
    auto* warnings = static_cast<CToolkitWarnings*>(self);
    std::lock_guard<std::mutex> lock(warnings->m_mutex);
    warnings->m_messages.push_back(text);
}

std::vector<std::string> CToolkitWarnings::Messages() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_messages;
}

CWindowManager::CWindowManager() {
    char program[] = "openbox";
    char noSession[] = "--sm-disable";
    char* argv[] = {program, noSession, nullptr};
    pid_t pid = -1;
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) return;
    m_pid = pid;
    GdkScreen* screen = gdk_screen_get_default();
    m_started = screen && GDK_IS_X11_SCREEN(screen) && RunLoopUntil([screen] {
        const char* name = gdk_x11_screen_get_window_manager_name(GDK_X11_SCREEN(screen));
        return name && std::string(name) != "unknown";
    }, 20000);
}

CWindowManager::~CWindowManager() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    int status = 0;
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
