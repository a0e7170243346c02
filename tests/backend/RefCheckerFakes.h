// A crawl around one link checker, made of small fakes: a URL, its frontier group and a crawl
// driver that keeps every finished result.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "backend/ConnectOptions.h"
#include "backend/RefChecker.h"
#include "backend/ScanOptions.h"
#include "backend/UrlInfo.h"
#include "backend/UrlString.h"
#include "platform/InternetSession.h"

namespace pernoly::test {

// Parses its text once, in the constructor, and then hands out the stored parts. The public fields
// are set by a test to shape the check, or read afterwards to see what the checker asked for.
class FakeUrl : public IRefCheckUrl {
public:
    explicit FakeUrl(const std::string& text, int kind = kLinkHyperlink, uint32_t id = 1)
        : m_text(text), m_kind(kind), m_id(id) {
        CUrlString u(text);
        m_path = u.GetPath();
        m_params = u.GetParams();
        m_query = u.GetQuery();
        m_fragment = u.GetFragment();
        // Text that does not parse is handed on as written, so a test can still give the checker a
        // malformed URL.
        m_whole = u.HasError() ? text : u.GetUrl(true);
    }
    uint32_t GetUrlId() const override { return m_id; }
    std::string GetUrl() const override { return m_whole; }
    std::string GetPath() const override { return m_path; }
    std::string GetParams() const override { return m_params; }
    std::string GetQuery() const override { return m_query; }
    std::string GetFragment() const override { return m_fragment; }
    int GetLinkKind() const override { return m_kind; }
    int GetRedirectCount() const override { return redirectCount; }
    bool WantsContent() const override { return wantsContent; }
    // Derived from postData, so an empty body counts as no post at all.
    bool HasPostData() const override { return !postData.empty(); }
    std::string GetPostData() const override { return postData; }
    int GetAttemptCount() const override { return attempts; }
    // Counts the call and also sets the retried flag, while MarkRetried sets the flag alone;
    // requeued therefore tells the two apart. The attempt count does not move, so a test that
    // needs a later attempt sets attempts itself.
    void Requeue() override {
        ++requeued;
        retried = true;
    }
    void MarkRetried() override { retried = true; }
    bool IsRetried() const override { return retried; }

    int redirectCount = 0;
    bool wantsContent = true;
    std::string postData;
    int attempts = 1;
    int requeued = 0;
    bool retried = false;

private:
    std::string m_text, m_whole, m_path, m_params, m_query, m_fragment;
    int m_kind;
    uint32_t m_id;
};

// Holds the state that checks of one host share: whether it was reached or is bad, its HTTP
// version and how it answers HEAD. Pass the same group to several checks to carry that state over,
// or a new one to start clean.
class FakeGroup : public IRefCheckGroup {
public:
    explicit FakeGroup(const std::string& url) {
        CUrlString u(url);
        scheme = u.GetSchemeCode();
        host = u.GetHost();
        port = u.GetPort();
        user = u.GetUser();
        password = u.GetPassword();
        prefix = u.GetRoot(false);
    }
    int GetSchemeCode() const override { return scheme; }
    std::string GetHostName() const override { return host; }
    uint16_t GetPort() const override { return port; }
    std::string GetUser() const override { return user; }
    std::string GetPassword() const override { return password; }
    std::string GetUrlPrefix() const override { return prefix; }
    bool IsHostBad() const override { return bad; }
    void SetHostBad() override { bad = true; }
    bool IsHostReached() const override { return reached; }
    void SetHostReached() override { reached = true; }
    bool IgnoresCertificateProblems() const override { return ignoreCerts; }
    void SetIgnoreCertificateProblems() override { ignoreCerts = true; }
    int GetHttpVersion() const override { return httpVersion; }
    void SetHttpVersion(int v) override {
        // The first non-zero version sticks: after SetHttpVersion(2), a later SetHttpVersion(1)
        // changes nothing.
        if (httpVersion == 0) httpVersion = v;
    }
    // Only the value 2 gives "HTTP/1.0"; the initial 0 gives "HTTP/1.1" too.
    std::string GetHttpVersionString() const override { return httpVersion == 2 ? "HTTP/1.0" : "HTTP/1.1"; }
    // Two refusals with no acceptance turn this on. One accepted HEAD turns it off for good, as
    // the counting calls only go up: 2 refused and 0 accepted is true, 5 refused and 1 accepted is
    // false.
    bool PreferGet() const override { return headRefused >= 2 && headAccepted == 0; }
    void CountHeadAccepted() override { ++headAccepted; }
    void CountHeadRefused() override { ++headRefused; }

