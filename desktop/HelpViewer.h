// The program's help viewer: the help book in the Helpers folder shown by wxHtmlHelpController.
// Installed behind ShowHelpContext, so every Help button and help command reaches it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class wxHtmlHelpController;

namespace pernoly {

class CHelpViewer {
public:
    // The book is read at the first request; helpersFolder holds its project file.
    explicit CHelpViewer(std::string helpersFolder);
    ~CHelpViewer();
    CHelpViewer(const CHelpViewer&) = delete;
    CHelpViewer& operator=(const CHelpViewer&) = delete;

    // Shows the context's topic page, or the contents for 0 and ids without a topic. False when
    // the book could not be read.
    bool ShowContext(uint32_t contextId);
    // The page the viewer shows last (a file name in the book), empty before the first.
    const std::string& GetShownPage() const { return m_shownPage; }
    wxHtmlHelpController* GetController() const { return m_controller.get(); }

private:
    bool LoadBook();

    std::string m_helpersFolder;
    std::unique_ptr<wxHtmlHelpController> m_controller;
    bool m_bookLoaded = false;
    std::string m_shownPage;
};

// The application's viewer over the program folder's Helpers, as ShowHelpContext's handler.
void InstallHelpViewer();
// Closes the viewer's window and removes the handler (at exit).
void RemoveHelpViewer();
// The installed viewer, or null.
CHelpViewer* GetHelpViewer();

}  // namespace pernoly
