// CHtmlLexer: turns the bytes of one HTML page into callbacks (start tags, attributes, tag
// ends, end tags, content, white space, script text, stray characters).
//
// A longest-match scanner over twelve start conditions, written by hand: at each position
// only the rules of the current condition compete, the longest match wins and, among equal
// lengths, the earlier rule. Every scan looks ahead at most once past what it consumes, and
// the searches of declarations (next >, quote or --) are remembered, so that time is linear
// in the page. Text arguments point into the scan buffer, are valid only during the call
// and are not terminated at their length. Character references are resolved to UTF-8.
// One object scans one page: yylex runs once to the end of the input. Every callback's
// default does nothing and returns 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

#include "backend/PageStream.h"

namespace pernoly {

// Start conditions; the raw modes use the same numbers.
enum HtmlStartCondition {
    kHtmlInitial = 0,
    kHtmlTag = 1,
    kHtmlValue = 2,
    kHtmlDecl = 3,
    kHtmlPi = 4,
    kHtmlComment = 5,
    kHtmlDqValue = 6,
    kHtmlSqValue = 7,
    kHtmlPlaintext = 8,
    kHtmlScript = 9,
    kHtmlSkip = 10,
    kHtmlTitle = 11,
};

class CHtmlLexer {
public:
    // The output stream only receives what LexerOutput writes, which is nothing: the parser
    // passes none.
    explicit CHtmlLexer(CPageStream* input, std::ostream* output = nullptr);
    virtual ~CHtmlLexer();
    CHtmlLexer(const CHtmlLexer&) = delete;
    CHtmlLexer& operator=(const CHtmlLexer&) = delete;

    // Scans the whole input; 0 at its end.
    int yylex();

    virtual int OnTag(const char* name, int length);
    virtual int OnAttrName(const char* name, int length);
    virtual int OnAttrFlag(const char* name, int length);
    virtual int OnAttrValueName(const char* text, int length);
    virtual int OnAttrValue(const char* text, int length);
    virtual int OnTagClosed();
    virtual int OnEndTag(const char* name, int length);
    virtual int ClearValue();
    virtual int AppendValue(const char* text, int length);
    virtual int EndValue();
    virtual int OnData(const char* text, int length);
    virtual int OnLayout(const char* text, int length);
    virtual int OnOther(const char* text, int length);
    virtual int OnError(const char* text, int length);
    virtual int OnScriptBegin();
    virtual int OnScriptEnd();
    virtual int OnScript(const char* text, int length);
    virtual int SetSkipToEnd();
    virtual int SetStartCondition(int condition);
    virtual int SetRawMode(const char* name, int length);
    virtual int GetRawMode();
    virtual int ToUpper(char* text, int length);

    // Reads from the input stream: the count, 0 at the end, -1 when the stream fails.
    virtual int LexerInput(char* buffer, int maximum);
    virtual void LexerOutput(const char* text, int length);
    // Throws CPageReadError with OS error -1; the message is dropped.
    [[noreturn]] virtual void LexerError(const char* message);

protected:
    const std::string& ValueText() const { return m_value; }

private:
    // The byte k places after the current position, reading more input when needed; -1 past
    // the end of the input.
    int At(size_t k) {
        return m_pos + k < m_end ? static_cast<unsigned char>(m_buffer[m_pos + k]) : MoreAt(k);
    }
    int MoreAt(size_t k);
    char* Token() { return m_buffer.get() + m_pos; }
    // Runs one rule at the current position; false at the end of the input.
    bool Step();
    bool StepInitial(int c);
    bool StepTag(int c);
    bool StepValue(int c);
    bool StepQuoted(int c, bool single);
    bool StepComment(int c);
    bool StepDecl(int c);
    bool StepRaw(int c, const char* endName, size_t endLength);
    // The text of a TITLE element, as a browser reads it: everything up to </TITLE> is text (a
    // tag inside it too), character references resolved.
    bool StepTitle(int c);
    // Lengths of constructs starting k places ahead (0: none there).
    size_t TextRun(size_t k);
    size_t QuickTextRun();
    size_t NameLength(size_t k);
    size_t SpaceRun(size_t k);
    size_t RunOf(size_t k, unsigned mask);  // bytes whose class has a bit of mask
    size_t ReferenceLength(int& rule);
    size_t EndTagLength(size_t nameStart, const char* name, size_t length, bool anyCase);
    // The absolute offset of the next occurrence at or after from, remembered per search;
    // kNone when the input holds none.
    size_t FindAhead(size_t from, int what);
    void Reference(size_t length, int rule, bool inValue);
    void Consume(size_t length) { m_pos += length; }
    void CloseTag();

    std::string m_value;
    int m_rawMode = kHtmlInitial;
    int m_condition = kHtmlInitial;
    CPageStream* m_input;
    std::ostream* m_output;
    std::unique_ptr<char[]> m_buffer;
    size_t m_size = 0;     // capacity
    size_t m_pos = 0;      // start of the current token
    size_t m_end = 0;      // bytes held
    size_t m_base = 0;     // input offset of m_buffer[0]
    bool m_atEnd = false;  // the input has ended
    struct Search {
        size_t from = 0, found = 0;
        bool valid = false;
    } m_searches[4];
};

// A resolved character reference: 1 to 4 bytes of UTF-8, or none (length 0).
struct CEntityText {
    char text[4];
    int length;
    std::string_view View() const { return {text, static_cast<size_t>(length)}; }
};

// The length without trailing white space (blank, tab, CR, LF, VT, FF).
int TrimTrailingSpace(const char* text, int length);
// The replacement of the reference named exactly so (case-sensitive), or none.
CEntityText LookupEntityName(const char* name, int length);
// The replacement of a decimal reference: codes 1-255 that have a row, 128-159 through
// Windows-1252, 256 up to U+10FFFF as themselves; 0, a surrogate and a value past U+10FFFF
// (any number of digits) name no character and give U+FFFD, as in HTML5.
CEntityText LookupEntityCode(const char* digits, int length);
// The same for the hexadecimal digits of &#x...;.
CEntityText LookupEntityHexCode(const char* digits, int length);
// A LANGUAGE value or a MIME type as 1 JavaScript, 2 VBScript, 0 other.
int ScriptLanguageOfName(std::string_view text);
int ScriptLanguageOfType(std::string_view text);

}  // namespace pernoly
