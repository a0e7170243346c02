// The browser view's dialogs as windows: the seam of the view's commands (app/ViewDialogs.h)
// on wx. A dialog whose window does not exist yet answers Cancel.
#pragma once

#include "app/ViewDialogs.h"

class wxDialog;
class wxWindow;

namespace pernoly {

class CTavrellDoc;

class CViewDialogsWx : public IViewDialogs {
public:
    // The view's window is the parent of the dialogs that take one; the document gives them
    // their database.
    CViewDialogsWx(wxWindow* view, CTavrellDoc* document) : m_view(view), m_document(document) {}

    int PublishDialog(CPublishOption& record, const std::string& location, const std::string& label,
                      const std::function<bool()>& publish) override;
    std::unique_ptr<IIndexModel> CreateIndexModel(CQDB& database) override;
    int IndexEditSheet(IIndexModel& model) override;
    void EndIndexEditSheet() override;
    int TreeEditDlg(bool& modified) override;
    int NewEditDlg() override;
    int ChannelEditSheet() override;
    int SourceDlg() override;
    int SubstituteDlg() override;
    int AppletCodeDlg() override;

private:
    wxWindow* m_view;
    CTavrellDoc* m_document;
    // The index editor while it is shown, and whether it is to end.
    wxDialog* m_indexSheet = nullptr;
    bool m_endIndexSheet = false;
};

}  // namespace pernoly
