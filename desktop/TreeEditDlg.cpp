/*
 * Runs the site-map editor as a dialog around a tree control that holds the working copy of the
 * rows. The constructor builds the window, binds the events and then calls OnInitDialog, which
 * loads the rows from the database. Edits stay in the tree, whose modified flag decides whether
 * OnOK rewrites the table and whether OnCancel asks first. The palette frame is created on first
 * use and kept, hidden or shown, for the dialog's lifetime.
 */
#include "desktop/TreeEditDlg.h"

#include <wx/button.h>
#include <wx/imaglist.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include "Database/OdbcConnection.h"
#include "Database/QDB.h"
#include "desktop/DesktopIds.h"
#include "desktop/DesktopShell.h"
#include "desktop/DialogResources.h"
#include "desktop/EditorDialogs.h"
#include "desktop/PropertySheet.h"
#include "desktop/SiteMapFrame.h"
#include "desktop/SiteMapImages.h"
#include "desktop/SiteMapTreeCtrl.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"

namespace pernoly {

namespace {

// The rewrite of the site-map table as one transaction: rolled back unless committed, also
// when an exception (a cancelled SQL error box) passes.
class CAppletTreeTransaction {
public:
    explicit CAppletTreeTransaction(CQDB& db) : m_db(db), m_open(db.BeginTrans()) {}
    ~CAppletTreeTransaction() {
        if (m_open) m_db.Rollback();
    }
    bool IsOpen() const { return m_open; }
    // m_open is cleared before the commit is tried, so the destructor does not roll back a second
    // time. A failed commit is rolled back here instead.
    bool Commit() {
        if (!m_open) return false;
        m_open = false;
        if (m_db.CommitTrans()) return true;
        m_db.Rollback();
        return false;
    }

private:
    CQDB& m_db;
    bool m_open;
};

}  // namespace

CTreeEditDlg::CTreeEditDlg(wxWindow* view, CQDB* db) : m_db(db) {
    LoadDialogResources();
    // When the resource cannot be loaded, a plain dialog is created instead, because the tree made
    // next needs an existing parent window.
    if (!wxXmlResource::Get()->LoadDialog(this, view, IDD_SITEMAP_EDIT))
        Create(view, wxID_ANY, "Edit Sitemap", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    m_tree = new CSiteMapTreeCtrl(this, kTree);
    if (!wxXmlResource::Get()->AttachUnknownControl("IDC_1027", m_tree, this)) {
        m_tree->SetSize(wxSize(320, 300));
    }
    ApplyResourceIds(this);
    // Attaching to the XRC placeholder gives the tree the placeholder's id, so kTree is set again
    // afterwards.
    m_tree->SetId(kTree);
    m_tree->onNodeChanged = [this] { ShowSelectedUrl(); };
    m_tree->Bind(wxEVT_TREE_SEL_CHANGED, [this](wxTreeEvent& e) {
        ShowSelectedUrl();
        e.Skip();
    });
    m_tree->Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) {
        m_treeHasFocus = true;
        e.Skip();
    });
    m_tree->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
        m_treeHasFocus = false;
        e.Skip();
    });
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); }, wxID_CANCEL);
    Bind(wxEVT_BUTTON, [](wxCommandEvent&) { ShowHelpContext(kHelpContext); }, wxID_HELP);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_tree->OnNew(); }, kNew);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_tree->OnEdit(); }, kEdit);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSource(); }, kSource);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOptions(); }, kOptions);
    Bind(wxEVT_CHAR_HOOK, &CTreeEditDlg::OnCharHook, this);
    OnInitDialog();
}

// The nodes are deleted while this dialog's members still exist; the tree window itself goes
// later, with the wxDialog base. SetImageList leaves ownership of the images with m_images.
CTreeEditDlg::~CTreeEditDlg() {
    if (m_tree) m_tree->DeleteAllNodes();
}

void CTreeEditDlg::OnInitDialog() {
    m_images.reset(CreateSiteMapImageList());
    m_tree->SetImageList(m_images.get());
    m_tree->SetPaletteOpen(false);
    m_tree->SetDocument(m_db);
    {
        wxBusyCursor wait;
        if (m_db && m_tree->LoadRows(*m_db)) {
            wxTreeItemIdValue cookie;
            const wxTreeItemId first = m_tree->GetFirstChild(m_tree->TopParent(), cookie);
            if (first.IsOk()) m_tree->Expand(first);
        }
    }
    m_tree->SetSheet(nullptr);
    SetWindowText(this, kUrl, "");
    // Sizers keep the tree filling the dialog, the URL box its height and the buttons their
    // distances from the right and bottom edges.
    if (GetSizer()) GetSizer()->SetSizeHints(this);
}

