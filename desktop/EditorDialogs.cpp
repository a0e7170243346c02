/*
 * Supplies the functions behind the editors' table of dialogs. The file, login and tree-node
 * entries run a modal dialog and write to the caller's strings only after OK, so Cancel leaves
 * them as they were. The table is a single static handed out by reference, so an entry replaced by
 * one caller is what later callers get.
 */
#include "desktop/EditorDialogs.h"

#include <wx/filedlg.h>

#include "desktop/CopyDlg.h"
#include "desktop/DataSourceDlg.h"
#include "desktop/PublishDialog.h"
#include "desktop/SiteDialogs.h"

namespace pernoly {

namespace {

bool OpenFileDialog(wxWindow* parent, const std::string& wildcard, const std::string& /*defaultExtension*/,
                    const std::string& initialFile, std::string& path) {
    wxFileDialog dialog(parent, wxFileSelectorPromptStr, wxEmptyString, wxString::FromUTF8(initialFile.c_str()),
                        wxString::FromUTF8(wildcard.c_str()), wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK) return false;
    path = std::string(dialog.GetPath().utf8_str());
    return true;
}

// The copy animation; each question lets it take its Cancel click.
class CCopyProgress : public ICopyProgress {
public:
    explicit CCopyProgress(wxWindow* parent) : m_dialog(parent) {}
    bool Cancelled() override {
        // Events are handled before the flag is read, so a click waiting in the queue already
        // counts in this answer.
        m_dialog.Pump();
        return m_dialog.cancelled != 0;
    }

private:
    // Held by value: the window lives exactly as long as the progress object that the caller owns.
    CCopyDlg m_dialog;
};

// The scheduler's data sources must be visible to the service's account: system sources only.
bool PickSystemDataSource(wxWindow* parent, std::string& connect) { return ChooseDataSource(parent, true, connect); }

std::unique_ptr<ICopyProgress> MakeCopyProgress(wxWindow* parent) { return std::make_unique<CCopyProgress>(parent); }

// A task's target edited in place: no parent, no default location.
bool EditPublishTarget(CPublishOption& target) {
    CPublishDialog dialog(target, nullptr, "");
    return dialog.ShowModal() == wxID_OK;
}

bool EditServiceLogin(std::string& account, std::string& password) {
    CNTLoginInfoDlg dialog(nullptr);
    dialog.SetLoginInfo(account, password);
    if (dialog.ShowModal() != wxID_OK) return false;
    account = dialog.GetAccount();
    password = dialog.GetPassword();
    return true;
}

bool EditTreeNode(wxWindow* parent, std::string& title, std::string& url) {
    CNewTitleDlg dialog(parent);
    dialog.SetTitleText(title);
    dialog.SetUrl(url);
    if (dialog.ShowModal() != wxID_OK) return false;
    title = dialog.GetTitleText();
    url = dialog.GetUrl();
    return true;
}

}  // namespace

CEditorDialogs& EditorDialogs() {
    // The initialisers follow the member order of CEditorDialogs. The empty braces are
    // customizeTree; calling an empty std::function throws, so callers must test it first.
    static CEditorDialogs dialogs{OpenFileDialog,       EditPublishTarget, EditServiceLogin, PickSystemDataSource,
                                  EditTreeNode,         {},                MakeCopyProgress};
    return dialogs;
}

}  // namespace pernoly
