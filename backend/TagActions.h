// Tag actions: what one start tag contributes to a page's findings. The parser creates one
// for each tag the tag table knows, by the class name of its row (the run-time class
// registry), hands it the attributes and runs Execute at the end of the tag: finished (true)
// or open to gather the element's text as a description (false).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Time.h"

namespace pernoly {

class CHtmlParser;
struct CTagRow;

class CAction {
public:
    virtual ~CAction() = default;
    void Init(CHtmlParser* parser, const CTagRow* row) {
        m_parser = parser;
        m_row = row;
    }
    const CTagRow* Row() const { return m_row; }
    // Empties the action for another tag of its class; the parser reuses finished actions
    // so that a page costs no allocation per tag. The classes keep all state in this base.
    void Recycle() {
        m_pendingSlot = kNoPendingName;
        m_attributeCount = 0;
        m_collecting = false;
        m_description.clear();
        m_serverMap = false;
    }

    virtual bool Execute();
    virtual bool IsEndOf(const char* name, int length);
    virtual void EmitLinks();
    virtual void SetAttrName(const char* name, int length);
    virtual void SetAttrValue(const char* value, int length);
    virtual void AddAttrFlag(const char* name, int length);
    virtual bool IsCollectingText() { return m_collecting; }
    virtual void AppendText(const char* text, int length);
    virtual void AppendSpace();
    virtual void SetDescription(const std::string& text);
    virtual void SetServerMap() {}
    virtual void ReportIdAnchor();
    virtual void RunEventHandlers();
    virtual void AddFormFields(const char* const* names, int count);

protected:
    // The attribute's value, or null when the tag has none of that name.
    const std::string* Attr(std::string_view name) const;
    std::string& AttrSlot(const char* name, size_t length);
    // The index of the named attribute, or the free slot past them holding the name.
    size_t FindOrReserve(const char* name, size_t length);
    // Steps 2 to 5 of the base Execute: links from the URL attributes, or stay open.
    bool ExecuteLinks();
    // Trailing white space off the description; an empty one becomes the first URL.
    void PrepareDescription();
    const std::string* FirstUrlAttribute() const;
    // WIDTH, HEIGHT and ALT as link flags, sizes -1 unless a number was accepted.
    int SizeFlags(int minimum, int& width, int& height) const;

    CHtmlParser* m_parser = nullptr;
    const CTagRow* m_row = nullptr;
    // The attribute name waiting for its value, held in the slot the value will take: an
    // attribute's own slot, or the first slot past m_attributeCount for a new name.
    static constexpr size_t kNoPendingName = SIZE_MAX;
    size_t m_pendingSlot = kNoPendingName;
    // Attributes in the order first seen; a repeated one keeps its last value. Tags hold
    // few, so a short list beats a tree. Only the first m_attributeCount entries are the
    // tag's: a recycled action keeps the strings of earlier tags for their storage.
    std::vector<std::pair<std::string, std::string>> m_attributes;
    size_t m_attributeCount = 0;
    bool m_collecting = false;
    std::string m_description;
    bool m_serverMap = false;
};

class CAnchorAction : public CAction {
public:
    bool Execute() override;
    void SetServerMap() override { m_serverMap = true; }
};

class CTitleAction : public CAction {
public:
    bool Execute() override;
    void EmitLinks() override;
    void SetDescription(const std::string&) override {}
};

class CAppletAction : public CAction {
public:
    void EmitLinks() override;
};

class CBaseAction : public CAction {
public:
    bool Execute() override;
};

class CScriptAction : public CAction {
public:
    bool Execute() override;
};

class CMetaAction : public CAction {
public:
    bool Execute() override;

private:
    void SplitMetaKeywords(const std::string& text);
};

class CLinkAction : public CAction {
public:
    void EmitLinks() override;
};

class CObjectAction : public CAction {
public:
    void EmitLinks() override;
};

class CImageAction : public CAction {
public:
    bool Execute() override;
    void EmitLinks() override;
};

class CUsesAction : public CAction {
public:
    void EmitLinks() override;
};

class CBackgroundAction : public CAction {
public:
    void EmitLinks() override;
};

class CParamAction : public CAction {
public:
    void EmitLinks() override;
};

class CSpanAction : public CAction {
public:
    void EmitLinks() override;
};

class CBodyAction : public CAction {
public:
    void EmitLinks() override;
};

class CFormAction : public CAction {
public:
    bool Execute() override;
};

class CDefaultAction : public CAction {
public:
    bool Execute() override;
};

class CInputAction : public CAction {
public:
    bool Execute() override;
};

class CButtonAction : public CAction {
public:
    bool Execute() override;
};

class CTextAreaAction : public CAction {
public:
    bool Execute() override;
};

class CSelectAction : public CAction {
public:
    bool Execute() override;
};

class COptionAction : public CAction {
public:
    bool Execute() override;
};

// Registers every action class under its name; safe to call from any thread, any number of times.
void RegisterTagActions();

bool IsEventHandlerName(const std::string& name);
// "text/html" 1, "image/" 2, "audio/" 3, "video/" 2 (prefixes, any case), else 8.
int LinkKindOfMimeType(const std::string& type);
int MonthOfName(const std::string& name);
// META Last-Modified dates; kInvalidTime when the text is no such date.
PlatformTime ParseRfc1123Date(const std::string& text);
PlatformTime ParseRfc850Date(const std::string& text);
PlatformTime ParseAsctimeDate(const std::string& text);
// The URL of a META refresh CONTENT, or false when it names none.
bool ParseRefreshUrl(const std::string& content, std::string& url);

}  // namespace pernoly
