#include "desktop/ViewDialogs.h"

#include "desktop/IndexEditSheet.h"
#include "settings/IndexUrlInfo.h"
#include "settings/Options.h"

namespace pernoly {

// Each body below that only answers Cancel stands for a window that does not exist yet; the
// window's own code replaces it.

int CViewDialogsWx::PublishDialog(CPublishOption&, const std::string&, const std::string&) {
    return IDCANCEL;
}

std::unique_ptr<IIndexModel> CViewDialogsWx::CreateIndexModel(CQDB& database) {
    return std::make_unique<CIndexUrlInfo>(database);
}

int CViewDialogsWx::IndexEditSheet(IIndexModel& model) {
    auto* info = dynamic_cast<CIndexUrlInfo*>(&model);
    if (!info) return IDCANCEL;
    CIndexEditSheet sheet(*info, m_view);
    return sheet.ShowModal() == wxID_OK ? IDOK : IDCANCEL;
}

int CViewDialogsWx::TreeEditDlg(bool& modified) {
    modified = false;
    return IDCANCEL;
}

int CViewDialogsWx::NewEditDlg() {
    return IDCANCEL;
}

int CViewDialogsWx::ChannelEditSheet() {
    return IDCANCEL;
}

int CViewDialogsWx::SourceDlg() {
    return IDCANCEL;
}

int CViewDialogsWx::SubstituteDlg() {
    return IDCANCEL;
}

int CViewDialogsWx::AppletCodeDlg() {
    return IDCANCEL;
}

}  // namespace pernoly
