// The few native calls of the desktop: WebKitGTK's file-access setting, the tool bar's item
// widths, a modal dialog's hold on the input, the web view's accelerator keys, the tool tips and a
// top-level window's first layout.
#pragma once

class wxToolBar;
class wxWindow;
class wxWebView;

namespace pernoly {

// Lets pages loaded from file URLs read other file URLs (the applet viewers' data files).
// Universal access stays off. False when the back end is not WebKitGTK.
bool AllowFileAccessFromFileUrls(wxWebView* view, bool allow);
bool FileAccessFromFileUrlsAllowed(wxWebView* view);

// GTK gives every labelled tool the width of the widest; each tool takes its own width instead.
void FitToolWidths(wxToolBar* bar);
// The tool item holding the control takes the bar's free width, so the control widens and
// narrows with the window instead of keeping a width of its own that other tools lie over.
void ExpandToolControl(wxToolBar* bar, wxWindow* control);
// The bar's natural width with its tools' labels shown or not, and the switch between the two
// (the icons always stay).
int ToolBarWidth(wxToolBar* bar, bool labels);
void ShowToolLabels(wxToolBar* bar, bool labels);
// The width the notebook needs to show all its tabs side by side, without its scroll arrows.
int NotebookTabsWidth(wxWindow* notebook);
// A modal dialog takes every click and key of the program's other windows, also of a tool
// window it opens itself; this lets go of them. The program's windows that the dialog's modal
// loop disabled stay disabled.
void ShareModalInput(wxWindow* dialog);

// The keys of the accelerator tables of the web view's window and its parents reach their commands
// while the page has the keyboard, as they do from every other window; WebKit would otherwise keep
// F5 for itself and let Ctrl+Tab move the focus out of the document window.
void RouteWebViewAccelerators(wxWebView* view);

// Hides the tool tip on screen and keeps the window's tool tips away for the guard's life.
class CToolTipsAway {
public:
    explicit CToolTipsAway(wxWindow* window);
    ~CToolTipsAway();
    CToolTipsAway(const CToolTipsAway&) = delete;
    CToolTipsAway& operator=(const CToolTipsAway&) = delete;

private:
    void* m_widgets = nullptr;
};

// Makes the window manager take a shown top-level window as the owner of one that has no wx
// parent (transient for it), so that it is stacked above that window only. A dialog owned by
// nobody is taken as owned by every window of the program and is stacked over all of them, the
// modal boxes opened after it included.
void SetTransientOwner(wxWindow* window, wxWindow* owner);

// Lays a top-level window out once at its own size before its first show. Under a window manager
// wx realises a new window while its allocation is still GTK's placeholder of a pixel or two, and
// the first layout then asks the tool bar and the notebook to be smaller than their own borders.
void AllocateBeforeFirstShow(wxWindow* window);

}  // namespace pernoly
