// The wx document of a site: a wxDocument that owns one core CTavrellDoc and forwards the life
// cycle to it, and the document manager with its one template, its recent-file list in the user
// store and its own File New.
#pragma once

#include <wx/docview.h>
#include <wx/mdi.h>

#include <functional>
#include <memory>
#include <vector>

#include "app/TavrellDoc.h"
#include "desktop/CommandMap.h"

namespace pernoly {

// The first display of a view once New or Open has succeeded (wxView has no initial update).
inline constexpr int HINT_INITIAL_UPDATE = -1;

// A hint travelling through wxView::OnUpdate: the core's hint code and its object.
class CHintObject : public wxObject {
public:
    CHintObject(int hint, intptr_t object) : hint(hint), object(object) {}
    int hint;
    intptr_t object;
};

class CTavrellDocWx : public wxDocument {
    wxDECLARE_DYNAMIC_CLASS(CTavrellDocWx);

public:
    CTavrellDocWx();
    ~CTavrellDocWx() override;

    CTavrellDoc& Core() { return *m_core; }

    // The document's command map (Search, Stop Scanning, Update, Options, Add/Remove Sites),
    // reached through its browser view on the frame's command route.
    bool OnCmdMsg(wxEvent& event, void* handlerInfo);
    static bool IsDocumentCommand(int wxId);

    bool OnNewDocument() override;
    bool OnOpenDocument(const wxString& path) override;
    bool OnSaveDocument(const wxString& path) override;
    bool Save() override;
    bool OnSaveModified() override;
    bool OnCloseDocument() override;
    bool DeleteContents() override;

    // Closes the document's window without the save question (the core closes a document whose
    // database could not be opened); deferred, since the core is still on the stack.
    void CloseQuietly();
    // A close that cannot be refused (the session ends): no question, the contents go.
    void SetForcedClose() { m_quiet = true; }

private:
    void TakeCoreNames();
    void InitialUpdate();

    std::unique_ptr<CTavrellDoc> m_core;
    CCommandMap m_commandMap;
    bool m_closed = false;
    bool m_quiet = false;
    bool m_contentsDeleted = false;
};

// A new site of the user's settings: the typed URLs (null: the stored NewSearchList) into a new
// file, or into the data source of the program's ODBC mode.
CScanRequest ProgramNewSiteRequest(const std::vector<std::string>* typed = nullptr);

class CDocManagerWx : public wxDocManager {
public:
    CDocManagerWx();
    ~CDocManagerWx() override;

    // File New: the new-URLs dialog when one is installed, else a search of the stored new URLs.
    using FileNewHandler = std::function<void()>;
    void SetFileNewHandler(FileNewHandler handler) { m_fileNew = std::move(handler); }
    // File Open: the application's own (the ODBC mode opens without a file dialog).
    void SetFileOpenHandler(FileNewHandler handler) { m_fileOpen = std::move(handler); }

    wxFileHistory* OnCreateFileHistory() override;
    // The recent-file list lives in the user store: section "Recent File List", "File1"...
    void LoadFileHistory();
    void SaveFileHistory();

    // Opens the document of a path; a path already open activates its document.
    CTavrellDocWx* OpenPath(const std::string& path);
    // A new document of the request (null: a new site of the user's settings, as "Search new URL"
    // without a dialog); the request is the new document's for the platform's call alone.
    CTavrellDocWx* NewDocument(const CScanRequest* request = nullptr);
    CTavrellDocWx* NewDocument(const CScanRequest& request) { return NewDocument(&request); }
    const CScanRequest* NewRequest() const { return m_newRequest; }
    CTavrellDocWx* ActiveDocument() const;
    std::vector<CTavrellDocWx*> Documents();
    // The frame the document windows open in.
    void SetParentFrame(wxMDIParentFrame* frame) { m_parent = frame; }
    wxMDIParentFrame* ParentFrame() const { return m_parent; }

private:
    wxMDIParentFrame* m_parent = nullptr;
    FileNewHandler m_fileNew, m_fileOpen;
    const CScanRequest* m_newRequest = nullptr;
};

}  // namespace pernoly
