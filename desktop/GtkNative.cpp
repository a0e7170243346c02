/*
 * Works on the GTK widgets and the WebKitGTK view beneath wx windows, for what wx itself does not
 * offer. The functions take the native handle and check its GTK type before using calls specific
 * to that type; several do nothing, or answer 0 or false, when it does not fit. Searches through a
 * widget tree use a GList as a worklist, because the handle may be a container around the widget
 * wanted. The width functions change a property, measure, and put it back. As with GTK in general,
 * calls belong on the GUI thread.
 */
#include "desktop/GtkNative.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <wx/accel.h>
#include <wx/toolbar.h>
#include <wx/webview.h>

#include <algorithm>
#include <vector>

namespace pernoly {

namespace {
// The back end comes as an untyped pointer, so its type is checked at run time; null tells the
// callers that there are no WebKit settings to change.
WebKitSettings* SettingsOf(wxWebView* view) {
    if (!view) return nullptr;
    auto* web = static_cast<WebKitWebView*>(view->GetNativeBackend());
    return web && WEBKIT_IS_WEB_VIEW(web) ? webkit_web_view_get_settings(web) : nullptr;
}
}  // namespace

bool AllowFileAccessFromFileUrls(wxWebView* view, bool allow) {
    WebKitSettings* settings = SettingsOf(view);
    if (!settings) return false;
    webkit_settings_set_allow_file_access_from_file_urls(settings, allow ? TRUE : FALSE);
    // Set on each call, whatever allow is, so file pages may at most read other files and not
    // content of web origins.
    webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
    return true;
}

bool FileAccessFromFileUrlsAllowed(wxWebView* view) {
    WebKitSettings* settings = SettingsOf(view);
    return settings && webkit_settings_get_allow_file_access_from_file_urls(settings);
}

void FitToolWidths(wxToolBar* bar) {
    if (!bar) return;
    // Labelled GTK tool buttons pad generously; the bar must leave room for the address box.
    static GtkCssProvider* css = [] {
        // Built on the first call and shared by all bars afterwards; the static pointer keeps its
        // reference for the life of the program.
        GtkCssProvider* provider = gtk_css_provider_new();
        gtk_css_provider_load_from_data(provider, "toolbar { padding: 0 2px; } toolbar button { padding: 1px 3px; min-width: 0; }", -1,
                                        nullptr);
        return provider;
    }();
    gtk_style_context_add_provider(gtk_widget_get_style_context(static_cast<GtkWidget*>(bar->GetHandle())),
                                   GTK_STYLE_PROVIDER(css), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    GtkWidget* widget = static_cast<GtkWidget*>(bar->GetHandle());
    // The bar's widget may hold the GtkToolbar inside a box.
    GList* stack = g_list_prepend(nullptr, widget);
    while (stack) {
        GtkWidget* current = static_cast<GtkWidget*>(stack->data);
        stack = g_list_delete_link(stack, stack);
        if (GTK_IS_TOOL_ITEM(current)) gtk_tool_item_set_homogeneous(GTK_TOOL_ITEM(current), FALSE);
        // A provider added to one style context does not reach the widget's children, so each
        // widget in the tree gets it.
        gtk_style_context_add_provider(gtk_widget_get_style_context(current), GTK_STYLE_PROVIDER(css),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        if (GTK_IS_CONTAINER(current)) {
            GList* children = gtk_container_get_children(GTK_CONTAINER(current));
            for (GList* c = children; c; c = c->next) stack = g_list_prepend(stack, c->data);
            // Frees the list cells only; the widgets still belong to their container.
            g_list_free(children);
        }
    }
}

namespace {
// Children are appended at the end, so the search goes level by level and the outermost toolbar
// wins. Once it is found no more children are added and the loop just empties the list.
GtkToolbar* ToolbarOf(wxToolBar* bar) {
    GList* stack = bar ? g_list_prepend(nullptr, bar->GetHandle()) : nullptr;
    GtkToolbar* found = nullptr;
    while (stack) {
        GtkWidget* current = static_cast<GtkWidget*>(stack->data);
        stack = g_list_delete_link(stack, stack);
        if (!found && GTK_IS_TOOLBAR(current)) found = GTK_TOOLBAR(current);
        if (!found && GTK_IS_CONTAINER(current)) {
            GList* children = gtk_container_get_children(GTK_CONTAINER(current));
            for (GList* c = children; c; c = c->next) stack = g_list_append(stack, c->data);
            g_list_free(children);
        }
    }
    g_list_free(stack);
    return found;
}
}  // namespace

void ShowToolLabels(wxToolBar* bar, bool labels) {
    GtkToolbar* toolbar = ToolbarOf(bar);
    const GtkToolbarStyle style = labels ? GTK_TOOLBAR_BOTH : GTK_TOOLBAR_ICONS;
    if (toolbar && gtk_toolbar_get_style(toolbar) != style) gtk_toolbar_set_style(toolbar, style);
}

int ToolBarWidth(wxToolBar* bar, bool labels) {
    GtkToolbar* toolbar = ToolbarOf(bar);
    if (!toolbar) return 0;
    const GtkToolbarStyle before = gtk_toolbar_get_style(toolbar);
    // The real bar is switched for the measurement and set back below: with icons only on show,
    // asking for labels goes to BOTH, measures, and returns to ICONS.
    ShowToolLabels(bar, labels);
    int minimum = 0, natural = 0;
    gtk_widget_get_preferred_width(GTK_WIDGET(toolbar), &minimum, &natural);
    gtk_toolbar_set_style(toolbar, before);
    return natural;
}

int NotebookTabsWidth(wxWindow* notebook) {
    auto* widget = notebook ? static_cast<GtkWidget*>(notebook->GetHandle()) : nullptr;
    if (!widget || !GTK_IS_NOTEBOOK(widget)) return 0;
    GtkNotebook* book = GTK_NOTEBOOK(widget);
    const gboolean scrollable = gtk_notebook_get_scrollable(book);
    // A scrollable notebook may ask for less than all its tabs need, since arrows reach the rest.
    // With scrolling off the minimum has to cover every tab, which is why the minimum is the
    // answer.
    gtk_notebook_set_scrollable(book, FALSE);
    int minimum = 0, natural = 0;
    gtk_widget_get_preferred_width(widget, &minimum, &natural);
    gtk_notebook_set_scrollable(book, scrollable);
    return minimum;
}

void ExpandToolControl(wxToolBar* bar, wxWindow* control) {
    if (!bar || !control) return;
    // The control sits in boxes inside its tool item: each level must fill what it is given.
    for (GtkWidget* w = static_cast<GtkWidget*>(control->GetHandle()); w; w = gtk_widget_get_parent(w)) {
        // The climb ends at the tool item, whose expand flag is what the toolbar's layout reads;
        // the widgets above it stay untouched.
        if (GTK_IS_TOOL_ITEM(w)) {
            gtk_tool_item_set_expand(GTK_TOOL_ITEM(w), TRUE);
            break;
        }
        gtk_widget_set_hexpand(w, TRUE);
        gtk_widget_set_halign(w, GTK_ALIGN_FILL);
        GtkWidget* parent = gtk_widget_get_parent(w);
        if (parent && GTK_IS_BOX(parent)) gtk_box_set_child_packing(GTK_BOX(parent), w, TRUE, TRUE, 0, GTK_PACK_START);
    }
}

namespace {

// The keys the document windows' tables use that a page would take for itself.
int WxKeyOf(guint keyval) {
    switch (keyval) {
        // Shift+Tab arrives as ISO_Left_Tab; it becomes a plain WXK_TAB, and the shift flag is
        // taken from the event state.
        case GDK_KEY_Tab: case GDK_KEY_ISO_Left_Tab: case GDK_KEY_KP_Tab: return WXK_TAB;
        case GDK_KEY_Insert: case GDK_KEY_KP_Insert: return WXK_INSERT;
        default: break;
    }
    // Both key ranges run in sequence, so the offset carries over: F5 is 4 above GDK_KEY_F1 and
    // becomes WXK_F1 + 4, WXK_F5.
    if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F12) return WXK_F1 + static_cast<int>(keyval - GDK_KEY_F1);
    return 0;
}

gboolean OnWebViewKeyPress(GtkWidget*, GdkEventKey* key, gpointer data) {
    const int code = WxKeyOf(key->keyval);
    if (code == 0) return FALSE;
    wxKeyEvent event(wxEVT_KEY_DOWN);
    event.m_keyCode = code;
    event.m_controlDown = (key->state & GDK_CONTROL_MASK) != 0;
    event.m_shiftDown = (key->state & GDK_SHIFT_MASK) != 0;
    event.m_altDown = (key->state & GDK_MOD1_MASK) != 0;
    // Starts at the view and climbs to its top-level window; the nearest table that knows the key
    // wins. Its command goes to the window owning that table, and TRUE then keeps the key from the
    // page even if no handler takes the command.
    for (wxWindow* window = static_cast<wxWindow*>(data); window; window = window->GetParent()) {
        const wxAcceleratorTable* table = window->GetAcceleratorTable();
        const int command = table && table->IsOk() ? table->GetCommand(event) : -1;
        if (command != -1) {
            wxCommandEvent menu(wxEVT_MENU, command);
            menu.SetEventObject(window);
            window->HandleWindowEvent(menu);
            return TRUE;
        }
        if (window->IsTopLevel()) break;
    }
    return FALSE;
}

}  // namespace

void RouteWebViewAccelerators(wxWebView* view) {
    auto* web = view ? static_cast<GtkWidget*>(view->GetNativeBackend()) : nullptr;
    // A handler connected this way runs before the widget's own key handling, so it can claim a
    // key before WebKit sees it.
    if (web && GTK_IS_WIDGET(web)) g_signal_connect(web, "key-press-event", G_CALLBACK(OnWebViewKeyPress), view);
}

void SetTransientOwner(wxWindow* window, wxWindow* owner) {
    if (!window || !owner || window == owner || !owner->IsShown()) return;
    auto* widget = static_cast<GtkWidget*>(window->GetHandle());
    auto* over = static_cast<GtkWidget*>(owner->GetHandle());
    // GTK drops the link when the owner is destroyed first.
    if (GTK_IS_WINDOW(widget) && GTK_IS_WINDOW(over))
        gtk_window_set_transient_for(GTK_WINDOW(widget), GTK_WINDOW(over));
}

CToolTipsAway::CToolTipsAway(wxWindow* window) {
    GList* windows = gtk_window_list_toplevels();
    // The tip window's class is private to GTK, so it can only be recognised by its type name.
    for (GList* w = windows; w; w = w->next)
        if (GTK_IS_WIDGET(w->data) && g_str_equal(G_OBJECT_TYPE_NAME(w->data), "GtkTooltipWindow"))
            gtk_widget_hide(GTK_WIDGET(w->data));
    g_list_free(windows);
    // The widgets that show a tip now, each held until it gets it back.
    GList* held = nullptr;
    GList* stack = window ? g_list_prepend(nullptr, window->GetHandle()) : nullptr;
    while (stack) {
        GtkWidget* current = static_cast<GtkWidget*>(stack->data);
        stack = g_list_delete_link(stack, stack);
        // Only widgets whose tips are on are switched off and remembered, so the destructor turns
        // on no tip that was off before. The added reference keeps the pointer valid if the widget
        // is destroyed meanwhile.
        if (gtk_widget_get_has_tooltip(current)) {
            gtk_widget_set_has_tooltip(current, FALSE);
            held = g_list_prepend(held, g_object_ref(current));
        }
        if (GTK_IS_CONTAINER(current)) {
            GList* children = gtk_container_get_children(GTK_CONTAINER(current));
            for (GList* c = children; c; c = c->next) stack = g_list_prepend(stack, c->data);
            g_list_free(children);
        }
    }
    m_widgets = held;
}

CToolTipsAway::~CToolTipsAway() {
    for (GList* w = static_cast<GList*>(m_widgets); w; w = w->next) {
        // The tip text was never removed, so setting the flag is enough to bring the tip back; the
        // unref pairs with the constructor's reference.
        gtk_widget_set_has_tooltip(GTK_WIDGET(w->data), TRUE);
        g_object_unref(w->data);
    }
    g_list_free(static_cast<GList*>(m_widgets));
}

void AllocateBeforeFirstShow(wxWindow* window) {
    if (!window) return;
    GtkWidget* widget = static_cast<GtkWidget*>(window->GetHandle());
    // A realized window is left alone, as is one without a positive size below.
    if (!widget || gtk_widget_get_realized(widget)) return;
    const wxSize size = window->GetSize();
    if (size.GetWidth() <= 0 || size.GetHeight() <= 0) return;
    // The children first get their places at the window's size, from the top down: the toolkit
    // allocates each at the size wx gave it, which for a window not yet laid out is none.
    std::vector<wxWindow*> pending{window};
    while (!pending.empty()) {
        wxWindow* current = pending.back();
        pending.pop_back();
        // The parent lays out its children before they are queued, so each child handles its own
        // size event with its new size. Child top-level windows are skipped because they have a
        // layout of their own.
        current->SendSizeEvent();
        for (wxWindow* child : current->GetChildren())
            if (!child->IsTopLevel()) pending.push_back(child);
    }
    // The toolkit asks for a size request before any allocation.
    GtkRequisition minimum;
    gtk_widget_get_preferred_size(widget, &minimum, nullptr);
    // Never below GTK's minimum: a 300 by 200 window with a minimum of 320 by 180 is allocated 320
    // by 200.
    GtkAllocation allocation{0, 0, std::max(size.GetWidth(), minimum.width), std::max(size.GetHeight(), minimum.height)};
    gtk_widget_size_allocate(widget, &allocation);
}

void ShareModalInput(wxWindow* dialog) {
    GtkWidget* widget = dialog ? dialog->GetHandle() : nullptr;
    // Clearing the flag on a visible window releases its GTK grab; the wx modal loop itself goes
    // on running.
    if (widget && GTK_IS_WINDOW(widget)) gtk_window_set_modal(GTK_WINDOW(widget), FALSE);
}

}  // namespace pernoly
