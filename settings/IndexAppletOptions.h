// The values of the index editor's Options page (the keyword-index applet's colours, its target
// frame and the one-page switch of the HTML index) and the change bits they set, without a
// window. The page shows these values and calls these operations.
#pragma once

#include <string>

#include "settings/Options.h"

namespace pernoly {

class CIndexUrlInfo;

class CIndexAppletOptions {
public:
    enum Colour { kBckg, kListBckg, kListText, kLabelText };

    // Loads the site's record from the model's database.
    explicit CIndexAppletOptions(CIndexUrlInfo& model);

    COLORREF GetColour(Colour which) const;
    // A colour chosen in the colour dialog: the Java index must be generated again.
    void ChooseColour(Colour which, COLORREF colour);
    // The default colours; the target frame and the one-page switch keep their values.
    void RestoreDefault();
    const std::string& GetTargetFrame() const { return m_targetFrame; }
    void SetTargetFrame(const std::string& frame) { m_targetFrame = frame; }
    bool GetOnePage() const { return m_onePage; }
    void SetOnePage(bool on) { m_onePage = on; }
    bool IsModified() const { return m_modified; }

    // The sheet's OK: the HTML index bit when the one-page switch differs from the stored one,
    // then the values stored (an empty target frame as no text). False when the store failed.
    bool Apply();

    const CIndexAppletColors& Record() const { return m_record; }

private:
    CIndexUrlInfo& m_model;
    CIndexAppletColors m_record;
    COLORREF m_colours[4];
    std::string m_targetFrame;
    bool m_onePage = false;
    bool m_modified = false;
};

// Customize Site Map: a width or height typed as decimal digits within 0..999 (the spin arrows
// stop at 100, typing does not); false for anything else.
bool ParseAppletSize(const std::string& text, int& value);
// The chosen image as the applet names it: the file's name without its folder.
std::string AppletImageName(const std::string& path);

}  // namespace pernoly
