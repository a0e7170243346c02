/*
 * Builds the about dialog from its XRC resource and fills in icon and version; when the resource
 * does not load, IsOk stays false and nothing else is done.
 */
#include "desktop/AboutDlg.h"

#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include "desktop/DesktopArt.h"
#include "desktop/DesktopIds.h"
#include "platform/RunState.h"

namespace pernoly {

CAboutDlg::CAboutDlg(wxWindow* parent) {
    m_ok = wxXmlResource::Get()->LoadDialog(this, parent, IDD_ABOUTBOX);
    if (!m_ok) return;
    if (auto* icon = XRCCTRL(*this, "IDC_ICON", wxStaticBitmap)) icon->SetBitmap(ProgramIcon());
    if (auto* version = dynamic_cast<wxStaticText*>(FindWindow(kVersionId)))
        version->SetLabel(wxString::FromUTF8(RunState().longVersion.c_str()));
    // Comes after the label is set, since its length affects the size.
    GetSizer()->SetSizeHints(this);
    CentreOnParent();
}

}  // namespace pernoly
