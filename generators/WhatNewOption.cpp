/*
 * Exchanges the What's New settings with their stores through one list of keys, and turns colours
 * into text.
 */
#include "generators/WhatNewOption.h"

#include <cstdio>

namespace pernoly {

void CWhatNewOption::Exchange(int mode, const std::string& ini, IParameterStore* db) {
    const std::string s = kSection;
    // The defaults repeat the member initialisers of the class, so change both together.
    ExchangeString(s, "FontFace", m_fontFace, "Arial", mode, ini, db);
    ExchangeDword(s, "FontSize", m_fontSize, 2, mode, ini, db);
    ExchangeDword(s, "ForeColor", m_foreColor, 0, mode, ini, db);
    ExchangeDword(s, "BackColor", m_backColor, 0xFFFFFF, mode, ini, db);
    ExchangeInt(s, "ShowDate", m_showDate, 1, mode, ini, db);
    ExchangeInt(s, "ShowUrl", m_showUrl, 1, mode, ini, db);
    ExchangeInt(s, "Modified", m_modified, 30, mode, ini, db);
}

std::string CWhatNewOption::ColorToHex(uint32_t color) {
    char text[8];
    // Red is the lowest byte: 0x00FF8000 gives "0080FF". The masks hold each part to two digits,
    // so the text and its end mark fit the buffer.
    std::snprintf(text, sizeof text, "%02X%02X%02X", color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
    return text;
}

std::string CWhatNewOption::ColorToRgbText(uint32_t color) { return CIndexAppletColors::ColorToRgbText(color); }

}  // namespace pernoly
