/*
 * Reaches through wxWebView to the WebKitGTK settings object behind it, to set or read whether
 * file pages may read other files.
 */
#include "desktop/WebViewNative.h"

#include <webkit2/webkit2.h>
#include <wx/webview.h>

namespace pernoly {

namespace {
WebKitSettings* SettingsOf(wxWebView* view) {
    if (!view) return nullptr;
    auto* web = static_cast<WebKitWebView*>(view->GetNativeBackend());
    // The type is checked before use because the native pointer is untyped; null here makes both
    // public functions return false.
    return web && WEBKIT_IS_WEB_VIEW(web) ? webkit_web_view_get_settings(web) : nullptr;
}
}  // namespace

bool AllowFileAccessFromFileUrls(wxWebView* view, bool allow) {
    WebKitSettings* settings = SettingsOf(view);
    if (!settings) return false;
    webkit_settings_set_allow_file_access_from_file_urls(settings, allow ? TRUE : FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
    return true;
}

bool FileAccessFromFileUrlsAllowed(wxWebView* view) {
    WebKitSettings* settings = SettingsOf(view);
    return settings && webkit_settings_get_allow_file_access_from_file_urls(settings);
}

}  // namespace pernoly
