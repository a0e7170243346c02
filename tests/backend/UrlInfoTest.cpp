/*
 * Checks the record that collects what is reported about one page: links, authors, meta entries,
 * key phrases, status and redirects. The tests feed a CUrlInfo through its reporting calls and
 * read the result back through its getters, so the order of calls matters where a later report
 * changes how links resolve or replaces a status. Relative links are resolved when they are added,
 * against the page's own URL or the base set by then. A small recording sink covers the other
 * side, the default methods of ITaskManager that turn redirects and numbered messages into plain
 * links and status texts.
 */
#include "backend/UrlInfo.h"

#include "backend/LinkStatus.h"

#include <gtest/gtest.h>

using namespace pernoly;

namespace {
// A sink that only keeps what the interface's defaults hand on.
class RecordingSink : public ITaskManager {
public:
    // Joins url, text, kind and flags with "|" so that a test can compare a whole call as one
    // string; the page id and the last two integers are dropped.
    void AddLink(uint32_t, const std::string& url, const std::string& text, int kind, uint32_t flags, int, int) override {
        links.push_back(url + "|" + text + "|" + std::to_string(kind) + "|" + std::to_string(flags));
    }
    // The empty overrides below are there so that the class can be instantiated; the tests look at
    // nothing but the two vectors.
    void SetTitle(uint32_t, const std::string&) override {}
    void AddAnchor(uint32_t, const std::string&) override {}
    void AddAuthor(uint32_t, const std::string&) override {}
    void SetDescription(uint32_t, const std::string&) override {}
    void AddMeta(uint32_t, const std::string&, const std::string&, const char*) override {}
    void SetProtected(uint32_t, const std::string&) override {}
    void SetBase(uint32_t, const std::string&) override {}
    void AddObjectLink(uint32_t, const std::string&, const std::string&, const std::string&, uint32_t, int,
                       int) override {}
    void SetLastModified(uint32_t, PlatformTime) override {}
    void SetContentType(uint32_t, const std::string&) override {}
    void SetSize(uint32_t, int32_t) override {}
    void AddKeyPhrase(uint32_t, const std::string&, bool) override {}
    void AddMetaName(uint32_t, const std::string&, const std::string&, const std::string&) override {}
    void AddHttpEquiv(uint32_t, const std::string&, const std::string&) override {}
    // Stored as severity, message and code, the message exactly as it arrives, so an unexpanded
    // "%1" stays visible to the test.
    void ReportStatusText(uint32_t, uint32_t severity, const std::string& message, uint32_t code) override {
        statuses.push_back(std::to_string(severity) + "|" + message + "|" + std::to_string(code));
    }
    std::vector<std::string> links, statuses;
};
}  // namespace

TEST(UrlInfoTest, LinksResolveAgainstOwnUrlOrBase) {
    CUrlInfo info("http://h/a/b.htm");
    info.AddLink(1, "c.htm#sec", "C", kLinkHyperlink, 0, -1, -1);
    info.AddLink(1, "http://h_/x", "bad", kLinkImage, kLinkAltGiven, 10, 20);
    info.SetBase(1, "http://other/dir/");
    info.AddLink(1, "d.htm", "D", kLinkHyperlink, 0, -1, -1);
    info.AddLink(1, "http://u:pw@h/secret", "", kLinkHyperlink, 0, -1, -1);
    ASSERT_EQ(info.GetLinks().size(), 4u);
    EXPECT_EQ(info.GetLinks()[0].url, "http://h/a/c.htm");
    // The part after "#" is split off the stored URL and kept apart, so two links to different
    // sections of a page share one url value.
    EXPECT_EQ(info.GetLinks()[0].Fragment(), "sec");
    EXPECT_FALSE(info.GetLinks()[0].badUrl);
    EXPECT_EQ(info.GetLinks()[1].url, "http://h_/x");
    // The underscore in the host makes the URL invalid, yet the link is kept with its text, width
    // and flags, and is marked instead of dropped.
    EXPECT_TRUE(info.GetLinks()[1].badUrl);
    EXPECT_EQ(info.GetLinks()[1].width, 10);
    EXPECT_EQ(info.GetLinks()[1].flags, kLinkAltGiven);
    EXPECT_EQ(info.GetLinks()[2].url, "http://other/dir/d.htm");
    // Link texts that leave the record carry no credentials.
    EXPECT_EQ(info.GetLinks()[3].url, "http://h/secret");
    // A link that does not parse has no fragment, whatever its text holds after a "#".
    info.AddLink(1, "http://h_/y#frag", "bad", kLinkHyperlink, 0, -1, -1);
    EXPECT_TRUE(info.GetLinks()[4].badUrl);
    EXPECT_EQ(info.GetLinks()[4].Fragment(), "");
}

