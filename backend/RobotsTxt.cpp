#include "backend/RobotsTxt.h"

#include <algorithm>

#include "platform/Text.h"

namespace pernoly {

namespace {

bool IsTokenChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-';
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

void AppendEscape(std::string& out, unsigned char c) {
    static const char kHex[] = "0123456789ABCDEF";
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 15];
}

// The prefix function of a part: where a partial match goes on after a mismatch, so that a part
// is found in one pass over the path whatever the two hold.
std::vector<int32_t> BordersOf(const std::string& part) {
    std::vector<int32_t> border(part.size(), 0);
    for (size_t i = 1, k = 0; i < part.size(); ++i) {
        while (k > 0 && part[i] != part[k]) k = static_cast<size_t>(border[k - 1]);
        if (part[i] == part[k]) ++k;
        border[i] = static_cast<int32_t>(k);
    }
    return border;
}

// The first place at or after from where the part ends in text, plus one; npos when none.
size_t FindAfter(std::string_view text, size_t from, const std::string& part,
                 const std::vector<int32_t>& border) {
    size_t k = 0;
    for (size_t i = from; i < text.size(); ++i) {
        while (k > 0 && text[i] != part[k]) k = static_cast<size_t>(border[k - 1]);
        if (text[i] == part[k] && ++k == part.size()) return i + 1;
    }
    return std::string_view::npos;
}

}  // namespace

std::string NormalizeRobotsPath(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '%') {
            const int high = i + 2 < text.size() ? HexDigitValue(text[i + 1]) : -1;
            const int low = high >= 0 ? HexDigitValue(text[i + 2]) : -1;
            if (low < 0) {
                out += "%25";
                continue;
            }
            const auto value = static_cast<unsigned char>(high * 16 + low);
            i += 2;
            if (value > 0x20 && value < 0x7F && value != '%')
                out += static_cast<char>(value);
            else
                AppendEscape(out, value);
        } else if (c <= 0x20 || c >= 0x7F) {
            AppendEscape(out, c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string RobotsProductToken(std::string_view userAgent) {
    userAgent = Trimmed(userAgent);
    size_t n = 0;
    while (n < userAgent.size() && IsTokenChar(userAgent[n])) ++n;
    return std::string(userAgent.substr(0, n));
}

void CRobotsRules::AddRule(std::string_view pattern, bool allow) {
    Rule rule;
    rule.allow = allow;
    // Only a final "$" anchors; one anywhere else is a plain octet.
    if (!pattern.empty() && pattern.back() == '$') {
        rule.anchored = true;
        pattern.remove_suffix(1);
    }
    size_t from = 0;
    bool firstPart = true;
    for (;;) {
        const size_t star = pattern.find('*', from);
        const std::string part = NormalizeRobotsPath(
            pattern.substr(from, star == std::string_view::npos ? std::string_view::npos : star - from));
        rule.length += part.size();
        if (firstPart)
            rule.first = part;
        else if (!part.empty())
            rule.parts.push_back(part);
        firstPart = false;
        if (star == std::string_view::npos) break;
        ++rule.length;
        from = star + 1;
    }
    // "/a*" ends in an empty part: it matches as "/a" does, unless anchored ("/a*$" is "/a").
    if (rule.anchored) {
        ++rule.length;
        if (pattern.empty() || pattern.back() == '*') rule.anchored = false;
    }
    for (const auto& part : rule.parts) rule.borders.push_back(BordersOf(part));
    m_rules.push_back(std::move(rule));
}

bool CRobotsRules::Matches(const Rule& rule, std::string_view path) {
    if (path.substr(0, rule.first.size()) != rule.first) return false;
    size_t at = rule.first.size();
    if (rule.parts.empty()) return !rule.anchored || at == path.size();
    const size_t last = rule.parts.size() - 1;
    for (size_t i = 0; i < last; ++i) {
        at = FindAfter(path, at, rule.parts[i], rule.borders[i]);
        if (at == std::string_view::npos) return false;
    }
    const std::string& end = rule.parts[last];
    // Finding the leftmost place of each part leaves the most room for the rest; an anchored
    // last part can only be the path's end.
    if (rule.anchored) return path.size() >= at + end.size() && path.substr(path.size() - end.size()) == end;
    return FindAfter(path, at, end, rule.borders[last]) != std::string_view::npos;
}

bool CRobotsRules::IsAllowed(std::string_view pathAndQuery) const {
    if (m_rules.empty()) return true;
    std::string path = NormalizeRobotsPath(pathAndQuery.empty() ? std::string_view("/") : pathAndQuery);
    // The file itself is never excluded.
    if (path == "/robots.txt") return true;
    for (const Rule& rule : m_rules)
        if (Matches(rule, path)) return rule.allow;
    return true;
}

CRobotsRules CRobotsRules::Parse(std::string_view text, std::string_view productToken) {
    if (text.size() > kRobotsTxtMaxBytes) {
        text = text.substr(0, kRobotsTxtMaxBytes);
        const size_t end = text.find_last_of("\r\n");
        text = end == std::string_view::npos ? std::string_view() : text.substr(0, end);
    }
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);

    // The rules of the groups that name the crawler and of the "*" groups, kept apart until the
    // end shows whether any group named the crawler (then its rules alone count, even none).
    CRobotsRules mine, everyone;
    bool named = false;
    bool inAgents = false, groupMine = false, groupEveryone = false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (const size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view key = Trimmed(line.substr(0, colon));
        const std::string_view value = Trimmed(line.substr(colon + 1));
        if (EqualsNoCase(key, "user-agent")) {
            // Agent lines one after another open one group together.
            if (!inAgents) groupMine = groupEveryone = false;
            inAgents = true;
            if (!value.empty() && value.front() == '*') {
                groupEveryone = true;
            } else {
                const std::string token = RobotsProductToken(value);
                if (!token.empty() && EqualsNoCase(token, productToken)) groupMine = named = true;
            }
            continue;
        }
        const bool allow = EqualsNoCase(key, "allow");
        if (!allow && !EqualsNoCase(key, "disallow")) continue;  // sitemap and others stand outside groups
        inAgents = false;
        // An empty pattern matches nothing; a path without its leading "/" still means one.
        if (value.empty()) continue;
        std::string pattern;
        if (value.front() != '/' && value.front() != '*') pattern = "/";
        pattern.append(value);
        if (groupMine) mine.AddRule(pattern, allow);
        if (groupEveryone) everyone.AddRule(pattern, allow);
    }
    CRobotsRules rules = named ? std::move(mine) : std::move(everyone);
    std::stable_sort(rules.m_rules.begin(), rules.m_rules.end(), [](const Rule& a, const Rule& b) {
        return a.length != b.length ? a.length > b.length : a.allow && !b.allow;
    });
    return rules;
}

const CRobotsRules& CRobotsCache::RulesOf(const std::string& server, const Reader& read) {
    Entry* entry;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        auto& slot = m_servers[server];
        if (!slot) slot = std::make_unique<Entry>();
        entry = slot.get();
    }
    std::lock_guard<std::mutex> hold(entry->lock);
    if (!entry->ready) {
        entry->rules = read(server);
        entry->ready = true;
    }
    return entry->rules;
}

}  // namespace pernoly
