// Lexer + parser throughput (MB/s on one core) over a generated 10 MB corpus of pages with
// the usual mix of markup, text, references, images, forms, scripts and comments.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "backend/HtmlParser.h"
#include "backend/Matcher.h"
#include "backend/RefReporter.h"

namespace {

using namespace pernoly;

// One generated corpus is held in memory and read from start to end in each iteration, either by
// the lexer alone or by the parser with its lexer. This reporter receives what the parser finds
// and does nothing but count links, so the time measured is that of the parsing and not of storing
// results. Comparing the two benchmarks shows what the parser adds to the lexer.
class CCountingReporter : public CRefReporter {
public:
    size_t links = 0;
    void AddLink(const std::string&, const std::string&, int, int, int, int) override { ++links; }
    void AddLinkWithBase(const std::string&, const std::string&, const std::string&, int, int, int, int) override {
        ++links;
    }
    void SetTitle(const std::string&) override {}
    void AddAnchor(const std::string&) override {}
    void SetBase(const std::string&) override {}
    void AddObjectLink(const std::string&, const std::string&, const std::string&, int, int, int) override {}
    void SetLastModified(PlatformTime) override {}
    void AddAuthor(const std::string&) override {}
    void AddMetaKeyword(const std::string&) override {}
    void SetDescription(const std::string&) override {}
    void AddMeta(const std::string&, const std::string&, const char*) override {}
    void AddForm(const std::string&, int32_t) override {}
    void AddMetaName(const std::string&, const std::string&, const char*) override {}
    void AddHttpEquiv(const std::string&, const std::string&) override {}
    void FeedExtract(const char*, int) override {}
    // The answer is always no, so a parse is not cut short and the byte count stays true.
    bool IsStopping() override { return false; }
};

std::string Corpus(size_t bytes) {
    std::mt19937 random(42);
    const char* words[] = {"site", "robot", "index", "page", "link", "the", "of", "and", "caf&eacute;",
                           "&amp;", "map", "web", "search", "news", "contact", "&#8217;s"};
    // The 16 must match the number of entries in words: a larger number would read past the array,
    // and a smaller one would leave out the last entries.
    auto word = [&] { return std::string(words[random() % 16]); };
    std::string out;
    int page = 0;
    // Only whole pages are added, so the corpus ends with a complete page and may exceed the
    // requested size by less than one page.
    while (out.size() < bytes) {
        ++page;
        out += "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n<html><head><title>Page " +
               std::to_string(page) + " of the site</title>\n<meta name=\"keywords\" content=\"web, site, robot\">\n"
               "<meta name=\"description\" content=\"A page\"><link rel=stylesheet href=\"/s.css\">\n"
               "<script type=\"text/javascript\">function go(u) { window.open('pop" + std::to_string(page) +
               ".html'); }</script></head>\n<body bgcolor=\"#ffffff\" onload=\"go()\">\n";
        for (int p = 0; p < 12; ++p) {
            out += "<p class=\"text\">";
            // Of the 40 words, w = 5, 18 and 31 are followed by a link, w = 3, 20 and 37 by bold
            // text, and every ninth by a comma and a line break. Twelve paragraphs therefore give
            // 36 text links per page.
            for (int w = 0; w < 40; ++w) {
                out += word() + (w % 9 == 8 ? ",\n" : " ");
                if (w % 13 == 5) out += "<a href=\"/dir" + std::to_string(random() % 50) + "/p" + std::to_string(w) +
                                        ".html\" title='t'>" + word() + " " + word() + "</a> ";
                if (w % 17 == 3) out += "<b>" + word() + "</b> ";
            }
            out += "</p>\n<!-- section " + std::to_string(p) + " -->\n";
            // Images follow paragraphs 0, 4 and 8, and tables follow paragraphs 0 and 6.
            if (p % 4 == 0) out += "<img src=\"/img/i" + std::to_string(p) + ".gif\" width=100 height=50 alt=\"pic\">\n";
            if (p % 6 == 0) out += "<table width=\"100%\"><tr><td background=\"/bg.gif\">" + word() + "</td></tr></table>\n";
        }
        out += "<form action=\"/cgi-bin/s.pl\" method=get><input type=text name=q size=20>"
               "<input type=submit value=\"Go\"></form>\n</body></html>\n";
    }
    return out;
}

const std::string& TestCorpus() {
    // 10 << 20 is 10485760 bytes. The corpus is built on the first call and shared by both
    // benchmarks.
    static const std::string corpus = Corpus(10 << 20);
    return corpus;
}

void BM_LexerAndParser(benchmark::State& state) {
    const std::string& corpus = TestCorpus();
    Matcher include;
    // The patterns are compiled once, outside the timed loop. The first covers a list of file
    // extensions with an optional query, so the corpus links to .html pages fit it while "/s.css"
    // does not; the second wants a query after .dll.
    BuildPatternListMatcher({".*\\.(html?|gif|jpe?g|png|bmp|zip|exe|asp|pl|pdf)(\\?.*)?", ".*\\.dll\\?.*"}, include);
    const bool javaScript = state.range(0) != 0;
    size_t links = 0;
    for (auto _ : state) {
        // The reporter is new in every iteration, so links holds the count of one pass over the
        // corpus and not a running total.
        CCountingReporter reporter;
        // A new stream starts at the beginning of the corpus again.
        CMemoryPageStream stream(corpus);
        CHtmlParser parser(&reporter, &stream, javaScript, false, &include, nullptr, 1);
        parser.Parse();
        links = reporter.links;
        benchmark::DoNotOptimize(links);
    }
    // Every iteration counts as one full reading of the corpus.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus.size()));
    state.counters["links"] = static_cast<double>(links);
}
BENCHMARK(BM_LexerAndParser)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LexerOnly(benchmark::State& state) {
    const std::string& corpus = TestCorpus();
    for (auto _ : state) {
        CMemoryPageStream stream(corpus);
        CHtmlLexer lexer(&stream);
        // The rate below treats this single call as having read the whole corpus, so a lexer
        // action that returned early would make the figure too high.
        lexer.yylex();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus.size()));
}
BENCHMARK(BM_LexerOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
