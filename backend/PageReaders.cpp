/*
 * Lets the HTML parser and the script link finder work for a CRefChecker. Each entry point puts a
 * forwarding reporter on the stack, takes the script settings and link matchers it needs from the
 * checker's driver, runs the parser over the stream and returns its byte count. What the parser
 * finds goes through the reporter to the checker's method of the same name, with the arguments
 * unchanged. InstallPageReaders registers both entry points.
 */
#include "backend/PageReaders.h"

#include "backend/HtmlParser.h"
#include "backend/JSParser.h"
#include "backend/RefChecker.h"
#include "backend/RefCheckerHost.h"
#include "backend/ScanOptions.h"

namespace pernoly {

void CRefCheckerReporter::AddLink(const std::string& url, const std::string& text, int kind, int flags, int width,
                                  int height) {
    m_checker.AddLink(url, text, kind, flags, width, height);
}
void CRefCheckerReporter::AddLinkWithBase(const std::string& codebase, const std::string& url,
                                          const std::string& text, int kind, int flags, int width, int height) {
    m_checker.AddLinkWithBase(codebase, url, text, kind, flags, width, height);
}
void CRefCheckerReporter::SetTitle(const std::string& title) { m_checker.SetTitle(title); }
void CRefCheckerReporter::AddAnchor(const std::string& name) { m_checker.AddAnchor(name); }
void CRefCheckerReporter::SetBase(const std::string& href) { m_checker.SetBase(href); }
void CRefCheckerReporter::AddObjectLink(const std::string& codebase, const std::string& name,
                                        const std::string& text, int flags, int width, int height) {
    m_checker.AddObjectLink(codebase, name, text, flags, width, height);
}
void CRefCheckerReporter::SetLastModified(PlatformTime time) { m_checker.SetLastModified(time); }
void CRefCheckerReporter::AddAuthor(const std::string& author) { m_checker.AddAuthor(author); }
void CRefCheckerReporter::AddMetaKeyword(const std::string& keyword) { m_checker.AddMetaKeyword(keyword); }
void CRefCheckerReporter::SetDescription(const std::string& description) { m_checker.SetDescription(description); }
void CRefCheckerReporter::AddMeta(const std::string& name, const std::string& content, const char* scheme) {
    m_checker.AddMeta(name, content, scheme);
}
void CRefCheckerReporter::AddForm(const std::string& name, int32_t signature) { m_checker.AddForm(name, signature); }
void CRefCheckerReporter::AddMetaName(const std::string& name, const std::string& content, const char* scheme) {
    m_checker.AddMetaName(name, content, scheme);
}
void CRefCheckerReporter::AddHttpEquiv(const std::string& name, const std::string& content) {
    m_checker.AddHttpEquiv(name, content);
}
void CRefCheckerReporter::FeedExtract(const char* bytes, int count) { m_checker.FeedExtract(bytes, count); }
// The one call whose answer flows back: the parser learns from the checker here whether to stop.
bool CRefCheckerReporter::IsStopping() { return m_checker.IsStopping(); }

// The parser holds a pointer to the local reporter, so the reporter is declared first and is
// destroyed last. The size is only returned and not recorded through SetSize, which is left to the
// caller.
long ParseHtmlForChecker(CRefChecker& checker, CPageStream& stream) {
    CRefCheckerReporter reporter(checker);
    const IRefCheckDriver& driver = checker.GetDriver();
    const CScanOptions& options = driver.GetScanOptions();
    CHtmlParser parser(&reporter, &stream, options.GetJavaScript(), options.GetVBScript(), driver.GetIncludeMatcher(),
                       driver.GetExcludeMatcher(), 1);
    parser.Parse();
    return parser.GetBytesRead();
}

// The JavaScript option is not consulted here, whereas CRefChecker::ParseJavaScript returns early
// when it is off; a caller that wants the option obeyed has to test it first.
long ParseJavaScriptForChecker(CRefChecker& checker, CPageStream& stream) {
    CRefCheckerReporter reporter(checker);
    const IRefCheckDriver& driver = checker.GetDriver();
    return static_cast<long>(
        CJSParser(&reporter, driver.GetIncludeMatcher(), driver.GetExcludeMatcher()).ParseStream(stream));
}

void InstallPageReaders() { SetRefContentReaders({&ParseHtmlForChecker, &ParseJavaScriptForChecker}); }

}  // namespace pernoly
