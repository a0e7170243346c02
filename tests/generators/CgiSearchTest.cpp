// The search program run as a web server runs it: CGI environment, the form on stdin for POST.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "generators/CgiIndexGenerator.h"
#include "platform/Text.h"
#include "tests/Database/DatabaseTestSupport.h"
#include "tests/generators/GeneratorSite.h"
#include "tests/support/Process.h"

namespace pernoly {
namespace {

namespace fs = std::filesystem;

// Runs the program with the environment and body; answers its output. With holdInput the body's
// pipe stays open until the program has answered, as a web server's does.
std::string RunCgi(const std::string& program, const std::vector<std::string>& env, const std::string& body = "",
                   bool holdInput = false) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return "pipe failed";
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[1]);
        close(out[0]);
        std::vector<char*> envp;
        for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        std::string asan = "ASAN_OPTIONS=detect_leaks=0";
        envp.push_back(asan.data());
        envp.push_back(nullptr);
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        execve(program.c_str(), argv, envp.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    if (!body.empty() && write(in[1], body.data(), body.size()) < 0) {}
    if (!holdInput) close(in[1]);
    std::string output;
    char buf[4096];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) output.append(buf, static_cast<size_t>(n));
    close(out[0]);
    if (holdInput) close(in[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    return output;
}

class CgiSearchTest : public test::GeneratorSiteTest {
protected:
    void SetUp() override {
        GeneratorSiteTest::SetUp();
        ASSERT_TRUE(AddKeywordPage(Db(), {.id = 1, .url = "http://x/a?b=1&c=2", .userTitle = "<b>Apple</b> pie",
                                   .author = "Ann", .description = "About apples"}));
        ASSERT_TRUE(AddKeywordPage(Db(), {.id = 2, .url = "javascript:alert(1)", .userTitle = "Trap"}));
        ASSERT_TRUE(AddPhrase(Db(), 1, "apple"));
        ASSERT_TRUE(AddPhrase(Db(), 2, "1st prize"));
        ASSERT_TRUE(AddLink(Db(), 1, 1, 1, 0));
        ASSERT_TRUE(AddLink(Db(), 1, 2, 1, 0));
        ASSERT_TRUE(AddLink(Db(), 2, 1, 1, 0));
        // The program reads data files from its own folder only.
        fs::copy_file(test::BinaryDir() + "/bin/cgi_search", cgi.File("cgi_search"));
        Install();
    }
    // Writes the site's data file beside the program.
    void Install() {
        CCgiIndexGenerator gen(&Db());
        gen.SetSiteName("site");
        std::string path;
        gen.Generate(path, "", true);
        ASSERT_TRUE(Ok(gen));
        fs::copy_file(path, cgi.File("site_cgi.dat"), fs::copy_options::overwrite_existing);
    }
    std::string Get(const std::string& query) {
        return RunCgi(cgi.File("cgi_search"), {"REQUEST_METHOD=GET", "QUERY_STRING=" + query});
    }
    test::TempDir cgi;
};

TEST_F(CgiSearchTest, GetAndPostFindThePagesEscaped) {
    for (const std::string& answer :
         {Get("data=site_cgi.dat&q=APP"),
          RunCgi(cgi.File("cgi_search"), {"REQUEST_METHOD=POST", "CONTENT_LENGTH=22"}, "data=site_cgi.dat&q=app")}) {
        EXPECT_NE(answer.find("Content-Type: text/html"), std::string::npos);
        EXPECT_NE(answer.find("Key phrases: <a href=\"cgi_search?data=site_cgi.dat&amp;q=apple\">apple</a>"),
                  std::string::npos)
            << answer;
        EXPECT_NE(answer.find("<a href=\"http://x/a?b=1&amp;c=2\">&lt;b&gt;Apple&lt;/b&gt; pie</a>"),
                  std::string::npos)
            << answer;
        EXPECT_NE(answer.find("Author: Ann"), std::string::npos);
        EXPECT_NE(answer.find("About apples"), std::string::npos);
        EXPECT_NE(answer.find(">1st prize</a>"), std::string::npos) << "related phrase";
        EXPECT_EQ(answer.find("href=\"javascript:"), std::string::npos) << "a script URL became a link";
        EXPECT_EQ(answer.find("<b>"), std::string::npos);
    }
}

TEST_F(CgiSearchTest, APhraseUnderEntryZeroIsFound) {
    std::string answer = Get("data=site_cgi.dat&q=1st");
    EXPECT_NE(answer.find("Key phrases: <a href=\"cgi_search?data=site_cgi.dat&amp;q=1st%20prize\">"), std::string::npos)
        << answer;
    EXPECT_EQ(answer.find("Key phrases: <a href=\"cgi_search?data=site_cgi.dat&amp;q=apple\">"), std::string::npos);
}

TEST_F(CgiSearchTest, TheQueryIsEchoedEscaped) {
    std::string answer = Get("data=site_cgi.dat&q=%3Cscript%3E");
    EXPECT_NE(answer.find("&lt;script&gt;"), std::string::npos);
    EXPECT_EQ(answer.find("<script>"), std::string::npos);
}

TEST_F(CgiSearchTest, InvalidUtf8OfTheQueryIsNotEchoedRaw) {
    for (const char* q : {"%FF%FEapp", "app%C3", "%C0%AF", "%ED%A0%80"}) {
        std::string answer = Get(std::string("data=site_cgi.dat&q=") + q);
        EXPECT_EQ(Utf8Repair(answer), answer) << q;
        EXPECT_NE(answer.find("\xEF\xBF\xBD"), std::string::npos) << q;
    }
}

TEST_F(CgiSearchTest, ABodyShorterThanItsLengthIsAnsweredAfterTheReadDeadline) {
    // The server keeps the pipe open; only the program's own deadline ends the wait.
    std::string answer = RunCgi(cgi.File("cgi_search"), {"REQUEST_METHOD=POST", "CONTENT_LENGTH=500"},
                                "data=site_cgi.dat&q=app", true);
    EXPECT_NE(answer.find("Status: 408"), std::string::npos) << answer;
    EXPECT_EQ(answer.find("<li class=\"page\">"), std::string::npos);
}

TEST_F(CgiSearchTest, MissingOrDamagedDataFilesGiveTheErrorPage) {
    std::string full = ReadFile(cgi.File("site_cgi.dat"));
    test::WriteFile(cgi.File("cut_cgi.dat"), full.substr(0, full.size() / 2));
    std::string bad = full;
    bad[44] = '\x7F';  // the offset table far past the end
    test::WriteFile(cgi.File("bad_cgi.dat"), bad);
    for (const char* name : {"none_cgi.dat", "cut_cgi.dat", "bad_cgi.dat"}) {
        std::string answer = Get(std::string("data=") + name + "&q=apple");
        EXPECT_NE(answer.find("<h1>Search error</h1>"), std::string::npos) << name << answer;
    }
}

// Only a regular file is read, and only after its header and size have been checked: a large
// file that is not the site's, a device and a FIFO are answered at once as a damaged file, in
// bounded memory. A link to the data file is an ordinary way to install it and still works.
TEST_F(CgiSearchTest, DataFilesThatAreNoRegularFileOrDoNotFitTheirHeaderAreRefusedUnread) {
    const std::string good = ReadFile(cgi.File("site_cgi.dat"));
    test::WriteFile(cgi.File("zeros_cgi.dat"), "");
    ASSERT_EQ(truncate(cgi.File("zeros_cgi.dat").c_str(), 500 << 20), 0);
    // The site's header, but not its length: the length field is read before the rest.
    test::WriteFile(cgi.File("grown_cgi.dat"), good);
    ASSERT_EQ(truncate(cgi.File("grown_cgi.dat").c_str(), 500 << 20), 0);
    // A header that claims a length past what the writer can write (its count is 32 bits signed).
    std::string huge = good.substr(0, 64);
    huge[12] = '\xC0';
    huge[13] = huge[14] = huge[15] = '\0';
    test::WriteFile(cgi.File("huge_cgi.dat"), huge);
    ASSERT_EQ(truncate(cgi.File("huge_cgi.dat").c_str(), off_t{3} << 30), 0);
    fs::create_symlink("/dev/zero", cgi.File("zero_cgi.dat"));
    ASSERT_EQ(mkfifo(cgi.File("fifo_cgi.dat").c_str(), 0600), 0);
    fs::create_symlink("site_cgi.dat", cgi.File("link_cgi.dat"));
    const struct {
        const char* name;
        bool answered;
    } kCases[] = {{"zeros_cgi.dat", false}, {"grown_cgi.dat", false}, {"huge_cgi.dat", false},
                  {"zero_cgi.dat", false},  {"fifo_cgi.dat", false},  {"link_cgi.dat", true}};
    const std::string rss = cgi.File("rss.txt");
    for (const auto& c : kCases) {
        // The program's own peak resident size, in KiB, from a small parent of its own; the guard
        // only ends a hang, an answer takes milliseconds.
        const test::ProcessResult run = test::RunProcess(
            {"/usr/bin/time", "-o", rss, "-f", "%M", "/usr/bin/env", "ASAN_OPTIONS=detect_leaks=0",
             "REQUEST_METHOD=GET", std::string("QUERY_STRING=data=") + c.name + "&q=apple",
             cgi.File("cgi_search")},
            20, true);
        EXPECT_FALSE(run.timedOut) << c.name;
        EXPECT_LT(std::atol(ReadFile(rss).c_str()), 100 * 1024) << c.name;
        if (c.answered) {
            EXPECT_NE(run.output.find("<li class=\"page\">"), std::string::npos) << c.name << run.output;
        } else {
            EXPECT_NE(run.output.find("Status: 404"), std::string::npos) << c.name << run.output;
            EXPECT_NE(run.output.find("is missing or damaged"), std::string::npos) << c.name;
        }
    }
}

TEST_F(CgiSearchTest, PathsOutsideItsFolderAreRefused) {
    test::WriteFile(cgi.Path() + "/../x_cgi.dat", ReadFile(cgi.File("site_cgi.dat")));
    for (const char* data : {"../x_cgi.dat", "%2E%2E%2Fx_cgi.dat", "/etc/x_cgi.dat", "site.dat", ""}) {
        std::string answer = Get(std::string("data=") + data + "&q=apple");
        EXPECT_NE(answer.find("Status: 400"), std::string::npos) << data;
        EXPECT_EQ(answer.find("<li class=\"page\">"), std::string::npos) << data;
    }
    fs::remove(cgi.Path() + "/../x_cgi.dat");
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// A site of accented phrases in several cases, pages that carry several of them, and pages
// without an author.
class CgiSearchAnswerTest : public CgiSearchTest {
protected:
    void SetUp() override {
        CgiSearchTest::SetUp();
        // Ünïcödé and ünïcode on page 3, "Ünïcödé" also on page 4: one phrase each way of writing.
        ASSERT_TRUE(AddKeywordPage(Db(), {.id = 3, .url = "http://x/u1", .userTitle = "U one",
                                          .author = "(No Author specified in META tags)"}));
        ASSERT_TRUE(AddKeywordPage(Db(), {.id = 4, .url = "http://x/u2", .userTitle = "U two"}));
        ASSERT_TRUE(AddPhrase(Db(), 3, "\xC3\x9Cn\xC3\xAF" "c\xC3\xB6" "d\xC3\xA9"));
        ASSERT_TRUE(AddPhrase(Db(), 4, "\xC3\xBCn\xC3\xAF" "code"));
        ASSERT_TRUE(AddLink(Db(), 3, 3, 1, 0));
        ASSERT_TRUE(AddLink(Db(), 3, 4, 1, 0));
        ASSERT_TRUE(AddLink(Db(), 4, 3, 1, 0));
        Install();
    }
};

TEST_F(CgiSearchAnswerTest, CaseVariantsOfAnAccentedWordFindTheSamePagesEachOnce) {
    for (const char* q : {"%C3%BCn%C3%AF", "%C3%9CN%C3%8F", "%C3%9Cn%C3%AF", "%C3%BCN%C3%AFC"}) {
        std::string answer = Get(std::string("data=site_cgi.dat&q=") + q);
        EXPECT_NE(answer.find("&quot;: 2</p>"), std::string::npos) << q << answer;
        EXPECT_EQ(Count(answer, "<li class=\"page\">"), 2u) << q;
        EXPECT_EQ(Count(answer, "<small>http://x/u1</small>"), 1u) << q;
        // Page 3 carries both phrases and lists both as the ones it was found under, in
        // alphabetical order (o before ö).
        EXPECT_NE(answer.find("Key phrases: <a href=\"cgi_search?data=site_cgi.dat&amp;q=%C3%BCn%C3%AFcode\">"
                              "\xC3\xBCn\xC3\xAF" "code</a> <a"),
                  std::string::npos)
            << q << answer;
    }
    EXPECT_NE(Get("data=site_cgi.dat&q=u").find("No page matches."), std::string::npos)
        << "a base letter is not the accented one";
}

TEST_F(CgiSearchAnswerTest, APageWithoutAnAuthorShowsNoAuthorLine) {
    std::string answer = Get("data=site_cgi.dat&q=%C3%BC");
    EXPECT_EQ(answer.find("Author:"), std::string::npos) << answer;
    EXPECT_EQ(answer.find("No Author"), std::string::npos);
    EXPECT_NE(Get("data=site_cgi.dat&q=apple").find("Author: Ann"), std::string::npos);
}

TEST_F(CgiSearchTest, ManyPagesArePagedWithANextLink) {
    constexpr int kPages = 1203;
    for (int id = 10; id < 10 + kPages; ++id) {
        char url[32];
        std::snprintf(url, sizeof url, "http://x/%04d", id);
        ASSERT_TRUE(AddKeywordPage(Db(), {.id = id, .url = url, .userTitle = "<t>"}));
        ASSERT_TRUE(AddLink(Db(), id, 10, 1, 0));
    }
    ASSERT_TRUE(AddPhrase(Db(), 10, "many & more"));
    Install();
    auto get = [&](const std::string& query) { return Get(query); };
    std::string query = "data=site_cgi.dat&q=many", shown;
    std::set<std::string> seen;
    for (int page = 0; page < 5 && !query.empty(); ++page) {
        std::string answer = get(query);
        EXPECT_NE(answer.find("&quot;: 1203"), std::string::npos) << answer.substr(0, 600);
        for (size_t at = answer.find("<small>"); at != std::string::npos; at = answer.find("<small>", at + 1))
            seen.insert(answer.substr(at + 7, answer.find("</small>", at) - at - 7));
        shown += std::to_string(Count(answer, "<li class=\"page\">")) + " ";
        const std::string next = "<a href=\"cgi_search?data=site_cgi.dat&amp;q=many&amp;start=";
        size_t at = answer.find(next);
        query.clear();
        if (at != std::string::npos) {
            std::string start = answer.substr(at + next.size(), answer.find('"', at + next.size()) - at - next.size());
            query = "data=site_cgi.dat&q=many&start=" + start;
        }
    }
    EXPECT_EQ(shown, "500 500 203 ");
    EXPECT_EQ(seen.size(), static_cast<size_t>(kPages)) << "every page once over the answer pages";
    // A start that is no number, or lies past the last page, is refused with its reason.
    const struct {
        const char* start;
        const char* answer;
    } starts[] = {
        {"0", "(1 to 500 shown)"},
        {"", "(1 to 500 shown)"},
        {"1202", "(1203 to 1203 shown)"},
        {"1203", "past its last page (1203 pages found)"},
        {"5000", "past its last page (1203 pages found)"},
        {"-1", "must be a page number"},
        {"x", "must be a page number"},
        {"1e3", "must be a page number"},
        {"99999999999999999999", "must be a page number"},
    };
    for (const auto& s : starts) {
        const std::string answer = get(std::string("data=site_cgi.dat&q=many&start=") + s.start);
        EXPECT_NE(answer.find(s.answer), std::string::npos) << s.start << answer.substr(0, 400);
        EXPECT_EQ(answer.find("Status: 400") != std::string::npos, std::string(s.answer).find("shown") == std::string::npos)
            << s.start;
    }
}

}  // namespace
}  // namespace pernoly
