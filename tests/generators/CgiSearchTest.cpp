// The search program run as a web server runs it: CGI environment, the form on stdin for POST.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "generators/CgiIndexGenerator.h"
#include "platform/Text.h"
#include "tests/Database/DatabaseTestSupport.h"
#include "tests/generators/GeneratorSite.h"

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
        CCgiIndexGenerator gen(&Db());
        gen.SetSiteName("site");
        std::string path;
        gen.Generate(path, "", true);
        ASSERT_TRUE(Ok(gen));
        // The program reads data files from its own folder only.
        fs::copy_file(test::BinaryDir() + "/bin/cgi_search", cgi.File("cgi_search"));
        fs::copy_file(path, cgi.File("site_cgi.dat"));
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
        EXPECT_NE(answer.find("<h2>apple</h2>"), std::string::npos) << answer;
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
    EXPECT_NE(answer.find("<h2>1st prize</h2>"), std::string::npos) << answer;
    EXPECT_EQ(answer.find("<h2>apple</h2>"), std::string::npos);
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
    EXPECT_EQ(answer.find("<h2>"), std::string::npos);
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

TEST_F(CgiSearchTest, PathsOutsideItsFolderAreRefused) {
    test::WriteFile(cgi.Path() + "/../x_cgi.dat", ReadFile(cgi.File("site_cgi.dat")));
    for (const char* data : {"../x_cgi.dat", "%2E%2E%2Fx_cgi.dat", "/etc/x_cgi.dat", "site.dat", ""}) {
        std::string answer = Get(std::string("data=") + data + "&q=apple");
        EXPECT_NE(answer.find("Status: 400"), std::string::npos) << data;
        EXPECT_EQ(answer.find("<h2>"), std::string::npos) << data;
    }
    fs::remove(cgi.Path() + "/../x_cgi.dat");
}

}  // namespace
}  // namespace pernoly
