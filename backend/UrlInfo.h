// The result record of one checked URL: status, page details, links, anchors, meta data and
// key phrases. It is the checker's report sink and belongs to one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include "backend/ITaskManager.h"
#include "backend/UrlString.h"
#include "platform/Time.h"

namespace pernoly {

struct CPUrlInfoRef {
    std::string url;  // without fragment; the raw text when it did not parse
    std::string text;
    int kind = 0;
    bool badUrl = false;
    int width = -1;
    int height = -1;
    uint32_t flags = 0;
    // The link as parsed against the page's base, fragment included; in error for a bad URL.
    // Whoever reads the links on takes it from here instead of parsing the text again.
    CUrlString parsed;
    // The fragment lives in the parsed form only (a page holds many links); none for a bad URL.
    const std::string& Fragment() const;
};

// A page's links in report order: one array up to kBlock links, then more blocks of kBlock. An
// index page holds tens of thousands of links; one growing array would copy them all at each
// doubling and hold up to three times their size meanwhile. A block of kBlock links is large
// enough that the allocator maps it on its own, so it goes back to the system when the page is
// done instead of staying in the worker's heap.
class CPUrlInfoRefs {
public:
    static constexpr size_t kBlock = 4096;

    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    CPUrlInfoRef& operator[](size_t i) { return m_blocks[i / kBlock][i % kBlock]; }
    const CPUrlInfoRef& operator[](size_t i) const { return m_blocks[i / kBlock][i % kBlock]; }
    CPUrlInfoRef& emplace_back() {
        if (m_blocks.empty() || m_blocks.back().size() == kBlock) {
            m_blocks.emplace_back();
            // A page seldom has fewer links; a page past the first block has many more.
            m_blocks.back().reserve(m_blocks.size() == 1 ? 32 : kBlock);
        }
        CPUrlInfoRef& link = m_blocks.back().emplace_back();
        ++m_size;
        return link;
    }
    void clear() {
        m_blocks.clear();
        m_size = 0;
    }
    // Visits every link in order and lets each block go once its links are visited; empty after.
    template <typename Visit>
    void TakeEach(Visit visit) {
        for (std::vector<CPUrlInfoRef>& block : m_blocks) {
            for (CPUrlInfoRef& link : block) visit(link);
            std::vector<CPUrlInfoRef>().swap(block);
        }
        clear();
    }

    template <typename Owner, typename Ref>
    class Iterator {
    public:
        Iterator(Owner* owner, size_t i) : m_owner(owner), m_i(i) {}
        Ref& operator*() const { return (*m_owner)[m_i]; }
        Ref* operator->() const { return &(*m_owner)[m_i]; }
        Iterator& operator++() {
            ++m_i;
            return *this;
        }
        bool operator==(const Iterator& other) const { return m_i == other.m_i; }

    private:
        Owner* m_owner;
        size_t m_i;
    };
    using iterator = Iterator<CPUrlInfoRefs, CPUrlInfoRef>;
    using const_iterator = Iterator<const CPUrlInfoRefs, const CPUrlInfoRef>;
    iterator begin() { return {this, 0}; }
    iterator end() { return {this, m_size}; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, m_size}; }

private:
    std::vector<std::vector<CPUrlInfoRef>> m_blocks;
    size_t m_size = 0;
};

struct CPUrlInfoKey {
    std::string phrase;
    bool fromScan = false;
    bool fromMeta = false;
};

struct CPUrlInfoMeta {
    std::string name;
    std::string content;
    std::string scheme;
};

class CUrlInfo : public ITaskManager {
public:
    explicit CUrlInfo(const std::string& url);

    bool IsUnchanged() const { return m_unchanged; }
    void SetUnchanged(bool unchanged) { m_unchanged = unchanged; }
    bool IsRetryPending() const { return m_retryPending; }
    void SetRetryPending(bool pending) { m_retryPending = pending; }
    // The frontier's redirect count of the URL checked.
    int GetRedirectCount() const { return m_redirectCount; }
    void SetRedirectCount(int count) { m_redirectCount = count; }
    // The check read the URL for its links, not only whether it exists.
    bool IsRead() const { return m_read; }
    void SetRead(bool read) { m_read = read; }

