// The site's What's New settings: the look of the table rows, the page colours and the age
// limit of a listed page. Stored in the site database under "WhatNewOptions".
#pragma once

#include <cstdint>
#include <string>

#include "settings/Options.h"

namespace pernoly {

class CWhatNewOption : public CSaveOptions {
    PERNOLY_OPTION_RECORD(CWhatNewOption)

public:
    static constexpr const char* kSection = "WhatNewOptions";

    CWhatNewOption() = default;
    CWhatNewOption(const CWhatNewOption&) = default;
    CWhatNewOption& operator=(const CWhatNewOption&) = default;

    void Exchange(int mode, const std::string& iniFile, IParameterStore* database) override;

    // Colours are 0x00BBGGRR. Six upper-case hex digits, red first; bits above 24 are ignored.
    static std::string ColorToHex(uint32_t color);
    // "r,g,b" in decimal.
    static std::string ColorToRgbText(uint32_t color);

    const char* GetFontFace() const { return TextOf(m_fontFace); }
    void SetFontFace(const char* face) { AssignString(face, m_fontFace); }
    uint32_t GetFontSize() const { return m_fontSize; }
    void SetFontSize(uint32_t size) { m_fontSize = size; }
    uint32_t GetForeColor() const { return m_foreColor; }
    void SetForeColor(uint32_t color) { m_foreColor = color; }
    uint32_t GetBackColor() const { return m_backColor; }
    void SetBackColor(uint32_t color) { m_backColor = color; }
    int32_t GetShowDate() const { return m_showDate; }
    void SetShowDate(int32_t on) { m_showDate = on; }
    int32_t GetShowUrl() const { return m_showUrl; }
    void SetShowUrl(int32_t on) { m_showUrl = on; }
    int32_t GetModified() const { return m_modified; }
    void SetModified(int32_t days) { m_modified = days; }

private:
    OptionText m_fontFace = std::string("Arial");
    uint32_t m_fontSize = 2;
    uint32_t m_foreColor = 0;
    uint32_t m_backColor = 0xFFFFFF;
    int32_t m_showDate = 1;
    int32_t m_showUrl = 1;
    int32_t m_modified = 30;
};

}  // namespace pernoly
