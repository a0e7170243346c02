// make_site_document N [PATH]: writes the benchmark site document of N text pages (default
// path bench-site-N.qdb in the current folder) and prints its row counts.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/site/SiteDocument.h"
#include "platform/RunState.h"
#include "platform/Shell.h"

int main(int argc, char** argv) {
    // atoi gives 0 for text that is not a number, so "abc", "0" and "-5" are all refused here.
    // Exit code 2 means wrong arguments, 1 a document that could not be made.
    if (argc < 2 || argc > 3 || std::atoi(argv[1]) < 1) {
        std::fprintf(stderr, "usage: %s PAGES [PATH]\n", argv[0]);
        return 2;
    }
    int pages = std::atoi(argv[1]);
    std::string path = argc == 3 ? argv[2] : "bench-site-" + std::to_string(pages) + ".qdb";
    // A relative path is resolved against the current folder, so the name printed at the end tells
    // exactly where the document went.
    path = std::filesystem::absolute(path).string();
    // database.ini sits beside the build's executables.
    pernoly::RunState().programFolder = PERNOLY_BIN_DIR;
    pernoly::bench::SiteDocumentCounts counts;
    std::string error;
    // Must come after programFolder is set, because database.ini is looked for there. On false,
    // error holds the reason and no counts are printed.
    if (!pernoly::bench::MakeSiteDocument(path, pages, counts, error)) {
        std::fprintf(stderr, "make_site_document: %s\n", error.c_str());
        return 1;
    }
    // The casts are needed because int64_t is plain long on some platforms, while %lld takes long
    // long.
    std::printf("%s\npages %lld, images %lld, external links %lld, urls %lld, untitled %lld\n"
                "folders %lld, phrases %lld, phrase links %lld, references %lld, authors %lld\n",
                path.c_str(), static_cast<long long>(counts.pages), static_cast<long long>(counts.images),
                static_cast<long long>(counts.externalLinks), static_cast<long long>(counts.urls),
                static_cast<long long>(counts.untitled), static_cast<long long>(counts.folders),
                static_cast<long long>(counts.phrases), static_cast<long long>(counts.phraseLinks),
                static_cast<long long>(counts.references), static_cast<long long>(counts.authors));
    return 0;
}
