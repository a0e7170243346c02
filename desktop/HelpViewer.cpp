#include "desktop/HelpViewer.h"

#include <wx/filename.h>
#include <wx/html/helpctrl.h>
#include <wx/html/helpfrm.h>

#include "app/HelpTopics.h"
#include "desktop/DesktopShell.h"
#include "platform/MessageBox.h"
#include "generators/AppletFiles.h"
#include "platform/Shell.h"

namespace pernoly {

namespace {

std::unique_ptr<CHelpViewer> g_viewer;

}  // namespace

CHelpViewer::CHelpViewer(std::string helpersFolder) : m_helpersFolder(std::move(helpersFolder)) {}

CHelpViewer::~CHelpViewer() {
    if (m_controller) m_controller->Quit();
}

bool CHelpViewer::LoadBook() {
    if (m_bookLoaded) return true;
    if (!m_controller) {
        m_controller = std::make_unique<wxHtmlHelpController>(wxHF_DEFAULT_STYLE);
        // The help window never keeps the program running once its main window has closed.
        m_controller->SetShouldPreventAppExit(false);
        m_controller->SetTitleFormat("Pernoly Help: %s");
    }
    const std::string book = m_helpersFolder + "/" + kHelpBookFile;
    if (!FileExists(book)) return false;
    m_bookLoaded = m_controller->AddBook(wxFileName(wxString::FromUTF8(book)), false);
    return m_bookLoaded;
}

bool CHelpViewer::ShowContext(uint32_t contextId) {
    if (!LoadBook()) {
        PlatformMessageBox("The help file " + m_helpersFolder + "/" + kHelpBookFile + " could not be read.", "",
                           MB_OK | MB_ICONSTOP);
        return false;
    }
    std::string page = HelpTopicOfContext(contextId);
    if (page.empty() || !FileExists(m_helpersFolder + "/" + page)) page = kHelpContentsPage;
    m_shownPage = page;
    if (m_controller->Display(wxString::FromUTF8(page))) return true;
    return m_controller->DisplayContents();
}

void InstallHelpViewer() {
    g_viewer = std::make_unique<CHelpViewer>(CAppletFiles::ProgramFolder() + "/Helpers");
    SetHelpContextHandler([](uint32_t contextId) {
        if (g_viewer) g_viewer->ShowContext(contextId);
    });
}

void RemoveHelpViewer() {
    SetHelpContextHandler({});
    g_viewer.reset();
}

CHelpViewer* GetHelpViewer() { return g_viewer.get(); }

}  // namespace pernoly
