#include "desktop/ViewDialogs.h"

#include "platform/MessageBox.h"
#include "settings/Options.h"

namespace pernoly {

// Each body below that only answers Cancel stands for a window that does not exist yet; the
// window's own code replaces it.

int CViewDialogsWx::PublishDialog(CPublishOption&, const std::string&, const std::string&) { return IDCANCEL; }

std::unique_ptr<IIndexModel> CViewDialogsWx::CreateIndexModel(CQDB& database) {
    return std::make_unique<CIndexUrlInfoModel>(database);
}

int CViewDialogsWx::IndexEditSheet(IIndexModel&) { return IDCANCEL; }

int CViewDialogsWx::TreeEditDlg(bool& modified) {
    modified = false;
    return IDCANCEL;
}

int CViewDialogsWx::NewEditDlg() { return IDCANCEL; }

int CViewDialogsWx::ChannelEditSheet() { return IDCANCEL; }

int CViewDialogsWx::SourceDlg() { return IDCANCEL; }

int CViewDialogsWx::SubstituteDlg() { return IDCANCEL; }

int CViewDialogsWx::AppletCodeDlg() { return IDCANCEL; }

}  // namespace pernoly
