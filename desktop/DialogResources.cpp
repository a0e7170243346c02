/*
 * Fills the process-wide wxXmlResource from the .xrc files of one folder and builds dialogs from
 * it by name. A set of loaded paths outlives each call, so every dialog request can run the loader
 * first and no separate start-up call is needed.
 */
#include "desktop/DialogResources.h"

#include <wx/dialog.h>
#include <wx/filesys.h>
#include <wx/frame.h>
#include <wx/toplevel.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <vector>

#include "platform/RunState.h"
#include "platform/Shell.h"

namespace pernoly {

namespace {
std::set<std::string> g_loaded;
}  // namespace

std::string DialogResourceFolder() {
    const std::string& program = RunState().programFolder;
    return (program.empty() ? GetProgramFolder() : program) + "/Resources";
}

bool LoadDialogResources(const std::string& folder) {
    static bool handlers = false;
    if (!handlers) {
        wxXmlResource::Get()->InitAllHandlers();
        handlers = true;
    }
    std::string dir = folder.empty() ? DialogResourceFolder() : folder;
    // With an error code passed in, a folder that cannot be opened gives no entries instead of an
    // exception, and the function then answers false.
    std::error_code ec;
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
        if (entry.path().extension() == ".xrc") files.push_back(entry.path().string());
    // Directory order is unspecified; sorting makes the load order the same on each run.
    std::sort(files.begin(), files.end());
    bool any = false;
    for (const std::string& file : files) {
        // A file from an earlier call counts as success, so repeated calls answer true without
        // loading it again.
        if (g_loaded.count(file)) {
            any = true;
            continue;
        }
        // Loaded by file name, so the files an XRC names (the animation clip) resolve beside it.
        if (wxXmlResource::Get()->Load(wxFileSystem::FileNameToURL(wxString::FromUTF8(file.c_str())))) {
            g_loaded.insert(file);
            any = true;
        }
    }
    return any;
}

void KeepOffTaskBar(wxTopLevelWindow* window) {
    window->SetWindowStyleFlag(window->GetWindowStyleFlag() | wxFRAME_NO_TASKBAR);
}

bool LoadResourceDialog(wxDialog* dialog, wxWindow* parent, const char* name) {
    LoadDialogResources();
    return wxXmlResource::Get()->LoadDialog(dialog, parent, name);
}

}  // namespace pernoly
