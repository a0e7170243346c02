// The dialogs held as data: the XRC files of the Resources folder beside the executable,
// loaded once into wxXmlResource. Control names carry the resource ids (IDD_205, IDC_1056).
#pragma once

#include <string>

class wxDialog;
class wxTopLevelWindow;
class wxWindow;

namespace pernoly {

// The folder of the dialog resources: program folder + "/Resources".
std::string DialogResourceFolder();
// Loads every .xrc file of the folder (the default folder when empty); false when none loads.
bool LoadDialogResources(const std::string& folder = "");
// Keeps a window loaded from a resource off the task bar (the XRC dialog handler takes no
// wxFRAME_NO_TASKBAR; GTK applies it to a created window).
void KeepOffTaskBar(wxTopLevelWindow* window);
// Loads the resources, then the named dialog into dialog; false when it is not there.
bool LoadResourceDialog(wxDialog* dialog, wxWindow* parent, const char* name);

}  // namespace pernoly
