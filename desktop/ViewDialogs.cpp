#include "desktop/ViewDialogs.h"

#include "desktop/PublishDialog.h"
#include "desktop/SiteDialogs.h"
#include "platform/MessageBox.h"
#include "settings/Options.h"

namespace pernoly {

// Each body below that only answers Cancel stands for a window that does not exist yet; the
// window's own code replaces it.

int CViewDialogsWx::PublishDialog(CPublishOption& record, const std::string& location, const std::string& label) {
    CPublishDialog dialog(record, m_view, location);
    if (!label.empty()) dialog.SetLocationLabel(label);
    return dialog.ShowModal() == wxID_OK ? IDOK : IDCANCEL;
}

std::unique_ptr<IIndexModel> CViewDialogsWx::CreateIndexModel(CQDB& database) {
    return std::make_unique<CIndexUrlInfoModel>(database);
}

int CViewDialogsWx::IndexEditSheet(IIndexModel&) { return IDCANCEL; }

int CViewDialogsWx::TreeEditDlg(bool& modified) {
    modified = false;
    return IDCANCEL;
}

int CViewDialogsWx::NewEditDlg() {
    CNewEditDlg dialog(m_document, m_view);
    return dialog.ShowModal() == wxID_OK ? IDOK : IDCANCEL;
}

int CViewDialogsWx::ChannelEditSheet() { return IDCANCEL; }

int CViewDialogsWx::SourceDlg() { return IDCANCEL; }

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
