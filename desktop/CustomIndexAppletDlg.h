// The index editor's Options page: the keyword-index applet's four colours with a live preview,
// the frame the applet opens pages in, and whether the HTML keyword index is one page. Colour
// choices mark the Java index for rebuilding at once; the sheet's OK stores the values.
#pragma once

#include <wx/panel.h>

#include <memory>

#include "settings/IndexAppletOptions.h"

class wxCheckBox;
class wxColour;
class wxTextCtrl;

namespace pernoly {

class CIndexUrlInfo;

class CCustomIndexAppletDlg : public wxPanel {
public:
    // The preview's texts, labels and entries in turn.
    static const char* const kPreviewTexts[6];

    explicit CCustomIndexAppletDlg(wxWindow* parent);

    // Before the sheet adds the page: the model, and the record loaded from its database.
    void SetIndexInfo(CIndexUrlInfo& model);

    void OnBackground();
    void OnListBackground();
    void OnListText();
    void OnLabelText();
    void OnRestoreDefault();
    // The sheet's OK; false when the store failed.
    bool Apply();

    const CIndexAppletOptions* Options() const { return m_options.get(); }
    wxWindow* Preview() const { return m_preview; }

private:
    void Choose(CIndexAppletOptions::Colour which);
    void OnPaintPreview();

    std::unique_ptr<CIndexAppletOptions> m_options;
    wxWindow* m_preview = nullptr;
    wxTextCtrl* m_targetFrame = nullptr;
    wxCheckBox* m_onePage = nullptr;
};

// A COLORREF (0x00BBGGRR) as a wx colour.
wxColour ColourOf(uint32_t colorref);

}  // namespace pernoly
