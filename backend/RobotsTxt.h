// A server's robots.txt as one crawler obeys it: the groups that name the crawler's product
// token (else the "*" groups), their Allow and Disallow patterns with "*" and a final "$",
// matched against a URL's path and query with percent-encoding normalised; the longest
// matching pattern decides and Allow wins a tie. Parsing and matching run in time linear in
// their input, and a file is read up to kRobotsTxtMaxBytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pernoly {

// What a crawler reads of a robots.txt at most.
inline constexpr size_t kRobotsTxtMaxBytes = 500 * 1024;

class CRobotsRules {
public:
    // Allows everything: no file, or one without rules for the crawler.
    CRobotsRules() = default;
    // Reads the first kRobotsTxtMaxBytes of text; a line cut there is left out.
    static CRobotsRules Parse(std::string_view text, std::string_view productToken);

    // pathAndQuery: the URL's path with its params and query, without the fragment.
    bool IsAllowed(std::string_view pathAndQuery) const;
    size_t RuleCount() const { return m_rules.size(); }

private:
    struct Rule {
        std::string first;                          // must start the path
        std::vector<std::string> parts;             // found in order after it, each behind a "*"
        std::vector<std::vector<int32_t>> borders;  // each part's prefix function
        bool anchored = false;                      // the pattern ended in "$"
        size_t length = 0;                          // the pattern's octets, as the longest match counts them
        bool allow = false;
    };
    void AddRule(std::string_view pattern, bool allow);
    static bool Matches(const Rule& rule, std::string_view path);

    // Longest first, an Allow before a Disallow of the same length: the first match decides.
    std::vector<Rule> m_rules;
};

// The product token of a User-Agent text: its leading letters, '_' and '-'
// ("Pernoly/2.0 (X11)" gives "Pernoly").
std::string RobotsProductToken(std::string_view userAgent);

// The form paths and patterns are compared in: "%" and two hex digits of a printable ASCII
// octet other than "%" decoded, other octets outside printable ASCII (and a "%" that starts
// no escape) encoded, every escape's hex digits in upper case.
std::string NormalizeRobotsPath(std::string_view text);

// The rules of each server of one scan, each read once: the first URL of a server waits for
// the read, and any other URL of that server meanwhile waits with it. Any thread.
class CRobotsCache {
public:
    using Reader = std::function<CRobotsRules(const std::string& server)>;
    const CRobotsRules& RulesOf(const std::string& server, const Reader& read);

private:
    struct Entry {
        std::mutex lock;
        bool ready = false;
        CRobotsRules rules;
    };
    std::mutex m_lock;
    std::unordered_map<std::string, std::unique_ptr<Entry>> m_servers;
};

}  // namespace pernoly
