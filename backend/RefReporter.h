// CRefReporter: the report operations through which the HTML parser, the tag actions and the
// script link finder hand what they find on a page to the link checker that reads it.
// The link checker base implements them; tests and fuzz targets record them.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Time.h"

namespace pernoly {

class CRefReporter {
public:
    virtual ~CRefReporter() = default;

    // Width and height are -1 when not given; flags and kinds are the shared link codes.
    virtual void AddLink(const std::string& url, const std::string& text, int kind, int flags, int width,
                         int height) = 0;
    // The link is relative to codebase (when not empty), itself relative to the page's base.
    virtual void AddLinkWithBase(const std::string& codebase, const std::string& url, const std::string& text,
                                 int kind, int flags, int width, int height) = 0;
    virtual void SetTitle(const std::string& title) = 0;
    virtual void AddAnchor(const std::string& name) = 0;
    virtual void SetBase(const std::string& href) = 0;
    virtual void AddObjectLink(const std::string& codebase, const std::string& name, const std::string& text,
                               int flags, int width, int height) = 0;
    virtual void SetLastModified(PlatformTime time) = 0;
    virtual void AddAuthor(const std::string& author) = 0;
    virtual void AddMetaKeyword(const std::string& keyword) = 0;
    virtual void SetDescription(const std::string& description) = 0;
    // scheme: nullptr when the META element has none.
    virtual void AddMeta(const std::string& name, const std::string& content, const char* scheme) = 0;
    virtual void AddForm(const std::string& name, int32_t signature) = 0;
    virtual void AddMetaName(const std::string& name, const std::string& content, const char* scheme) = 0;
    virtual void AddHttpEquiv(const std::string& name, const std::string& content) = 0;
    // Every block of page bytes read, for the key-phrase extractor.
    virtual void FeedExtract(const char* bytes, int count) = 0;
    // True once the crawl is stopping: the page is read no further.
    virtual bool IsStopping() = 0;
};

}  // namespace pernoly
