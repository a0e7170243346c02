/*
 * Reads and edits ini files as plain lists of lines, loading the whole file anew on each call
 * under one process-wide mutex. Two small parsers decide whether a line is a section header or a
 * key, and the callers walk the lines while tracking whether they are inside the wanted section.
 * Writing rebuilds the list, so comments, blank lines and other sections are carried over. The
 * mutex orders threads of this process and does not hold off other processes.
 */
#include "platform/Profile.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/Text.h"
#include "platform/SafeFile.h"

namespace pernoly {

namespace {

std::mutex g_profileMutex;

std::vector<std::string> ReadLines(const std::string& file, bool& exists) {
    std::vector<std::string> lines;
    std::ifstream in(file, std::ios::binary);
    exists = static_cast<bool>(in);
    std::string line;
    while (std::getline(in, line)) {
        // WriteLines adds CR LF to each line, so a CR kept here would be doubled on the next
        // write.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// "[name]" gives name; other lines give false.
bool SectionOf(const std::string& line, std::string& name) {
    std::string t = TrimAscii(line);
    if (t.size() < 2 || t.front() != '[') return false;
    // Text after the first ']' is ignored: "[main] x" gives main.
    size_t close = t.find(']');
    if (close == std::string::npos) return false;
    name = TrimAscii(t.substr(1, close - 1));
    return true;
}

bool KeyOf(const std::string& line, std::string& key, std::string& value) {
    std::string t = TrimAscii(line);
    if (t.empty() || t[0] == ';') return false;
    // Split at the first '=', so "a=b=c" gives key a and value b=c.
    size_t eq = t.find('=');
    if (eq == std::string::npos) return false;
    key = TrimAscii(t.substr(0, eq));
    value = TrimAscii(t.substr(eq + 1));
    return true;
}

bool WriteLines(const std::string& file, const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) text += l + "\r\n";
    return WriteFileSafely(file, text);
}

}  // namespace

std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue, size_t bufferSize, const std::string& file) {
    // Also keeps bufferSize - 1 below from wrapping round to a huge size.
    if (bufferSize == 0) return {};
    std::lock_guard<std::mutex> lock(g_profileMutex);
    bool exists = false;
    auto lines = ReadLines(file, exists);
    std::string result = defaultValue;
    bool inSection = false;
    for (const auto& line : lines) {
        std::string name, k, v;
        if (SectionOf(line, name)) {
            // Evaluated at every header, so a section that appears twice is searched in both
            // places; the first matching key wins.
            inSection = EqualsNoCase(name, section);
        } else if (inSection && KeyOf(line, k, v) && EqualsNoCase(k, key)) {
            // The length test keeps a value that is a single quote character from counting as both
            // ends of a pair.
            if (v.size() >= 2 && ((v.front() == '"' && v.back() == '"') || (v.front() == '\'' && v.back() == '\'')))
                v = v.substr(1, v.size() - 2);
            result = v;
            break;
        }
    }
    return Utf8Cut(result, bufferSize - 1);
}

int GetPrivateProfileInt(const std::string& section, const std::string& key, int defaultValue,
                         const std::string& file) {
    // The odd default marks a missing key. A key that is present but empty or not numeric gives 0,
    // not defaultValue.
    std::string v = GetPrivateProfileString(section, key, "\x01", 64, file);
    if (v == "\x01") return defaultValue;
    return static_cast<int>(strtol(v.c_str(), nullptr, 10));
}

bool WritePrivateProfileString(const std::string& section, const std::string* key, const std::string* value,
                               const std::string& file) {
    std::lock_guard<std::mutex> lock(g_profileMutex);
    bool exists = false;
    auto lines = ReadLines(file, exists);
    std::vector<std::string> out;
    bool inSection = false, sectionSeen = false, done = false;
    size_t sectionEnd = 0;  // index in out after the last line of the section
    for (const auto& line : lines) {
        std::string name, k, v;
        if (SectionOf(line, name)) {
            inSection = EqualsNoCase(name, section);
            if (inSection) {
                sectionSeen = true;
                // Leaving inSection set drops the lines that follow too, up to the next header
                // with another name.
                if (!key) continue;  // drop the header of a removed section
                out.push_back(line);
                sectionEnd = out.size();
                continue;
            }
        } else if (inSection) {
            if (!key) continue;
            if (!done && KeyOf(line, k, v) && EqualsNoCase(k, *key)) {
                done = true;
                // The key keeps the file's spelling, and a null value leaves the line out. Later
                // duplicates of the key stay as they are.
                if (value) out.push_back(k + "=" + *value);
                sectionEnd = out.size();
                continue;
            }
            // Blank lines are kept but do not move sectionEnd, so a new key lands before the gap
            // that precedes the next section. With "[a]", "x=1", "", "[b]", sectionEnd is 2 and
            // y=2 goes in right after x=1.
            if (!TrimAscii(line).empty()) {
                out.push_back(line);
                sectionEnd = out.size();
                continue;
            }
        }
        out.push_back(line);
    }
    if (key && value && !done) {
        if (sectionSeen) {
            out.insert(out.begin() + static_cast<long>(sectionEnd), *key + "=" + *value);
        } else {
            out.push_back("[" + section + "]");
            out.push_back(*key + "=" + *value);
        }
    }
    // A removal with no file to remove from succeeds without creating one.
    if (!exists && (!key || !value)) return true;
    return WriteLines(file, out);
}

bool WritePrivateProfileString(const std::string& section, const std::string& key, const std::string& value,
                               const std::string& file) {
    return WritePrivateProfileString(section, &key, &value, file);
}

std::vector<std::string> GetPrivateProfileSectionNames(const std::string& file) {
    std::lock_guard<std::mutex> lock(g_profileMutex);
    bool exists = false;
    std::vector<std::string> out;
    for (const auto& line : ReadLines(file, exists)) {
        std::string name;
        // A section that has several headers is listed once for each of them.
        if (SectionOf(line, name)) out.push_back(name);
    }
    return out;
}

std::vector<std::string> GetPrivateProfileKeys(const std::string& section, const std::string& file) {
    std::lock_guard<std::mutex> lock(g_profileMutex);
    bool exists = false;
    std::vector<std::string> out;
    bool inSection = false;
    for (const auto& line : ReadLines(file, exists)) {
        std::string name, k, v;
        if (SectionOf(line, name))
            inSection = EqualsNoCase(name, section);
        else if (inSection && KeyOf(line, k, v))
            out.push_back(k);
    }
    return out;
}

}  // namespace pernoly
