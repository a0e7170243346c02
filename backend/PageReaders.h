// The HTML parser and the script link finder as the link checkers' content readers: each
// reads a page or script for a CRefChecker and reports what it finds through it.
#pragma once

#include "backend/RefReporter.h"

namespace pernoly {

class CPageStream;
class CRefChecker;

// Forwards every report of the page readers to a checker.
class CRefCheckerReporter : public CRefReporter {
public:
    explicit CRefCheckerReporter(CRefChecker& checker) : m_checker(checker) {}

    void AddLink(const std::string& url, const std::string& text, int kind, int flags, int width,
                 int height) override;
    void AddLinkWithBase(const std::string& codebase, const std::string& url, const std::string& text, int kind,
                         int flags, int width, int height) override;
    void SetTitle(const std::string& title) override;
    void AddAnchor(const std::string& name) override;
    void SetBase(const std::string& href) override;
    void AddObjectLink(const std::string& codebase, const std::string& name, const std::string& text, int flags,
                       int width, int height) override;
    void SetLastModified(PlatformTime time) override;
    void AddAuthor(const std::string& author) override;
    void AddMetaKeyword(const std::string& keyword) override;
    void SetDescription(const std::string& description) override;
    void AddMeta(const std::string& name, const std::string& content, const char* scheme) override;
    void AddForm(const std::string& name, int32_t signature) override;
    void AddMetaName(const std::string& name, const std::string& content, const char* scheme) override;
    void AddHttpEquiv(const std::string& name, const std::string& content) override;
    void FeedExtract(const char* bytes, int count) override;
    bool IsStopping() override;

private:
    CRefChecker& m_checker;
};

// Parses one HTML page for the checker with the crawl's script settings and matchers and
// the default script language JavaScript; the bytes read.
long ParseHtmlForChecker(CRefChecker& checker, CPageStream& stream);
// Searches one fetched script for links; the bytes read.
long ParseJavaScriptForChecker(CRefChecker& checker, CPageStream& stream);
// Makes the two the content readers of every link checker.
void InstallPageReaders();

}  // namespace pernoly
