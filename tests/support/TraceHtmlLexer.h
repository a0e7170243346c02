// A lexer that records every callback as "Name(text)", for lexer tests and fuzz targets.
#pragma once

#include <string>

#include "backend/HtmlLexer.h"

namespace pernoly::test {

// Turns a lexer run into one string that a test can compare. The overridden callbacks pass their
// name, and their text if they have one, to Add, which appends an entry to trace in the order the
// calls come. Nothing here empties trace, so further calls on the same object add to what is
// already there.
class CTraceLexer : public CHtmlLexer {
public:
    using CHtmlLexer::CHtmlLexer;
    std::string trace;

    int OnTag(const char* t, int n) override { return Add("Tag", t, n); }
    int OnAttrName(const char* t, int n) override { return Add("Name", t, n); }
    int OnAttrFlag(const char* t, int n) override { return Add("Flag", t, n); }
    int OnAttrValueName(const char* t, int n) override { return Add("VName", t, n); }
    int OnAttrValue(const char* t, int n) override { return Add("Value", t, n); }
    int OnTagClosed() override { return Add("Closed"); }
    int OnEndTag(const char* t, int n) override { return Add("End", t, n); }
    // The call is recorded first and then handed to the base class, whose own version this
    // override would otherwise replace.
    int ClearValue() override {
        Add("Clear");
        return CHtmlLexer::ClearValue();
    }
    int AppendValue(const char* t, int n) override {
        Add("App", t, n);
        return CHtmlLexer::AppendValue(t, n);
    }
    int OnData(const char* t, int n) override { return Add("Data", t, n); }
    int OnLayout(const char* t, int n) override { return Add("Layout", t, n); }
    int OnError(const char* t, int n) override { return Add("Error", t, n); }
    int OnScriptBegin() override { return Add("ScriptBegin"); }
    int OnScriptEnd() override { return Add("ScriptEnd"); }
    int OnScript(const char* t, int n) override { return Add("Script", t, n); }

protected:
    int Add(const char* what, const char* text = nullptr, int length = 0) {
        if (!trace.empty()) trace += ' ';
        trace += what;
        // The length bounds the text, not a terminator. A null text leaves the bare name, while a
        // non-null text of length 0 gives empty brackets: "Tag(a) Closed" against "Data()".
        if (text) trace.append("(").append(text, static_cast<size_t>(length)).append(")");
        return 1;
    }
};

}  // namespace pernoly::test