// A page of many links keeps them in report order past the first block and in a copy, and the
// record taken from it sees each link once, in order.
TEST(UrlInfoTest, ManyLinksKeepTheirOrderAcrossBlocks) {
    // Three full blocks and five links more, so that the last block is partly filled.
    const size_t n = 3 * CPUrlInfoRefs::kBlock + 5;
    CUrlInfo info("http://h/index.htm");
    for (size_t i = 0; i < n; ++i) info.AddLink(1, "p" + std::to_string(i) + ".htm", "", kLinkHyperlink, 0, -1, -1);
    const CUrlInfo copy = info;
    // The cast gives both list elements the same pointer type, which the braced list needs for
    // deduction. The copy must hold its own full set of links, and this is checked before the
    // original is emptied below.
    for (const CUrlInfo* page : {static_cast<const CUrlInfo*>(&info), &copy}) {
        const CPUrlInfoRefs& links = page->GetLinks();
        ASSERT_EQ(links.size(), n);
        // Looks at both sides of the first block boundary as well as the two ends, where an error
        // in the index arithmetic would show.
        for (size_t i : {size_t{0}, CPUrlInfoRefs::kBlock - 1, CPUrlInfoRefs::kBlock, n - 1})
            EXPECT_EQ(links[i].url, "http://h/p" + std::to_string(i) + ".htm") << i;
        size_t i = 0;
        // Iteration must agree with indexing. ASSERT_EQ evaluates its arguments once, so i
        // advances by one per link, and the check after the loop catches an iterator that stops
        // early.
        for (const CPUrlInfoRef& link : links) ASSERT_EQ(link.url, links[i++].url);
        EXPECT_EQ(i, n);
    }
    CPUrlInfoRefs taken = info.TakeLinks();
    size_t next = 0;
    // The number in each URL equals the count of links seen so far, so a skipped, repeated or
    // reordered link fails here.
    taken.TakeEach([&](CPUrlInfoRef& link) { EXPECT_EQ(link.url, "http://h/p" + std::to_string(next++) + ".htm"); });
    EXPECT_EQ(next, n);
    EXPECT_TRUE(taken.empty());
    // A container that has been emptied can be filled again, starting from index 0.
    taken.emplace_back().url = "again";
    EXPECT_EQ(taken[0].url, "again");
}

TEST(UrlInfoTest, ObjectLinksAuthorsMetaAndStatus) {
    CUrlInfo info("http://h/p/x.htm");
    // The code base counts as a directory with or without its trailing slash; resolved as a plain
    // relative URL, "classes" would be replaced by the file name. An empty one leaves the page's
    // own directory.
    info.AddObjectLink(1, "classes", "Applet.class", "t", 0, 1, 2);
    info.AddObjectLink(1, "classes/", "Applet.class", "t", 0, 1, 2);
    info.AddObjectLink(1, "", "Applet.class", "t", 0, 1, 2);
    ASSERT_EQ(info.GetLinks().size(), 3u);
    EXPECT_EQ(info.GetLinks()[0].url, "http://h/p/classes/Applet.class");
    EXPECT_EQ(info.GetLinks()[1].url, "http://h/p/classes/Applet.class");
    EXPECT_EQ(info.GetLinks()[2].url, "http://h/p/Applet.class");
    EXPECT_EQ(info.GetLinks()[0].kind, kLinkApplet);

    info.AddAuthor(1, "A");
    info.AddAuthor(1, "B");
    EXPECT_EQ(info.GetAuthors(), "A, B");
    // The scheme may be null. New entries go to the front, so after the second call front() is n2.
    info.AddMeta(1, "n1", "c1", nullptr);
    info.AddMeta(1, "n2", "c2", "s2");
    EXPECT_EQ(info.GetMeta().front().name, "n2");
    EXPECT_EQ(info.GetMeta().front().scheme, "s2");
    // These are the values of a record that has had no status, size or date reported, so they must
    // be read before the reports below.
    EXPECT_EQ(info.GetSeverity(), 2u);
    EXPECT_EQ(info.GetSize(), -1);
    EXPECT_EQ(info.GetLastModified(), kInvalidTime);

    // The argument is full of format characters on purpose: it is inserted into message 756 as
    // plain text and must not be expanded a second time.
    info.ReportStatus(1, 0x3000000, kStatusFileOpenFailed, 756, "%s%1%20", 9);
    EXPECT_EQ(info.GetStatusText(), "Could not open file: %s%1%20");
    EXPECT_EQ(info.GetStatusValue(), 9u);
    info.ReportStatusText(1, 3, "plain %1", kStatusHttpOk);
    // A ready-made text has no message number, so the id is 0 and the text itself is kept as the
    // argument, with its "%1" untouched.
    EXPECT_EQ(info.GetStringId(), 0u);
    EXPECT_EQ(info.GetMessageArgument(), "plain %1");
    EXPECT_EQ(info.GetStatusCode(), kStatusHttpOk);
}

