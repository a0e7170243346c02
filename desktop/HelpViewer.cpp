/*
 * Maps a help context id to a page of the HTML help book and displays it in a help frame.
 * InstallHelpViewer creates the single viewer and registers the handler that calls ShowContext,
 * which loads the book on first need, picks a page and hands it to the controller. The controller
 * builds its frame through an overridden factory, so the frame can be sized before it shows.
 */
#include "desktop/HelpViewer.h"

#include <wx/filename.h>
#include <wx/html/helpctrl.h>
#include <wx/html/helpfrm.h>

#include "app/HelpTopics.h"
#include "desktop/DesktopShell.h"
#include "desktop/GtkNative.h"
#include "platform/MessageBox.h"
#include "generators/AppletFiles.h"
#include "platform/Shell.h"

namespace pernoly {

namespace {

std::unique_ptr<CHelpViewer> g_viewer;

// The help frame is laid out at its size before it first shows: its scroll bars were asked to be
// smaller than their own arrows.
class CHelpFrame : public wxHtmlHelpFrame {
public:
    using wxHtmlHelpFrame::wxHtmlHelpFrame;
    bool Show(bool show = true) override {
        if (show) AllocateBeforeFirstShow(this);
        return wxHtmlHelpFrame::Show(show);
    }
};

class CHelpController : public wxHtmlHelpController {
public:
    using wxHtmlHelpController::wxHtmlHelpController;

protected:
    // As the controller's own, with the frame above.
    wxHtmlHelpFrame* CreateHelpFrame(wxHtmlHelpData* data) override {
        // The controller, title format and style go in before Create, which builds the window from
        // them. m_helpFrame then gives the base controller the frame it will work with.
        auto* frame = new CHelpFrame(data);
        frame->SetController(this);
        frame->SetTitleFormat(m_titleFormat);
        frame->Create(nullptr, wxID_HTML_HELPFRAME, wxEmptyString, m_FrameStyle, m_Config, m_ConfigRoot);
        m_helpFrame = frame;
        return frame;
    }
};

}  // namespace

CHelpViewer::CHelpViewer(std::string helpersFolder) : m_helpersFolder(std::move(helpersFolder)) {}

CHelpViewer::~CHelpViewer() {
    if (m_controller) m_controller->Quit();
}

bool CHelpViewer::LoadBook() {
    if (m_bookLoaded) return true;
    if (!m_controller) {
        m_controller = std::make_unique<CHelpController>(wxHF_DEFAULT_STYLE);
        // The help window never keeps the program running once its main window has closed.
        m_controller->SetShouldPreventAppExit(false);
        m_controller->SetTitleFormat("Pernoly Help: %s");
    }
    const std::string book = m_helpersFolder + "/" + kHelpBookFile;
    // A missing book leaves m_bookLoaded false, so the next request tries again with the same
    // controller.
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
    // A topic whose page file is absent from the helpers folder falls back to the contents page,
    // as an id without a topic does.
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
    // The handler goes first, so no help request arrives while the viewer is being destroyed.
    SetHelpContextHandler({});
    g_viewer.reset();
}

CHelpViewer* GetHelpViewer() { return g_viewer.get(); }

}  // namespace pernoly
