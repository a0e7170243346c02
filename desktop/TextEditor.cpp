/*
 * Asks GIO for the default text/plain application and copies its executable name before dropping
 * the reference that owns it.
 */
#include "desktop/TextEditor.h"

#include <gio/gio.h>

namespace pernoly {

std::string DefaultTextEditor() {
    GAppInfo* info = g_app_info_get_default_for_type("text/plain", FALSE);
    if (!info) return {};
    const char* executable = g_app_info_get_executable(info);
    std::string program = executable ? executable : "";
    g_object_unref(info);
    return program;
}

}  // namespace pernoly
