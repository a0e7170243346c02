// Key-phrase extraction speed: MB/s and documents/s on one core per language, over generated
// HTML pages (about 16 KB each, made of sentences written for this benchmark), through the
// crawl's path (CExtractorDoc with UTF-8 text in 8192-byte blocks); pages shaped like those of
// the whole-scan benchmark's site (about 2.3 KB: three paragraphs of words drawn at random from
// a small vocabulary, then twenty links), where the selection of many distinct candidates and
// the cost of each document dominate; and the time of building the stop memory, which runs
// once per crawl.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "extractor/Extractor.h"

namespace pernoly {
namespace {

// Pages are generated before the timed loop and then run one by one through a single extractor
// that lives as long as the process. Two generators feed that loop: one joins whole sentences of a
// chosen language into long pages, the other draws single words into short ones. Their random
// seeds are fixed, so repeated runs of one build see the same input. A separate benchmark times
// only the creation and release of the stop memory.
const std::vector<std::string>& Sentences(int language) {
    static const std::vector<std::string> english = {
        "Baking bread at home is easier than most people think.",
        "You need flour, water, salt and yeast for the dough.",
        "The mountain bike trails in the national park are open from April to October.",
        "Beginners should start on the green trails near the visitor centre.",
        "Our public library offers free computer classes for adults.",
        "The computer classes cover email, word processing and safe use of the internet.",
        "Coffee is grown in more than fifty countries around the world.",
        "Most coffee beans are picked by hand when the cherries are red.",
        "The roasting process gives the coffee beans their colour and their flavour.",
        "A container garden on a balcony needs deep pots, good compost and regular watering."};
    // Some literals are split in the middle of a word because a hex escape takes in every hex
    // digit that follows it. Without the split, the "a" after \xA7 would be read as part of the
    // escape.
    static const std::vector<std::string> french = {
        "La cuisine proven\xC3\xA7"
        "ale utilise beaucoup d\xE2\x80\x99huile d\xE2\x80\x99olive et de tomates.",
        "La ratatouille est un plat de l\xC3\xA9gumes cuits lentement.",
        "Les pistes cyclables permettent de traverser la ville sans voiture.",
        "Le v\xC3\xA9lo en ville est bon pour la sant\xC3\xA9 et pour l\xE2\x80\x99"
        "environnement.",
        "La biblioth\xC3\xA8que municipale propose des ateliers d\xE2\x80\x99informatique pour les adultes.",
        "Les grains de caf\xC3\xA9 sont souvent cueillis \xC3\xA0 la main.",
        "Le jardin potager est un espace o\xC3\xB9 l\xE2\x80\x99on cultive des l\xC3\xA9gumes.",
        "Le chemin d\xE2\x80\x99"
        "acc\xC3\xA8s au jardin potager est en pierre."};
    static const std::vector<std::string> german = {
        "Brot backen zu Hause ist einfacher als viele Menschen denken.",
        "Man braucht Mehl, Wasser, Salz und Hefe f\xC3\xBCr den Teig.",
        "Die Radwege im Nationalpark sind von April bis Oktober ge\xC3\xB6"
        "ffnet.",
        "Anf\xC3\xA4nger sollten auf den gr\xC3\xBCnen Radwegen beim Besucherzentrum beginnen.",
        "Die Stadtbibliothek bietet kostenlose Computerkurse f\xC3\xBCr Erwachsene an.",
        "Die meisten Kaffeebohnen werden von Hand gepfl\xC3\xBC"
        "ckt.",
        "Im Garten wachsen Blumen und Gem\xC3\xBCse.",
        "Der Kompost im Garten verbessert den Boden."};
    // A language other than French or German gets the English sentences.
    return language == kKxFrench ? french : language == kKxGerman ? german : english;
}

std::vector<std::string> Pages(int language) {
    // The language number is the seed, so each language has its own page sequence, the same on
    // every call.
    std::mt19937 random(static_cast<unsigned>(language));
    const auto& sentences = Sentences(language);
    std::vector<std::string> pages;
    for (int p = 0; p < 16; ++p) {
        // The script holds a bare "<" in "i<n", which must not be taken for the start of a tag,
        // and its code is not page text.
        std::string page =
            "<html><head><title>Page</title><script>for(i=0;i<n;i++){x+=i;}</script></head><body>";
        // The size is tested only between blocks, so a page ends up somewhat over 16000 bytes, by
        // less than one block plus the closing tags.
        while (page.size() < 16000) {
            page += random() % 3 == 0 ? "<h2>" : "<p>";
            for (int s = 0; s < 4; ++s) page += sentences[random() % sentences.size()] + " ";
            page += "<a href=\"/x\">more</a> &nbsp;&copy; 2024</p>\n";
        }
        pages.push_back(page + "</body></html>");
    }
    return pages;
}

// A document serves one page: it is created by the extractor, set up, fed in blocks, extracted and
// then deleted here by the caller. The phrase count can be read only between Extract and the
// delete.
void ExtractPage(CExtractor& extractor, const std::string& page) {
    CExtractorDoc* doc = extractor.CreateDocument();
    doc->SetPhraseCount(1.0);
    doc->BeginHtml();
    // A page of 16500 bytes goes in as 8192, 8192 and 116 bytes. The cuts ignore the content, so
    // one may fall inside a tag or a multi-byte character, and the document has to carry on across
    // it.
    for (std::size_t at = 0; at < page.size(); at += 8192)
        doc->AddText(page.data() + at, static_cast<int>(std::min<std::size_t>(8192, page.size() - at)));
    doc->Extract();
    // This makes the result count as used, so the optimizer cannot drop the call that produces it.
    benchmark::DoNotOptimize(doc->GetPhraseCount());
    delete doc;
}

// The pages in turn, one document each, on one extractor (so the crawl's kept records).
void ExtractAll(benchmark::State& state, const std::vector<std::string>& pages) {
    // Being static, the extractor is shared by every benchmark that calls this function, whatever
    // the language, so what it keeps from earlier pages carries over. The benchmarks here run on
    // one thread; adding threads would make them share it.
    static CExtractor extractor;
    std::size_t i = 0;
    std::int64_t bytes = 0;
    for (auto _ : state) {
        // The index wraps around: with 16 pages, the seventeenth iteration takes page 0 again.
        const std::string& page = pages[i++ % pages.size()];
        ExtractPage(extractor, page);
        // Pages differ in length, so the bytes are summed page by page instead of multiplying one
        // size by the iterations.
        bytes += static_cast<std::int64_t>(page.size());
    }
    state.SetBytesProcessed(bytes);
    state.SetItemsProcessed(state.iterations());  // documents
}

void BM_Extract(benchmark::State& state) {
    int language = static_cast<int>(state.range(0));
    ExtractAll(state, Pages(language));
    state.SetLabel(language == kKxEnglish ? "English" : language == kKxFrench ? "French" : "German");
}
BENCHMARK(BM_Extract)->Arg(kKxEnglish)->Arg(kKxFrench)->Arg(kKxGerman)->Unit(benchmark::kMicrosecond);

std::vector<std::string> SmallPages() {
    static const char* const kWords[] = {
        "harbour", "sailing",  "regatta", "dinghy",  "mooring", "anchor",  "compass", "rigging", "rudder",
        "breeze",  "skipper",  "crew",    "tide",    "jetty",   "beacon",  "chart",   "season",  "lesson",
        "winter",  "summer",   "autumn",  "spring",  "morning", "evening", "weather", "storm",   "calm",
        "coast",   "shore",    "bay",     "fleet",   "boat",    "hull",    "mast",    "sail",    "knot",
        "tack",    "gybe",     "wind",    "racing",  "course",  "club",    "member",  "safety",  "rule",
        "training", "volunteer", "committee", "navigation", "spinnaker"};
    // The count is taken from the array itself and is 50 now, so a word added to the list is drawn
    // without any other change.
    constexpr std::size_t kCount = sizeof(kWords) / sizeof(kWords[0]);
    std::mt19937 random(7);
    std::vector<std::string> pages;
    for (int p = 0; p < 64; ++p) {
        std::string page = "<html><head><title>";
        // The separator goes before every word except the first, so the title has no space at
        // either end.
        for (int t = 0; t < 4; ++t) page += std::string(t ? " " : "") + kWords[random() % kCount];
        page += "</title></head><body>\n";
        for (int para = 0; para < 3; ++para) {
            page += "<p>";
            // Each paragraph is 60 words with a single full stop, hence one long sentence. With 50
            // words there are 2500 possible neighbouring pairs and only 180 words of paragraph
            // text on a page, so single words repeat often but pairs seldom do.
            for (int w = 0; w < 60; ++w) page += std::string(w ? " " : "") + kWords[random() % kCount];
            page += ".</p>\n";
        }
        for (int link = 0; link < 20; ++link)
            page += "<a href=\"/d" + std::to_string(random() % 100) + "/p" + std::to_string(random() % 10000) +
                    ".html\">" + kWords[random() % kCount] + "</a>\n";
        pages.push_back(page + "</body></html>\n");
    }
    return pages;
}

// The temporary vector lives until ExtractAll returns, so the reference it receives stays valid
// through the whole loop.
void BM_ExtractSmallPages(benchmark::State& state) { ExtractAll(state, SmallPages()); }
BENCHMARK(BM_ExtractSmallPages)->Unit(benchmark::kMicrosecond);

void BM_CreateStopMemory(benchmark::State& state) {
    for (auto _ : state) {
        // Each iteration builds a new stop memory and frees it, so the time includes the release
        // and memory does not pile up.
        StopMemory* stop = nullptr;
        KxCreateStopMemory(&stop);
        KxFreeStopMemory(stop);
    }
}
BENCHMARK(BM_CreateStopMemory)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pernoly

BENCHMARK_MAIN();
