// Readers of the applets' data files (I1 keyword files and T1 site-map files) for the tests: they
// decode a file the way the applets do and check every length and counter on the way.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pernoly::test {

struct Index1Keyword {
    std::string keyword;
    std::vector<uint32_t> urls;
};
struct Index1Url {
    std::string url;
    std::string title;
};
struct Index1File {
    uint32_t fileLength = 0, closeTime = 0;
    uint32_t keywordCount = 0, urlCount = 0, keywordChars = 0, urlChars = 0, titleChars = 0;
    std::vector<Index1Keyword> keywords;
    std::vector<Index1Url> urls;
};

struct Tree1Node {
    uint32_t depth = 0;
    std::string url;
    std::string title;
};
struct Tree1File {
    uint32_t fileLength = 0, closeTime = 0;
    uint32_t nodeCount = 0, urlChars = 0, titleChars = 0, maxDepth = 0;
    std::vector<Tree1Node> nodes;
};

// False with the reason when the bytes are not a well-formed file of the type.
bool ReadIndex1(const std::string& bytes, Index1File& out, std::string& error);
bool ReadTree1(const std::string& bytes, Tree1File& out, std::string& error);

}  // namespace pernoly::test
