#include "desktop/GtkNative.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <wx/toolbar.h>
#include <wx/webview.h>

namespace pernoly {

namespace {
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
        gtk_style_context_add_provider(gtk_widget_get_style_context(current), GTK_STYLE_PROVIDER(css),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        if (GTK_IS_CONTAINER(current)) {
            GList* children = gtk_container_get_children(GTK_CONTAINER(current));
            for (GList* c = children; c; c = c->next) stack = g_list_prepend(stack, c->data);
            g_list_free(children);
        }
    }
}

void ExpandToolControl(wxToolBar* bar, wxWindow* control) {
    if (!bar || !control) return;
    // The control sits in boxes inside its tool item: each level must fill what it is given.
    for (GtkWidget* w = static_cast<GtkWidget*>(control->GetHandle()); w; w = gtk_widget_get_parent(w)) {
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

void ShareModalInput(wxWindow* dialog) {
    GtkWidget* widget = dialog ? dialog->GetHandle() : nullptr;
    if (widget && GTK_IS_WINDOW(widget)) gtk_window_set_modal(GTK_WINDOW(widget), FALSE);
}

}  // namespace pernoly
