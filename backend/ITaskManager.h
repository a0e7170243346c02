// The sink through which a checker, the HTML parser and the script link finder report what
// they find about one URL. Every operation takes the URL's frontier id first.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Time.h"

namespace pernoly {

// Link kinds.
inline constexpr int kLinkHyperlink = 0;
inline constexpr int kLinkOther = 1;
inline constexpr int kLinkImage = 2;
inline constexpr int kLinkSound = 3;
inline constexpr int kLinkApplet = 4;
inline constexpr int kLinkScript = 6;
inline constexpr int kLinkObject = 7;
inline constexpr int kLinkNoTag = 8;
inline constexpr int kLinkFrame = 10;
inline constexpr int kLinkServerImageMap = 11;

// The kinds whose targets are read for their links; a target of another kind (an image, a
// sound, an applet, an object) is only checked to exist.
inline constexpr bool IsReadLinkKind(int kind) {
    return kind == kLinkHyperlink || kind == kLinkOther || kind == kLinkScript || kind == kLinkNoTag ||
           kind == kLinkFrame;
}

// Link flags.
inline constexpr uint32_t kLinkWidthGiven = 1;
inline constexpr uint32_t kLinkHeightGiven = 2;
inline constexpr uint32_t kLinkAltGiven = 4;
inline constexpr uint32_t kLinkWidthPercent = 8;
inline constexpr uint32_t kLinkHeightPercent = 16;
inline constexpr uint32_t kLinkBackground = 32;
inline constexpr uint32_t kLinkResource = 64;
inline constexpr uint32_t kLinkSpecial = 128;  // SPAN, CREDITS or LOGO link; redirect target
inline constexpr uint32_t kLinkImageMap = 256;

class ITaskManager {
public:
    virtual ~ITaskManager() = default;

    virtual void AddLink(uint32_t urlId, const std::string& url, const std::string& text, int kind, uint32_t flags,
                         int width, int height) = 0;
    virtual void SetTitle(uint32_t urlId, const std::string& title) = 0;
    virtual void AddAnchor(uint32_t urlId, const std::string& name) = 0;
    virtual void AddAuthor(uint32_t urlId, const std::string& author) = 0;
    virtual void SetDescription(uint32_t urlId, const std::string& description) = 0;
    // scheme may be null.
    virtual void AddMeta(uint32_t urlId, const std::string& name, const std::string& content,
                         const char* scheme) = 0;
    virtual void AddForm(uint32_t /*urlId*/, const std::string& /*action*/, const std::string& /*fields*/) {}
    virtual void SetProtected(uint32_t urlId, const std::string& text) = 0;
    // Reports a 30x status and adds the target as a link of kind 8.
    virtual void Redirect(uint32_t urlId, uint32_t httpStatus, const std::string& target);
    virtual void SetBase(uint32_t urlId, const std::string& base) = 0;
    virtual void AddObjectLink(uint32_t urlId, const std::string& codeBase, const std::string& name,
                               const std::string& text, uint32_t flags, int width, int height) = 0;
    virtual void SetLastModified(uint32_t urlId, PlatformTime time) = 0;
    virtual void SetContentType(uint32_t urlId, const std::string& mimeType) = 0;
    virtual void SetSize(uint32_t urlId, int32_t size) = 0;
    virtual void AddKeyPhrase(uint32_t urlId, const std::string& phrase, bool fromMeta) = 0;
    virtual void AddMetaName(uint32_t urlId, const std::string& name, const std::string& content,
                             const std::string& scheme) = 0;
    virtual void AddHttpEquiv(uint32_t urlId, const std::string& name, const std::string& content) = 0;
    // Each default calls the other, so an implementation overrides at least one.
    // Default: ReportStatus with string id 0 and the text as argument.
    virtual void ReportStatusText(uint32_t urlId, uint32_t severity, const std::string& message, uint32_t code);
    // Default: the message is the argument (string id 0), or the string with the argument as
    // "%1" (inserted verbatim), or the string alone when argument is null.
    virtual void ReportStatus(uint32_t urlId, uint32_t severity, uint32_t code, uint32_t stringId,
                              const char* argument, uint32_t value);
};

}  // namespace pernoly
