// The shared functions of the desktop program that need a window toolkit: its message boxes,
// the HTML file picker, text measuring, the browser-control test and the help entry point.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class wxDC;
class wxDialog;
class wxFileDialog;
class wxFont;
class wxWindow;

namespace pernoly {

// Makes the calling thread the GUI thread and shows every box of the program there as a
// wxWidgets dialog; boxes asked for on other threads are handed to it (platform/MessageBox.h).
void InstallDesktopMessageBoxes();
// Back to logged boxes (at exit, before the application object goes).
void RemoveDesktopMessageBoxes();
// One box on the GUI thread: no owner, the caption (the program's short name when empty),
// the flags' buttons, icon and default button; answers IDOK ... IDNO.
int ShowDesktopMessageBox(const std::string& text, const std::string& caption, unsigned flags);

// The filters of the HTML file picker; GTK filters are case-sensitive, so every pattern is
// there in capitals too.
extern const char* const kHtmlFileWildcard;
inline constexpr const char* kHtmlFileTitle = "Select HTML File Name";
// The name with ".htm" added when its last segment has no extension.
std::string WithDefaultHtmlExtension(const std::string& path);
// The picker titled kHtmlFileTitle with the filters, the initial path as its initial file.
std::unique_ptr<wxFileDialog> CreateHtmlFileDialog(wxWindow* parent, const std::string& initialPath);
// The picker with the initial path as its initial file; OK puts the chosen path in path and
// answers true, Cancel answers false.
bool BrowseHtmlFile(std::string& path, const std::string& initialPath, wxWindow* parent = nullptr);

// The extent of the text in the font, and the font's character height; the DC's font is set
// back afterwards.
void GetTextSize(wxDC& dc, const wxFont& font, const std::string& text, int& width, int& height);

// Escape and the close box end the modal dialog as Cancel, never through its OK (which a
// dialog without a Cancel button would otherwise press).
void EndModalAsCancelOnEscape(wxDialog& dialog);

// True when the default web view back end (WebKitGTK) can be used.
bool IsBrowserControlAvailable();

// Shows the help topic of the context id (0: the contents). Does nothing until the help viewer
// installs its handler.
using HelpContextHandler = std::function<void(uint32_t contextId)>;
void SetHelpContextHandler(HelpContextHandler handler);
void ShowHelpContext(uint32_t contextId);

}  // namespace pernoly
