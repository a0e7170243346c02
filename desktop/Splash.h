// CSplash256ColorWnd: the splash picture (bitmap 211, Resources/splash211.png) shown centred for
// 2.5 seconds while the main frame is created. The first key or mouse button anywhere closes it
// and goes no further (the application's event filter asks PreTranslateAppMessage first).
#pragma once

#include <wx/event.h>

class wxSplashScreen;
class wxWindow;

namespace pernoly {

class CSplash256ColorWnd {
public:
    static void EnableSplash(bool enable);
    static bool IsEnabled();
    // Shows the splash when enabled and none is shown; a missing bitmap shows none.
    static void ShowSplash(int bitmapId, int milliseconds, wxWindow* parent);
    // While the splash exists: a key-down or button-down event closes it and is taken (true).
    static bool PreTranslateAppMessage(wxEvent& event);
    // The splash window, or null.
    static wxSplashScreen* Current();
    // Where the bitmap file of an id is looked for.
    static std::string BitmapPath(int bitmapId);
};

}  // namespace pernoly
