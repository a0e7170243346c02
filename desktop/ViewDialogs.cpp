/*
 * Opens the windows behind the view's commands and turns their answers into IDOK or IDCANCEL for
 * the core. The dialogs live on the stack for the length of one modal call, and those that need a
 * database or document answer Cancel when it is missing. The index sheet can also be ended from
 * outside: EndIndexEditSheet sets a flag that the sheet's idle handler acts on.
 */
#include "desktop/ViewDialogs.h"

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/toplevel.h>

#include "app/TavrellDoc.h"
#include "desktop/ChannelEditSheet.h"
#include "desktop/IndexEditSheet.h"
#include "desktop/PublishDialog.h"
#include "desktop/ShellWindows.h"
#include "desktop/SiteDialogs.h"
#include "desktop/TreeEditDlg.h"
#include "platform/MessageBox.h"
#include "settings/IndexUrlInfo.h"
#include "settings/Options.h"

namespace pernoly {

// Each body below that only answers Cancel stands for a window that does not exist yet; the
// window's own code replaces it.

int CViewDialogsWx::PublishDialog(CPublishOption& record, const std::string& location, const std::string& label,
                                  const std::function<bool()>& publish) {
    CPublishDialog dialog(record, m_view, location);
    if (!label.empty()) dialog.SetLocationLabel(label);
    dialog.SetPublish(publish);
    return dialog.ShowModal() == wxID_OK ? IDOK : IDCANCEL;
}

std::unique_ptr<IIndexModel> CViewDialogsWx::CreateIndexModel(CQDB& database) {
    return std::make_unique<CIndexUrlInfo>(database);
}

int CViewDialogsWx::IndexEditSheet(IIndexModel& model) {
    // Only the model type made by CreateIndexModel can be edited here; any other IIndexModel gives
    // Cancel.
    auto* info = dynamic_cast<CIndexUrlInfo*>(&model);
    if (!info) return IDCANCEL;
    CIndexEditSheet sheet(*info, m_view);
    // Only the modal loop that runs now can be ended: a box or dialog above the sheet is
    // answered first.
    sheet.Bind(wxEVT_IDLE, [this, &sheet](wxIdleEvent& event) {
        event.Skip();
        if (!m_endIndexSheet || !sheet.IsModal()) return;
        // While another modal dialog is showing, the request stays pending and is tried again at a
        // later idle event.
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* dialog = dynamic_cast<wxDialog*>(window);
                dialog && dialog != &sheet && dialog->IsShown() && dialog->IsModal())
                return;
        m_endIndexSheet = false;
        sheet.EndModal(wxID_CANCEL);
    });
    m_indexSheet = &sheet;
    // Cleared before the loop starts so that an old request cannot close the new sheet.
    m_endIndexSheet = false;
    const int answer = sheet.ShowModal();
    m_indexSheet = nullptr;
    m_endIndexSheet = false;
    return answer == wxID_OK ? IDOK : IDCANCEL;
}

// Does nothing unless a sheet is showing. Waking the idle loop lets the handler run without
// waiting for user input.
void CViewDialogsWx::EndIndexEditSheet() {
    if (!m_indexSheet) return;
    m_endIndexSheet = true;
    wxWakeUpIdle();
}

int CViewDialogsWx::TreeEditDlg(bool& modified) {
    modified = false;
    CQDB* db = m_document ? m_document->GetDatabase() : nullptr;
    if (!db) return IDCANCEL;
    CTreeEditDlg dialog(m_view, db);
    const int answer = dialog.ShowModal();
    // Must be read before the dialog goes out of scope; a cancelled editor reports no
    // modification.
    modified = answer == wxID_OK && dialog.IsModified();
    return answer == wxID_OK ? IDOK : IDCANCEL;
}

int CViewDialogsWx::NewEditDlg() {
    CNewEditDlg dialog(m_document, m_view);
    return dialog.ShowModal() == wxID_OK ? IDOK : IDCANCEL;
}

int CViewDialogsWx::ChannelEditSheet() {
    CQDB* db = m_document ? m_document->GetDatabase() : nullptr;
    if (!db) return IDCANCEL;
    CChannelEditSheet sheet(m_view, db);
    return sheet.ShowModal() == wxID_OK ? IDOK : IDCANCEL;
}

int CViewDialogsWx::SourceDlg() {
    if (!m_document) return IDCANCEL;
    CSourceDlg dialog(m_view, *m_document);
    if (!dialog.IsOk()) return IDCANCEL;
    return dialog.ShowModal() == wxID_OK ? IDOK : IDCANCEL;
}

// The answer follows Changed(), not the button, so closing the dialog after a substitution still
// reports IDOK.
int CViewDialogsWx::SubstituteDlg() {
    CDbSubstituteDlg dialog(m_document, m_view);
    dialog.ShowModal();
    return dialog.Changed() ? IDOK : IDCANCEL;
}

int CViewDialogsWx::AppletCodeDlg() {
    CAppletCodeDlg dialog(m_view);
    return dialog.ShowModal() == wxID_OK ? IDOK : IDCANCEL;
}

}  // namespace pernoly