void CTreeEditDlg::ShowSelectedUrl() {
    const CTreeNode* node = m_tree->NodeOf(m_tree->GetSelection());
    SetWindowText(this, kUrl, node ? node->m_url : "");
}

// An unchanged tree or a null database skips the rewrite and closes at once.
bool CTreeEditDlg::OnOK() {
    if (m_tree->IsModified() && m_db) {
        wxBusyCursor wait;
        bool saved = false;
        try {
            CAppletTreeTransaction transaction(*m_db);
            // The steps stop at the first failure, and clearing must come before saving. If the
            // clear succeeds and SaveRows fails, Commit is never called, so the transaction's
            // destructor undoes the clear at the end of the try block, before the dialog decides
            // to stay open.
            saved = transaction.IsOpen() && m_db->ClearAppletTree() && m_tree->SaveRows(*m_db) &&
                    transaction.Commit();
        } catch (const CUserException&) {
            saved = false;  // rolled back; the user cancelled the SQL error box
        }
        // The database layer has reported the failure; the old rows are still there.
        if (!saved) return false;
    }
    // EndModal is valid only inside ShowModal; a dialog shown otherwise just records its return
    // code.
    if (IsModal())
        EndModal(wxID_OK);
    else
        SetReturnCode(wxID_OK);
    return true;
}

void CTreeEditDlg::OnCancel() {
    // Cancel, Escape and the close box all come here: changes are not dropped unasked.
    if (m_tree->IsModified()) {
        const int answer = PlatformMessageBox(kSaveQuestion, "", MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer == IDYES) {
            // A successful save ends the dialog with wxID_OK although the user chose to cancel.
            // After a failed one the dialog stays open with the changes still in the tree.
            OnOK();
            return;
        }
        // Any answer other than No, including a closed message box, keeps the editor open.
        if (answer != IDNO) return;
    }
    if (IsModal())
        EndModal(wxID_CANCEL);
    else
        SetReturnCode(wxID_CANCEL);
}

bool CTreeEditDlg::IsModified() const { return m_tree->IsModified(); }

// m_palette is set only once the frame has a sheet, so a failed attempt can be repeated with the
// next click. An existing palette is shown again rather than rebuilt.
void CTreeEditDlg::OnSource() {
    if (!m_palette) {
        auto* frame = new CSiteMapFrame(m_db, this, [this] { OnPaletteClosed(); });
        if (!frame->GetSheet()) {
            frame->Destroy();
            return;
        }
        m_palette = frame;
        m_tree->SetPaletteOpen(true);
        m_tree->SetSheet(frame->GetSheet());
        return;
    }
    if (!m_palette->IsShown()) m_palette->ShowBesideEditor();
    m_tree->SetPaletteOpen(true);
}

void CTreeEditDlg::OnPaletteClosed() { m_tree->SetPaletteOpen(false); }

// Customizing marks the tree as modified so that OK writes the table even if no node was edited.
void CTreeEditDlg::OnOptions() {
    auto& customize = EditorDialogs().customizeTree;
    if (m_db && customize && customize(*m_db)) m_tree->SetModified();
}

// The modifiers must be exactly Ctrl, so Ctrl+Shift+N is passed on. Ctrl+B is consumed even when
// the URL box is empty.
void CTreeEditDlg::OnCharHook(wxKeyEvent& event) {
    // The editor's keys reach no control: Ctrl+N, E, U, D and B anywhere, Delete in the tree.
    if (event.GetModifiers() == wxMOD_CONTROL) {
        switch (event.GetKeyCode()) {
            case 'N': m_tree->OnNew(); return;
            case 'E': m_tree->OnEdit(); return;
            case 'U': m_tree->OnMoveUp(); return;
            case 'D': m_tree->OnMoveDown(); return;
            case 'B': {
                const std::string url = WindowText(this, kUrl);
                if (!url.empty()) ShellOpen(url);
                return;
            }
            default: break;
        }
    }
    // Delete is taken only when the tree has the focus; in the URL box it must still erase text,
    // so it is skipped through.
    if (event.GetKeyCode() == WXK_DELETE && event.GetModifiers() == wxMOD_NONE &&
        (event.GetEventObject() == m_tree || (m_treeHasFocus && wxWindow::FindFocus() == m_tree))) {
        m_tree->OnDelete();
        return;
    }
    event.Skip();
}

}  // namespace pernoly