    int scheme = -1;
    std::string host, user, password, prefix;
    uint16_t port = 0;
    bool bad = false, reached = false, ignoreCerts = false;
    int httpVersion = 0, headAccepted = 0, headRefused = 0;
};

// Records the text fed to it and gives every distinct word of it back as a phrase.
class FakeExtractDoc : public IRefExtractDoc {
public:
    // Both pointers are borrowed and written through, so their targets must outlive the document.
    explicit FakeExtractDoc(std::string* fed, bool* html) : m_fed(fed), m_html(html) {}
    void BeginHtml() override { *m_html = true; }
    void AddText(const char* bytes, int count) override { m_fed->append(bytes, static_cast<size_t>(count)); }
    // Gives one fixed phrase whatever was fed, even nothing, so a test can tell that extraction
    // ran by counting a single key phrase.
    void Extract() override { m_phrases = {"phrase"}; }
    int GetPhraseCount() const override { return static_cast<int>(m_phrases.size()); }
    // The index is not checked and must be below GetPhraseCount(). The pointer lives as long as
    // the stored phrase does.
    const char* GetPhrase(int i) const override { return m_phrases[static_cast<size_t>(i)].c_str(); }

private:
    std::string* m_fed;
    bool* m_html;
    std::vector<std::string> m_phrases;
};

// Stands in for the crawl: a test fills in the options, passes the driver to a checker and reads
// back what was recorded. The recorded data is never cleared, so it adds up over the checks made
// with one driver.
class FakeDriver : public IRefCheckDriver {
public:
    const CConnectOptions& GetConnectOptions() const override { return connect; }
    const CScanOptions& GetScanOptions() const override { return scan; }
    // Null until OpenSession() has been called; the driver keeps ownership.
    CInternetSession* GetSession() const override { return session.get(); }
    bool IsStopping() const override { return stopping; }
    // Notes the requested pause and returns at once, so tests of waiting take no real time.
    void IdleWait(int seconds) override { waits.push_back(seconds); }
    const Matcher* GetIncludeMatcher() const override { return nullptr; }
    const Matcher* GetExcludeMatcher() const override { return nullptr; }
    int GetActiveTaskCount() const override { return activeTasks; }
    // Documents of one driver all write to the same extracted string and HTML flag, so a second
    // document's text follows the first's and the flag stays on once set.
    std::unique_ptr<IRefExtractDoc> NewExtractorDoc() override {
        ++extractDocs;
        return std::make_unique<FakeExtractDoc>(&extracted, &extractedAsHtml);
    }
    uint32_t ErrorDialog(uint32_t, uint32_t) override { return InternetErrorDialog(0, 0); }
    // Stores a copy, so the result can still be read after the checker is gone.
    void OnUrlChecked(CUrlInfo& result) override { results.push_back(result); }

    void OpenSession(InternetSessionSettings settings = {}) {
        // A timeout of 0 becomes 5000 ms and any other value is kept. The settings came by value,
        // so the caller's copy is untouched.
        settings.connectTimeoutMs = settings.connectTimeoutMs ? settings.connectTimeoutMs : 5000;
        session = std::make_unique<CInternetSession>(settings);
    }
    // Needs at least one finished result, as back() on an empty vector is undefined. The reference
    // may dangle once another result is stored.
    const CUrlInfo& Last() const { return results.back(); }

    CConnectOptions connect;
    CScanOptions scan;
    std::unique_ptr<CInternetSession> session;
    // Atomic, so a test may set it from another thread while a check is reading it.
    std::atomic<bool> stopping{false};
    std::vector<int> waits;
    int activeTasks = 1;
    int extractDocs = 0;
    std::string extracted;
    bool extractedAsHtml = false;
    std::vector<CUrlInfo> results;
};

// Runs one URL through a fresh checker of its group and gives the result.
inline const CUrlInfo& CheckOne(FakeDriver& driver, FakeGroup& group, FakeUrl& url) {
    auto checker = CRefChecker::Create(driver, nullptr, group);
    if (checker->BeginCheck(&url)) checker->Check();
    // Runs even when BeginCheck returned false, because a check cut short there also has a result
    // to deliver, and Last() depends on it.
    checker->EndCheck();
    return driver.Last();
}

}  // namespace pernoly::test
