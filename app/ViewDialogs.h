// The dialogs the browser view's commands open, as one seam: the desktop shows the windows,
// tests answer for them. Each call is modal and answers the button that ended the dialog
// (IDOK, IDCANCEL or another id).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "settings/IndexModel.h"

namespace pernoly {

class CPublishOption;
class CQDB;

class IViewDialogs {
public:
    virtual ~IViewDialogs() = default;
    // The publish target dialog on the record, proposing the location; a non-empty label
    // replaces the dialog's own location label. At each OK the record holds the type (0 local
    // folder, 1 FTP), the local file, the FTP host, the upload path, the user and the password,
    // and publish runs: false (it has told the user why) keeps the dialog open with what was
    // typed, true ends it with IDOK.
    virtual int PublishDialog(CPublishOption& record, const std::string& location, const std::string& label,
                              const std::function<bool()>& publish) = 0;
    // The index editor's model, loaded from the database; null when it could not be built.
    virtual std::unique_ptr<IIndexModel> CreateIndexModel(CQDB& database) = 0;
    // The index editor sheet on the model, which sets its change mask.
    virtual int IndexEditSheet(IIndexModel& model) = 0;
    // Ends the index editor sheet on screen as Cancel, as soon as no other dialog is open above
    // it; nothing when none is shown.
    virtual void EndIndexEditSheet() = 0;
    // The site-map editor; modified tells whether the tree was changed.
    virtual int TreeEditDlg(bool& modified) = 0;
    // The What's New settings.
    virtual int NewEditDlg() = 0;
    // The channel sheet.
    virtual int ChannelEditSheet() = 0;
    // The source URLs of the site.
    virtual int SourceDlg() = 0;
    // The keyword and title substitutions, written to the site database at once: IDOK when one
    // was made, however the dialog was closed.
    virtual int SubstituteDlg() = 0;
    // The applet code to embed in a page.
    virtual int AppletCodeDlg() = 0;
};


}  // namespace pernoly
