// The look of the Java tree site map: colours, size, the three node images, the link target
// and how links open; also the link depth of the site-map editor's links palette. Stored in the
// site database under "TreeAppletOptions".
#pragma once

#include <cstdint>
#include <string>

#include "backend/SaveOptions.h"

namespace pernoly {

class CTreeAppletColors : public CSaveOptions {
public:
    static constexpr const char* kSection = "TreeAppletOptions";

    // The texts start without text; a load gives them their defaults.
    CTreeAppletColors() = default;
    CTreeAppletColors(const CTreeAppletColors&) = default;
    CTreeAppletColors& operator=(const CTreeAppletColors&) = default;

    void Exchange(int mode, const std::string& iniFile, IParameterStore* database) override;

    // Colours are 0x00BBGGRR; the text is "r,g,b" in decimal.
    static std::string ColorToRgbText(uint32_t color);

    uint32_t GetBckg() const { return m_background; }
    void SetBckg(uint32_t color) { m_background = color; }
    uint32_t GetForeBckg() const { return m_foreground; }
    void SetForeBckg(uint32_t color) { m_foreground = color; }
    std::string GetBckgText() const { return ColorToRgbText(m_background); }
    std::string GetForeBckgText() const { return ColorToRgbText(m_foreground); }
    uint32_t GetHSize() const { return m_width; }
    void SetHSize(uint32_t width) { m_width = width; }
    uint32_t GetVSize() const { return m_height; }
    void SetVSize(uint32_t height) { m_height = height; }
    // Null for a field without text.
    const char* GetOpenIm() const { return TextOf(m_openImage); }
    void SetOpenIm(const char* name) { AssignString(name, m_openImage); }
    const char* GetClosedIm() const { return TextOf(m_closedImage); }
    void SetClosedIm(const char* name) { AssignString(name, m_closedImage); }
    const char* GetNodeIm() const { return TextOf(m_pageImage); }
    void SetNodeIm(const char* name) { AssignString(name, m_pageImage); }
    int32_t GetDepth() const { return m_depth; }
    void SetDepth(int32_t depth) { m_depth = depth; }
    const char* GetTargetFrame() const { return TextOf(m_targetFrame); }
    void SetTargetFrame(const char* frame) { AssignString(frame, m_targetFrame); }
    int32_t GetDisplay() const { return m_display; }
    void SetDisplay(int32_t on) { m_display = on; }
    int32_t GetClick() const { return m_click; }
    void SetClick(int32_t doubleClick) { m_click = doubleClick; }

private:
    uint32_t m_background = 0xFFFFFF;
    uint32_t m_foreground = 0;
    uint32_t m_width = 426;
    uint32_t m_height = 340;
    OptionText m_openImage;
    OptionText m_closedImage;
    OptionText m_pageImage;
    int32_t m_depth = 4;
    int32_t m_dragType = 0;    // kept with the record; no output reads it
    int32_t m_outputType = 0;  // kept with the record; no output reads it
    OptionText m_targetFrame;
    int32_t m_display = 0;  // 1: links open through a display button
    int32_t m_click = 0;    // 1: a double click opens a link
};

}  // namespace pernoly