TEST(UrlInfoTest, KeyPhrasesSortedWithoutCaseAndFlagged) {
    CUrlInfo info("http://h/");
    info.AddKeyPhrase(1, "Beta", false);
    info.AddKeyPhrase(1, "alpha", false);
    info.AddKeyPhrase(1, "Gamma", false);
    // Differs from "Beta" in case alone, so it joins that entry: the count stays at three, the
    // first spelling survives, and the entry now carries both flags.
    info.AddKeyPhrase(1, "BETA", true);
    const auto& keys = info.GetKeyPhrases();
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0].phrase, "alpha");
    EXPECT_EQ(keys[1].phrase, "Beta");
    EXPECT_EQ(keys[2].phrase, "Gamma");
    EXPECT_TRUE(keys[1].fromScan);
    EXPECT_TRUE(keys[1].fromMeta);
    EXPECT_FALSE(keys[0].fromMeta);
    info.AddKeyPhrase(1, "meta only", true);
    // "meta only" sorts after "Gamma" and so lands at index 3, flagged by its meta origin alone.
    EXPECT_FALSE(info.GetKeyPhrases()[3].fromScan);
}

TEST(UrlInfoTest, RedirectQueuesTargetAsLink) {
    CUrlInfo info("http://h/dir");
    // Reported first so that the last check on this record can show that a redirect leaves an
    // earlier status code in place.
    info.ReportStatus(1, 3, kStatusHttpOk, 901, nullptr, 0);
    info.Redirect(1, 301, "http://h/dir/");
    EXPECT_EQ(info.GetRedirectStatus(), 301u);
    EXPECT_EQ(info.GetRedirectTarget(), "http://h/dir/");
    ASSERT_EQ(info.GetLinks().size(), 1u);
    EXPECT_EQ(info.GetLinks()[0].url, "http://h/dir/");
    EXPECT_EQ(info.GetLinks()[0].text, "(301 Redirect)");
    EXPECT_EQ(info.GetLinks()[0].kind, kLinkNoTag);
    EXPECT_EQ(info.GetLinks()[0].flags, kLinkSpecial);
    EXPECT_EQ(info.GetStatusCode(), kStatusHttpOk);

    RecordingSink sink;
    sink.Redirect(7, 302, "http://t/");
    // 302 has a status code of its own, while 307 falls back to the general warning code with the
    // number kept in the text. The "%1" in the target must survive into both the status and the
    // link.
    sink.Redirect(7, 307, "http://t/%1");
    ASSERT_EQ(sink.statuses.size(), 2u);
    EXPECT_EQ(sink.statuses[0], "65536|302 -> http://t/|" + std::to_string(kStatusHttpRedirect302));
    EXPECT_EQ(sink.statuses[1], "65536|307 -> http://t/%1|" + std::to_string(kStatusWarningText));
    EXPECT_EQ(sink.links[1], "http://t/%1|(307 Redirect)|8|128");
    // With message number 0 the argument is itself the message. With number 755 and a null
    // argument, the numbered text comes out with its "%1" still unfilled.
    sink.ReportStatus(7, 3, 1, 0, "verbatim %1", 0);
    sink.ReportStatus(7, 3, 1, 755, nullptr, 0);
    EXPECT_EQ(sink.statuses[2], "3|verbatim %1|1");
    EXPECT_EQ(sink.statuses[3], "3|Not found (%1)|1");
}
