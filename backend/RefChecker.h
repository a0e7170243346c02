// CRefChecker: the check of one URL taken from the frontier, and the base of one checker class
// per scheme. A worker runs BeginCheck, then Check when BeginCheck answered true, then always
// EndCheck. The checker reports into the URL's result record through a severity gate, passes
// on what the page readers find, feeds content to the key-phrase extractor and turns every
// failure into a status code; EndCheck hands the record to the crawl's owner.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "backend/RefCheckerHost.h"
#include "backend/RefReporter.h"
#include "backend/TranslatingFile.h"
#include "platform/Time.h"

namespace pernoly {

class ITaskManager;
class CUrlInfo;

// Page content as the readers get it: UTF-8 out of the fetched bytes, at most a fixed number
// of bytes per page so that a mislabelled huge file cannot exhaust memory; RawCount is what
// was taken from the source (the size reported for the URL).
class CRefContentStream : public CPageStream {
public:
    static constexpr uint64_t kPageCap = 64ull << 20;
    // The warning of a page whose read stopped at the cap.
    static constexpr const char* kCapText = "Only the first 64 MB of the page were read";
    CRefContentStream(CFile& source, const std::string& declaredCharset, uint64_t cap = kPageCap);
    ~CRefContentStream() override;
    size_t Read(void* buffer, size_t count) override;
    uint64_t RawCount() const;
    // True when the source holds more than the cap (the readers' own limits stop at the same
    // size, so one more byte is asked for).
    bool ReachedCap();
    // The source's failure that a reader may have turned into its own error; rethrown by
    // RethrowFailure so that the URL gets the real cause.
    void RethrowFailure() const {
        if (m_failure) std::rethrow_exception(m_failure);
    }

private:
    std::unique_ptr<CFile> m_utf8;
    uint64_t m_cap;
    uint64_t m_delivered = 0;
    bool m_capped = false;
    std::exception_ptr m_failure;
};

class CRefChecker : public CRefReporter {
public:
    // The checker class for the group's scheme code: 1 FTP, 3 and 4 HTTP, 5 file, 7 mailto,
    // any other the checker of unsupported schemes. The caller owns it.
    static std::unique_ptr<CRefChecker> Create(IRefCheckDriver& driver, ITaskManager* sink,
                                               IRefCheckGroup& group);

    CRefChecker(IRefCheckDriver& driver, ITaskManager* sink, IRefCheckGroup& group);
    ~CRefChecker() override;
    CRefChecker(const CRefChecker&) = delete;
    CRefChecker& operator=(const CRefChecker&) = delete;

    virtual bool BeginCheck(IRefCheckUrl* url);
    virtual void Check();
    virtual void EndCheck();
    // A check may leave its page in memory to be read on another worker: Check then returns
    // with the read pending, FinishRead reads it, and EndCheck follows as always.
    virtual bool IsReadPending() const { return false; }
    virtual void FinishRead() {}

    // Key-phrase extraction of one page's content, in this order:
    // BeginExtract takes a fresh extractor document from the driver (none when the engine could
    // not make one, and then every later step does nothing). StartExtract puts the document in
    // HTML mode, so the engine filters the markup; plain text skips it. FeedExtract adds content
    // bytes. EndExtract runs the engine and, when keep is true, reports the phrases; the
    // document is freed either way.
    virtual void BeginExtract();
    virtual void StartExtract();
    void FeedExtract(const char* bytes, int count) override;
    virtual void EndExtract(bool keep);

    // Exception reports; while the crawl stops each records "Cancelled by user" instead.
    virtual void ReportException(uint32_t severity, const std::exception& e);
    virtual void ReportExceptionMessage(uint32_t severity, const std::exception& e);
    virtual void ReportExceptionCode(uint32_t code, const std::exception& e);

    // Reports (the page readers' operations among them).
    void AddLink(const std::string& url, const std::string& text, int kind, int flags, int width,
                 int height) override;
    void AddLinkWithBase(const std::string& codebase, const std::string& url, const std::string& text,
                         int kind, int flags, int width, int height) override;
    void SetTitle(const std::string& title) override;
    void AddAnchor(const std::string& name) override;
    void SetBase(const std::string& href) override;
    void AddObjectLink(const std::string& codebase, const std::string& name, const std::string& text,
                       int flags, int width, int height) override;
    void SetLastModified(PlatformTime time) override;
    void SetContentType(const std::string& type);
    void SetSize(int64_t size);
    void AddAuthor(const std::string& author) override;
    void AddMetaKeyword(const std::string& keyword) override;
    void SetDescription(const std::string& description) override;
    void AddMeta(const std::string& name, const std::string& content, const char* scheme) override;
    void AddForm(const std::string& action, int32_t signature) override;
    void AddMetaName(const std::string& name, const std::string& content, const char* scheme) override;
    void AddHttpEquiv(const std::string& name, const std::string& content) override;
    void SetProtected(const std::string& text);
    void Redirect(uint32_t httpStatus, const std::string& target);
    // Through the severity gate; insert may be null.
    void ReportStatus(uint32_t code, const char* insert = nullptr, uint32_t value = 0);
    void ReportStatus(uint32_t code, const std::string& insert, uint32_t value = 0) {
        ReportStatus(code, insert.c_str(), value);
    }
    bool MayReport(uint32_t severity) const;

    std::string GetBaseUrl() const;
    CInternetSession* GetSession() const { return m_driver.GetSession(); }
    bool IsStopping() override { return m_driver.IsStopping(); }
    void IdleWait(int seconds) { m_driver.IdleWait(seconds); }
    void RequeueForRetry();
    void MarkRetried();

    // Content readers; each reports the raw size read.
    void ParseHtml(CRefContentStream& stream);
    void ParseJavaScript(CRefContentStream& stream);
    void FeedText(CRefContentStream& stream);
    // The HTML, plain-text or script order of extraction over a stream; false when reading
    // failed (the failure is reported and the phrases dropped).
    enum class ContentKind { kHtml, kText, kScript };
    void ReadContent(CRefContentStream& stream, ContentKind kind);

    IRefCheckDriver& GetDriver() const { return m_driver; }
    IRefCheckGroup& GetGroup() const { return m_group; }
    IRefCheckUrl* GetUrl() const { return m_url; }
    CUrlInfo* GetResult() const { return m_result.get(); }
    uint32_t GetRecordedSeverity() const { return m_recordedSeverity; }

protected:
    uint32_t UrlId() const;

    IRefCheckDriver& m_driver;
    ITaskManager* m_sink;
    IRefCheckGroup& m_group;
    IRefCheckUrl* m_url = nullptr;
    std::unique_ptr<CUrlInfo> m_result;
    std::unique_ptr<IRefExtractDoc> m_extractorDoc;
    uint32_t m_recordedSeverity = 1;
    std::string m_baseUrl;
};

// Every scheme without a checker of its own: "Unsupported internet scheme".
class COtherRefChecker : public CRefChecker {
public:
    using CRefChecker::CRefChecker;
    void Check() override;
};

// Not created by the crawl: "Bad URL Syntax".
class CBadRefChecker : public CRefChecker {
public:
    using CRefChecker::CRefChecker;
    void Check() override;
};

// mailto: the address is checked by its syntax alone; nothing is sent.
class CMailtoRefChecker : public CRefChecker {
public:
    using CRefChecker::CRefChecker;
    void Check() override;
};

// The text of an exception for a status insert: the internet error's text, the file error's
// message or what() (at most maxBytes of UTF-8, control characters blanked).
std::string ExceptionInsert(const std::exception& e, size_t maxBytes);

}  // namespace pernoly
