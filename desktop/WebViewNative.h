// The one native call of the browser view: WebKitGTK's file-access setting.
#pragma once

class wxWebView;

namespace pernoly {

// Lets pages loaded from file URLs read other file URLs (the applet viewers' data files).
// Universal access stays off. False when the back end is not WebKitGTK.
bool AllowFileAccessFromFileUrls(wxWebView* view, bool allow);
bool FileAccessFromFileUrlsAllowed(wxWebView* view);

}  // namespace pernoly
