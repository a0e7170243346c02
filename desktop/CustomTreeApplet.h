// "Customize Site Map": the look of the site's Java tree applet (three node images, the page
// colours, the applet size, the target frame and how links open), loaded from and saved to the
// site database. The site-map editor opens it with its Options button.
#pragma once

#include <wx/dialog.h>

#include "generators/TreeAppletColors.h"

class wxCheckBox;
class wxSpinButton;
class wxTextCtrl;

namespace pernoly {

class CQDB;

class CCustomTreeApplet : public wxDialog {
public:
    // Loads the record from the connection, which stays the caller's.
    CCustomTreeApplet(CQDB& db, wxWindow* parent);

    void OnBackgroundColor();
    void OnTextColor();
    void OnBrowseOpenImage();
    void OnBrowseClosedImage();
    void OnBrowseNodeImage();
    void OnHelp();
    // A width or height outside 0..999 is refused with the range message and nothing is saved;
    // else the record is saved and the dialog ends with OK.
    void OnOK();

    const CTreeAppletColors& Record() const { return m_record; }

private:
    void Browse(wxTextCtrl* edit);
    void PaintSwatch(wxWindow* swatch, uint32_t colour);

    CQDB& m_db;
    CTreeAppletColors m_record;
    uint32_t m_bckg = 0;
    uint32_t m_foreBckg = 0;
    wxTextCtrl* m_openImage = nullptr;
    wxTextCtrl* m_closedImage = nullptr;
    wxTextCtrl* m_nodeImage = nullptr;
    wxTextCtrl* m_width = nullptr;
    wxTextCtrl* m_height = nullptr;
    wxSpinButton* m_widthSpin = nullptr;
    wxSpinButton* m_heightSpin = nullptr;
    wxTextCtrl* m_targetFrame = nullptr;
    wxCheckBox* m_display = nullptr;
    wxCheckBox* m_click = nullptr;
    wxWindow* m_bckgSwatch = nullptr;
    wxWindow* m_foreSwatch = nullptr;
};

}  // namespace pernoly
