/*
 * Ties the tree applet's settings to their stored keys; one list of fields serves the modes of
 * Exchange, so loading and saving cannot drift apart.
 */
#include "generators/TreeAppletColors.h"

#include "generators/WhatNewOption.h"

namespace pernoly {

// The keys are the stored names and differ from the fields, as "NodeIm" does from m_pageImage;
// renaming one would lose touch with saved values. The numeric defaults repeat the initial values
// in the class, so change both together.
void CTreeAppletColors::Exchange(int mode, const std::string& ini, IParameterStore* db) {
    const std::string s = kSection;
    ExchangeDword(s, "Bckg", m_background, 0xFFFFFF, mode, ini, db);
    ExchangeDword(s, "ForeBckg", m_foreground, 0, mode, ini, db);
    ExchangeDword(s, "hSize", m_width, 426, mode, ini, db);
    ExchangeDword(s, "vSize", m_height, 340, mode, ini, db);
    ExchangeString(s, "OpenIm", m_openImage, "openfolder.gif", mode, ini, db);
    ExchangeString(s, "ClosedIm", m_closedImage, "closefolder.gif", mode, ini, db);
    ExchangeString(s, "NodeIm", m_pageImage, "page.gif", mode, ini, db);
    ExchangeString(s, "TargetFrame", m_targetFrame, "", mode, ini, db);
    ExchangeInt(s, "Depth", m_depth, 4, mode, ini, db);
    ExchangeInt(s, "DragType", m_dragType, 0, mode, ini, db);
    ExchangeInt(s, "OutputType", m_outputType, 0, mode, ini, db);
    ExchangeInt(s, "Display", m_display, 0, mode, ini, db);
    ExchangeInt(s, "Click", m_click, 0, mode, ini, db);
}

std::string CTreeAppletColors::ColorToRgbText(uint32_t color) {
    // Every page writes a colour's "r,g,b" the one way.
    return CWhatNewOption::ColorToRgbText(color);
}

}  // namespace pernoly