    void AddLink(uint32_t urlId, const std::string& url, const std::string& text, int kind, uint32_t flags,
                 int width, int height) override;
    void SetTitle(uint32_t, const std::string& title) override { m_title = title; }
    void AddAnchor(uint32_t, const std::string& name) override { m_anchors.push_back(name); }
    void AddAuthor(uint32_t urlId, const std::string& author) override;
    void SetDescription(uint32_t, const std::string& description) override { m_description = description; }
    void AddMeta(uint32_t urlId, const std::string& name, const std::string& content, const char* scheme) override;
    void SetProtected(uint32_t, const std::string&) override { m_protected = true; }
    // Keeps the status and target and adds the target as a kind-8 link, so that it is checked;
    // the record's own status stays as the checker reported it.
    void Redirect(uint32_t urlId, uint32_t httpStatus, const std::string& target) override;
    void SetBase(uint32_t, const std::string& base) override {
        m_base = base;
        m_baseParsed = false;
    }
    void AddObjectLink(uint32_t urlId, const std::string& codeBase, const std::string& name, const std::string& text,
                       uint32_t flags, int width, int height) override;
    void SetLastModified(uint32_t, PlatformTime time) override { m_lastModified = time; }
    void SetContentType(uint32_t, const std::string& mimeType) override { m_contentType = mimeType; }
    void SetSize(uint32_t, int32_t size) override { m_size = size; }
    void AddKeyPhrase(uint32_t urlId, const std::string& phrase, bool fromMeta) override;
    void AddMetaName(uint32_t, const std::string&, const std::string&, const std::string&) override {}
    void AddHttpEquiv(uint32_t, const std::string&, const std::string&) override {}
    void ReportStatus(uint32_t urlId, uint32_t severity, uint32_t code, uint32_t stringId, const char* argument,
                      uint32_t value) override;

    const std::string& GetUrl() const { return m_url; }
    const std::string& GetBase() const { return m_base; }
    const std::string& GetTitle() const { return m_title; }
    const std::string& GetDescription() const { return m_description; }
    const std::string& GetContentType() const { return m_contentType; }
    int32_t GetSize() const { return m_size; }
    PlatformTime GetLastModified() const { return m_lastModified; }
    PlatformTime GetCheckedAt() const { return m_checkedAt; }
    const std::string& GetAuthors() const { return m_authors; }
    const std::string& GetRedirectTarget() const { return m_redirectTarget; }
    uint32_t GetRedirectStatus() const { return m_redirectStatus; }
    bool IsProtected() const { return m_protected; }
    const std::vector<std::string>& GetAnchors() const { return m_anchors; }
    // Newest first.
    const std::list<CPUrlInfoMeta>& GetMeta() const { return m_meta; }
    // Sorted without regard to ASCII case, no two equal.
    const std::vector<CPUrlInfoKey>& GetKeyPhrases() const { return m_keyPhrases; }
    // In report order.
    const CPUrlInfoRefs& GetLinks() const { return m_links; }
    // The links moved out, for the one reader that consumes the record once the check is over.
    CPUrlInfoRefs TakeLinks() { return std::move(m_links); }
    uint32_t GetSeverity() const { return m_severity; }
    uint32_t GetStatusCode() const { return m_statusCode; }
    uint32_t GetStringId() const { return m_stringId; }
    const std::string& GetMessageArgument() const { return m_messageArgument; }
    uint32_t GetStatusValue() const { return m_statusValue; }
    // The status message: the row's text with the argument, or the plain text reported.
    std::string GetStatusText() const;

private:
    std::string m_url;
    bool m_unchanged = false;
    bool m_retryPending = false;
    int m_redirectCount = 0;
    bool m_read = true;
    std::string m_base;
    // m_base parsed once for all the page's links; stale after SetBase.
    CUrlString m_parsedBase;
    bool m_baseParsed = false;
    std::string m_title;
    std::string m_description;
    std::string m_contentType;
    int32_t m_size = -1;
    PlatformTime m_lastModified = kInvalidTime;
    PlatformTime m_checkedAt;
    std::string m_authors;
    std::string m_redirectTarget;
    uint32_t m_redirectStatus = 0;
    bool m_protected = false;
    std::vector<std::string> m_anchors;
    std::list<CPUrlInfoMeta> m_meta;
    std::vector<CPUrlInfoKey> m_keyPhrases;
    CPUrlInfoRefs m_links;
    uint32_t m_severity = 2;
    uint32_t m_statusCode = 0;
    uint32_t m_stringId = 0;
    std::string m_messageArgument;
    uint32_t m_statusValue = 0;
};

}  // namespace pernoly
