/*
 * Keeps at most one splash window, tracked by g_splash. ShowSplash does nothing unless
 * EnableSplash(true) came first. The window ends by its own timeout, which its destructor reports,
 * or through PreTranslateAppMessage, which drops the pointer itself.
 */
#include "desktop/Splash.h"

#include <wx/splash.h>

#include <string>

#include "desktop/DialogResources.h"

namespace pernoly {

namespace {

bool g_enabled = false;
wxSplashScreen* g_splash = nullptr;

// Clears the pointer when the window goes, by its timer or by a key.
class CSplashWindow : public wxSplashScreen {
public:
    CSplashWindow(const wxBitmap& bitmap, int milliseconds, wxWindow* parent)
        : wxSplashScreen(bitmap, wxSPLASH_CENTRE_ON_SCREEN | wxSPLASH_TIMEOUT, milliseconds, parent, wxID_ANY,
                         wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxSTAY_ON_TOP | wxFRAME_NO_TASKBAR) {}
    ~CSplashWindow() override {
        // The test matters when PreTranslateAppMessage has already cleared the pointer: a newer
        // splash may be recorded by then and must stay.
        if (g_splash == this) g_splash = nullptr;
        if (wxWindow* owner = GetParent()) owner->Refresh();
    }
};

}  // namespace

void CSplash256ColorWnd::EnableSplash(bool enable) { g_enabled = enable; }
bool CSplash256ColorWnd::IsEnabled() { return g_enabled; }
wxSplashScreen* CSplash256ColorWnd::Current() { return g_splash; }

std::string CSplash256ColorWnd::BitmapPath(int bitmapId) {
    return DialogResourceFolder() + "/splash" + std::to_string(bitmapId) + ".png";
}

void CSplash256ColorWnd::ShowSplash(int bitmapId, int milliseconds, wxWindow* parent) {
    if (!g_enabled || g_splash) return;
    const std::string path = BitmapPath(bitmapId);
    // Tested first because LoadFile would log an error for a missing file.
    if (!wxFileExists(wxString::FromUTF8(path.c_str()))) return;
    wxBitmap bitmap;
    if (!bitmap.LoadFile(wxString::FromUTF8(path.c_str()), wxBITMAP_TYPE_PNG) || !bitmap.IsOk()) return;
    g_splash = new CSplashWindow(bitmap, milliseconds, parent);
    // Paints at once, without waiting for the event loop.
    g_splash->Update();
}

bool CSplash256ColorWnd::PreTranslateAppMessage(wxEvent& event) {
    if (!g_splash) return false;
    const wxEventType type = event.GetEventType();
    const bool key = type == wxEVT_KEY_DOWN || type == wxEVT_CHAR_HOOK;
    const bool button = type == wxEVT_LEFT_DOWN || type == wxEVT_RIGHT_DOWN || type == wxEVT_MIDDLE_DOWN ||
                        type == wxEVT_AUX1_DOWN || type == wxEVT_AUX2_DOWN;
    if (!key && !button) return false;
    wxSplashScreen* splash = g_splash;
    // Destroy deletes a top-level window later, so the pointer is cleared first and the next key
    // already passes through.
    g_splash = nullptr;
    splash->Destroy();
    return true;
}

}  // namespace pernoly
