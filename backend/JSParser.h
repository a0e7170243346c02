// The JavaScript link finder: CJSLex splits a script into tokens without interpreting it;
// CJSParser reports every string literal that stands alone (not joined with +) as a link
// when the crawl's include matcher matches it and its exclude matcher does not.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pernoly {

class CPageStream;
class CRefReporter;
class Matcher;

enum JSToken {
    kJSEnd = 0,
    kJSWhiteSpace = 1,
    kJSLineComment = 2,
    kJSBlockComment = 3,
    kJSNumber = 8,
    kJSString = 9,
    kJSIdentifier = 10,
    kJSPlus = 35,
    kJSError = 57,
};

class CJSLex {
public:
    CJSLex();
    // length < 0: up to the terminating zero; with copy the text is copied, else scanned in place.
    CJSLex(const char* text, long length, bool copy);
    CJSLex(const CJSLex&) = delete;
    CJSLex& operator=(const CJSLex&) = delete;

    // The next token, white space skipped unless asked for; comments are returned.
    int NextToken(bool keepWhiteSpace = false);
    int ScanToken();
    const std::string& GetStringText() const { return m_string; }
    double GetNumberValue() const { return m_number; }
    // Up to three characters on either side of the position, for diagnostics.
    std::string Context() const;

private:
    int Read();
    void PushBack(int c);
    int Peek();
    int ScanString(int quote);
    int ScanNumber(int first);
    int ScanLineComment();
    void AppendCode(unsigned value);
    int HexDigits(int count, unsigned& value);

    std::string m_copy;
    const char* m_text = nullptr;
    size_t m_length = 0;
    size_t m_pos = 0;
    unsigned char m_pushed[32];
    int m_pushedCount = 0;
    double m_number = 0;
    std::string m_string;
};

class CJSParser {
public:
    CJSParser(CRefReporter* checker, const Matcher* include, const Matcher* exclude);

    // Nothing when there is no compiled include matcher or the text is empty.
    void ParseText(const char* text, long length);
    // Reads the whole script (up to the page-size cap) and scans it; the bytes read.
    size_t ParseStream(CPageStream& stream);
    void CheckLink(const std::string& text);

private:
    CRefReporter* m_checker;
    const Matcher* m_include;
    const Matcher* m_exclude;
};

}  // namespace pernoly
