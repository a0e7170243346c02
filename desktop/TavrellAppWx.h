// The application object's window side (the core keeps CTavrellApp's version strings): start-up
// steps that make the windows, the application's commands (144, File New and Open, About, System
// Info), the address history, the splash's message filter and the exit. The wx application of
// the executable owns one; tests make their own.
#pragma once

#include <wx/event.h>
#include <wx/eventfilter.h>

#include <functional>
#include <string>
#include <vector>

#include "app/TavrellCmdline.h"
#include "desktop/CommandMap.h"

namespace pernoly {

class CDocManagerWx;
class CMainFrame;
class CTavrellDocWx;

class CTavrellAppWx : public wxEvtHandler, public wxEventFilter {
public:
    CTavrellAppWx();
    ~CTavrellAppWx() override;

    // The New-URLs dialog run by File New: true on OK, with the URLs as typed (it stores them as
    // NewSearchList).
    using FileNewDialog = std::function<bool(wxWindow* parent, std::vector<std::string>& typed)>;
    static void SetFileNewDialog(FileNewDialog dialog);
    // The System Info dialog with the main window as parent.
    using SystemInfoDialog = std::function<void(wxWindow* parent)>;
    static void SetSystemInfoDialog(SystemInfoDialog dialog);

    // Start-up after main()'s common steps: the windows, the template, the options, the documents
    // named on the command line. False when the frame could not be made or a document named on
    // the command line could not be opened.
    bool InitInstance(int argc, char** argv);
    // wxApp::FilterEvent: the splash looks at every event first.
    int FilterEvent(wxEvent& event) override;
    bool PreTranslateMessage(wxEvent& event);
    int ExitInstance();

    void OnFileNew();
    void OnFileOpen();
    // A new document of the typed URLs (null: the stored new URLs), then 142 for that document
    // alone.
    CTavrellDocWx* OnSearchNewUrl(const std::vector<std::string>* typed = nullptr);
    void OnAppAbout();
    void OnSystemInfo();
    void FillAddressHistory();

    // The application's commands: File New and Open, 144, About, System Info, Exit.
    const CCommandMap& Commands() const { return m_commands; }
    CMainFrame* Frame() const { return m_frame; }
    CDocManagerWx* DocManager() const { return m_docManager; }
    const CTavrellCmdline& Cmdline() const { return m_cmdline; }
    bool OptionsLoaded() const { return m_optionsLoaded; }

private:
    void InstallWindowHooks();
    void RemoveWindowHooks();

    CTavrellCmdline m_cmdline;
    CCommandMap m_commands;
    CDocManagerWx* m_docManager = nullptr;
    CMainFrame* m_frame = nullptr;
    bool m_optionsLoaded = false;
    bool m_hooks = false;
};

}  // namespace pernoly
