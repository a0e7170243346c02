// Fuzz target: one page through the HTML lexer, the parser, the tag actions and the script
// link finder, and every link, codebase and base it reports through URL resolution against
// the page, as the link checker resolves them. The first byte picks the options and the read
// size; the rest is the page.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "backend/HtmlParser.h"
#include "backend/Matcher.h"
#include "backend/RefReporter.h"
#include "backend/UrlString.h"

namespace {

using namespace pernoly;

// Checks what every report promises and touches every text, so that the sanitizers see it.
class CCheckingReporter : public CRefReporter {
public:
    // Sum of the counts given to FeedExtract, compared with the page size once the parse is over.
    size_t bytes = 0;

    void AddLink(const std::string& url, const std::string& text, int kind, int flags, int width,
                 int height) override {
        // A kind runs from 0 to 10, the flags fit nine bits (0 to 511), and -1 is the lowest width
        // or height.
        if (kind < 0 || kind > 10 || flags < 0 || flags > 511 || width < -1 || height < -1) std::abort();
        const CUrlString resolved(url, &m_base);
        Touch(resolved.HasError() ? resolved.GetErrorText() : resolved.GetUrl(true));
        Touch(text);
    }
    void AddLinkWithBase(const std::string& codebase, const std::string& url, const std::string& text, int kind,
                         int flags, int width, int height) override {
        // The codebase is itself resolved against the base first, then the link against the
        // codebase. The result goes through AddLink, so it meets the same range checks as a plain
        // link.
        const CUrlString cb(codebase, &m_base);
        const CUrlString full(url, &cb);
        AddLink(full.GetUrl(true), text, kind, flags, width, height);
    }
    void SetTitle(const std::string& title) override { Touch(title); }
    void AddAnchor(const std::string& name) override { Touch(name); }
    void SetBase(const std::string& href) override {
        // Resolved against the page, not against an earlier base. One that does not resolve leaves
        // the current base in use.
        const CUrlString candidate(href, &m_page);
        if (!candidate.HasError()) m_base = CUrlString(candidate.GetUrl(true));
    }
    void AddObjectLink(const std::string& codebase, const std::string& name, const std::string& text, int, int,
                       int) override {
        Touch(codebase + name + text);
    }
    void SetLastModified(PlatformTime time) override {
        if (time < 0) std::abort();
    }
    void AddAuthor(const std::string& author) override { Touch(author); }
    void AddMetaKeyword(const std::string& keyword) override {
        if (keyword.empty()) std::abort();
        Touch(keyword);
    }
    void SetDescription(const std::string& description) override { Touch(description); }
    void AddMeta(const std::string& name, const std::string& content, const char* scheme) override {
        // The scheme may be null, which a string cannot be built from.
        Touch(name + content + (scheme ? scheme : ""));
    }
    void AddForm(const std::string& name, int32_t) override { Touch(name); }
    void AddMetaName(const std::string& name, const std::string& content, const char*) override {
        Touch(name + content);
    }
    void AddHttpEquiv(const std::string& name, const std::string& content) override { Touch(name + content); }
    void FeedExtract(const char*, int count) override {
        if (count <= 0) std::abort();
        bytes += static_cast<size_t>(count);
    }
    bool IsStopping() override { return false; }

private:
    const CUrlString m_page{"http://fuzz.example/dir/page.html"};
    CUrlString m_base{"http://fuzz.example/dir/page.html"};
    // Volatile, so that the compiler has to keep the reads in Touch although nobody uses the sum.
    volatile size_t m_sum = 0;
    void Touch(const std::string& text) {
        for (char c : text) m_sum = m_sum + static_cast<unsigned char>(c);
    }
};

const Matcher& Include() {
    // Built on the first input and shared by the later ones, so compiling the patterns does not
    // slow each run.
    static const Matcher m = [] {
        Matcher built;
        // The second pattern needs a question mark: x.dll?a fits it, x.dll alone does not.
        BuildPatternListMatcher({".*\\.(html?|gif|jpe?g|png|bmp|zip|exe|asp|pl|pdf)(\\?.*)?", ".*\\.dll\\?.*"}, built);
        return built;
    }();
    return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // Bits 0 and 1 are two switches, bits 2 and 3 a number from 0 to 3, bits 4 and 5 the read
    // size. For 0x16 the switches are off and on, the number is 1 and the stream reads 1 byte at a
    // time.
    const uint8_t options = data[0];
    const std::string page(reinterpret_cast<const char*>(data + 1), size - 1);
    static const size_t kChunks[] = {8192, 1, 7, 2048};
    // The parser is given pointers to the stream and the reporter, so both are declared before it
    // and outlive it.
    CMemoryPageStream stream(page, kChunks[(options >> 4) & 3]);
    CCheckingReporter reporter;
    CHtmlParser parser(&reporter, &stream, (options & 1) != 0, (options & 2) != 0, &Include(), nullptr,
                       (options >> 2) & 3);
    parser.Parse();
    // However the page was cut into reads, the extract feed and the parser's own count must both
    // come to the whole page.
    if (reporter.bytes != page.size() || static_cast<size_t>(parser.GetBytesRead()) != page.size()) std::abort();
    return 0;
}
