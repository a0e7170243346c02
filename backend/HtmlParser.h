// CHtmlParser: the HTML lexer turned into a page parser. For every start tag the tag table
// knows, a tag action (TagActions.h) is created by its class name, receives the attributes
// and reports links, anchors, the title, meta data, forms and scripts through the parser to
// the checker. At most one action stays open after its tag to gather the element's text.
// Every block of page bytes read also goes to the checker's extractor.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "backend/HtmlLexer.h"
#include "platform/Time.h"

namespace pernoly {

class CAction;
class CRefReporter;
struct CTagEntry;
class Matcher;

// One row of the tag table. URL and description attribute lists end at their first null.
struct CTagRow {
    const char* name;
    int flags;  // 1: an ID attribute reports an anchor; 2: event-handler attributes are run
    const char* urlAttributes[7];
    const char* descriptionAttributes[7];
    const char* defaultDescription;  // none: nullptr
    int linkKind;
    const char* actionClass;
};

// The form being read: its name and a signature of its fields.
class CFormContext {
public:
    explicit CFormContext(const char* name) { SetName(name); }
    void SetName(const char* name) { m_name = name ? name : ""; }
    const std::string& GetName() const { return m_name; }
    // length < 0: up to the terminating zero.
    void Update(const char* text, long length);
    int32_t GetSignature() const { return static_cast<int32_t>(m_signature); }
    static bool IsFormEndTag(const char* name, int length);

private:
    std::string m_name;
    uint32_t m_signature = 42;
};

class CHtmlParser : public CHtmlLexer {
public:
    static constexpr int kActionClassSlots = 32;

    CHtmlParser(CRefReporter* checker, CPageStream* stream, bool javaScript, bool vbScript, const Matcher* include,
                const Matcher* exclude, int defaultScriptLanguage);
    ~CHtmlParser() override;

    // Runs the lexer over the whole page. An action still open at the end of the page
    // reports what it has, unless the parse was cut short by a stop or the page-size cap.
    void Parse();
    long GetBytesRead() const { return m_bytesRead; }
    bool EndedEarly() const { return m_endedEarly; }

    // None for names over 31 characters or without a row; case is ignored.
    static const CTagRow* LookupTag(const char* name, int length);

    // Operations of the actions.
    virtual void OnLink(const std::string& url, const std::string& description, int kind, int flags, int width,
                        int height);
    virtual void OnLinkWithBase(const std::string& base, const std::string& name, const std::string& description,
                                int kind, int flags, int width, int height);
    virtual void OnTitle(const std::string& title);
    virtual void OnAnchor(const std::string& name);
    virtual void OnBase(const std::string& url);
    virtual void OnObjectLink(const std::string& codebase, const std::string& name, const std::string& text,
                              int flags, int width, int height);
    virtual void OnAuthor(const std::string& author);
    virtual void OnMetaKeyword(const std::string& keyword);
    virtual void OnDescription(const std::string& description);
    virtual void OnMeta(const std::string& name, const std::string& content, const char* scheme);
    virtual void OnLastModified(PlatformTime time);
    virtual void OnMetaName(const std::string& name, const std::string& content, const char* scheme);
    virtual void OnHttpEquiv(const std::string& name, const std::string& content);
    virtual void RunJavaScript(const std::string& script);
    virtual void RunVBScript(const std::string& script);
    virtual void BeginForm(const char* name);
    virtual void AddFormField(const char* text, long length);
    virtual void EndForm();
    virtual bool IsFormOpen();

    void SetOpenActionDescription(const std::string& text);
    void MarkOpenActionServerMap();
    int GetDefaultScriptLanguage() const { return m_defaultLanguage; }
    void SetDefaultScriptLanguage(int language) { m_defaultLanguage = language; }
    void SetScriptIsJavaScript() { m_scriptIsJavaScript = true; }
    void SetScriptIsVBScript() { m_scriptIsVBScript = true; }

    int OnTag(const char* name, int length) override;
    int OnAttrName(const char* name, int length) override;
    int OnAttrFlag(const char* name, int length) override;
    int OnAttrValueName(const char* text, int length) override;
    int OnAttrValue(const char* text, int length) override;
    int OnTagClosed() override;
    int OnEndTag(const char* name, int length) override;
    int OnData(const char* text, int length) override;
    int OnLayout(const char* text, int length) override;
    int OnOther(const char* text, int length) override;
    int OnError(const char* text, int length) override;
    int OnScriptBegin() override;
    int OnScriptEnd() override;
    int OnScript(const char* text, int length) override;
    int LexerInput(char* buffer, int maximum) override;

private:
    // Finished actions are kept, one per class, and reused by the next tag of that class.
    std::unique_ptr<CAction> NewAction(const CTagEntry& entry);
    void Discard(std::unique_ptr<CAction>& action);

    std::unique_ptr<CAction> m_openAction;
    std::unique_ptr<CAction> m_currentAction;
    std::unique_ptr<CFormContext> m_form;
    CRefReporter* m_checker;
    bool m_javaScript;
    bool m_scriptIsJavaScript = false;
    bool m_vbScript;
    bool m_scriptIsVBScript = false;
    std::string m_scriptText;
    const Matcher* m_include;
    const Matcher* m_exclude;
    int m_defaultLanguage;
    long m_bytesRead = 0;
    bool m_endedEarly = false;
    std::unique_ptr<CAction> m_spareActions[kActionClassSlots];
};

}  // namespace pernoly
