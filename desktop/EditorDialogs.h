// The small dialogs that the editors' windows open, behind one table of functions: the file
// picker, the publish-target and login dialogs, the data-source picker, the tree-node title
// dialog, the tree applet's options and the copy animation. The program installs the real
// dialogs; tests put fakes in their place. An entry left empty answers "cancelled".
#pragma once

#include <functional>
#include <memory>
#include <string>

class wxWindow;

namespace pernoly {

class CPublishOption;
class CQDB;

// The copy animation shown while a folder branch is copied; Cancel is recorded, never acted on.
class ICopyProgress {
public:
    virtual ~ICopyProgress() = default;
    // Lets the window take input; true once Cancel was pressed.
    virtual bool Cancelled() = 0;
};

struct CEditorDialogs {
    // The file-open dialog for an existing file: the wildcard, the default extension (may be
    // empty; an existing file is taken as named) and the initial file name; true with the
    // chosen full path.
    std::function<bool(wxWindow* parent, const std::string& wildcard, const std::string& defaultExtension,
                       const std::string& initialFile, std::string& path)>
        openFile;
    // The publish target of one output, edited in place (no parent, empty default location).
    std::function<bool(CPublishOption& target)> editPublishTarget;
    // The account of scheduled runs: true on OK with the new account and password.
    std::function<bool(std::string& account, std::string& password)> editServiceLogin;
    // The data-source picker (system data sources): true with the chosen connect string.
    std::function<bool(wxWindow* parent, std::string& connect)> pickDataSource;
    // "Edit Tree Node": the title and URL, true on OK.
    std::function<bool(wxWindow* parent, std::string& title, std::string& url)> editTreeNode;
    // The site-map applet's options on the site database, without parent: true on OK.
    std::function<bool(CQDB& db)> customizeTree;
    // The copy animation, shown for the copy's duration; null when none can be shown.
    std::function<std::unique_ptr<ICopyProgress>(wxWindow* parent)> copyProgress;
};

// The program's table; starts with the wx file dialog as openFile.
CEditorDialogs& EditorDialogs();

}  // namespace pernoly
