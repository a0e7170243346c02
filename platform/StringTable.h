// The program's string table (id to UTF-8 text) and the message formatter for its inserts.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace pernoly {

struct StringEntry {
    uint32_t id;
    const char* text;
};

// The text of a string-table entry; nullopt when there is none.
std::optional<std::string> LoadStringId(uint32_t id);
// The text, or an empty text when the id is unknown.
std::string StringOf(uint32_t id);
// Every entry, sorted by id (for checks that ids are unique).
const std::vector<StringEntry>& AllStrings();

// One insert of a message: a text or a number.
class MsgArg {
public:
    MsgArg(const std::string& text) : m_text(text) {}
    MsgArg(const char* text) : m_text(text ? text : "") {}
    MsgArg(int v) : m_number(true), m_signed(v) {}
    MsgArg(unsigned v) : m_number(true), m_signed(static_cast<int64_t>(v)) {}
    MsgArg(long v) : m_number(true), m_signed(v) {}
    MsgArg(unsigned long v) : m_number(true), m_signed(static_cast<int64_t>(v)) {}
    MsgArg(long long v) : m_number(true), m_signed(v) {}
    MsgArg(unsigned long long v) : m_number(true), m_signed(static_cast<int64_t>(v)) {}

    // The insert with a printf conversion such as "u", "d", "x", "08lx" or "s".
    std::string Render(const std::string& conversion) const;

private:
    std::string m_text;
    bool m_number = false;
    int64_t m_signed = 0;
};

// Message-table style formatting: "%1".."%99" insert an argument, "%1!u!" inserts it with a
// printf conversion, "%0" ends the output (no line end), "%n" is a line end, "%%" a percent
// sign. Inserted texts are copied verbatim and are never read as formats.
std::string FormatMessageText(const std::string& format, const std::vector<MsgArg>& args);
std::string FormatMessageId(uint32_t id, const std::vector<MsgArg>& args);

// printf into a std::string, for formats that are the program's own texts.
std::string StringPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace pernoly
