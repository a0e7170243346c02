/*
 * Supplies the overridable default steps of the scanner and the lookups that turn character
 * references and script names into results. The defaults share the object's state: one set gathers
 * an attribute value piece by piece, another stores the raw mode and start condition, and input
 * passes through a wrapper that turns exceptions into a return code. The reference lookups rest on
 * one row table, built on first use and never changed afterwards; an index by code and a hash of
 * names both point into it. A lookup without a result returns length 0 instead of failing.
 */
#include "backend/HtmlLexer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <vector>

#include "platform/Text.h"

namespace pernoly {

// Both pointers are only stored and the destructor deletes neither, so the caller keeps ownership
// and the input must outlive the scan.
CHtmlLexer::CHtmlLexer(CPageStream* input, std::ostream* output) : m_input(input), m_output(output) {}

CHtmlLexer::~CHtmlLexer() = default;

int CHtmlLexer::OnTag(const char*, int) { return 1; }
int CHtmlLexer::OnAttrName(const char*, int) { return 1; }
int CHtmlLexer::OnAttrFlag(const char*, int) { return 1; }
int CHtmlLexer::OnAttrValueName(const char*, int) { return 1; }
int CHtmlLexer::OnAttrValue(const char*, int) { return 1; }
int CHtmlLexer::OnTagClosed() { return 1; }
int CHtmlLexer::OnEndTag(const char*, int) { return 1; }
int CHtmlLexer::OnData(const char*, int) { return 1; }
int CHtmlLexer::OnLayout(const char*, int) { return 1; }
int CHtmlLexer::OnOther(const char*, int) { return 1; }
int CHtmlLexer::OnError(const char*, int) { return 1; }
int CHtmlLexer::OnScriptBegin() { return 1; }
int CHtmlLexer::OnScriptEnd() { return 1; }
int CHtmlLexer::OnScript(const char*, int) { return 1; }

// Starts a new value. Without this call AppendValue would add to the previous text, since EndValue
// leaves it in place. An override that still wants the gathered text has to call the base versions
// of these methods.
int CHtmlLexer::ClearValue() {
    m_value.clear();
    return 1;
}

// Takes the text by length, so it needs no terminator and may contain null bytes. The length must
// not be negative, because the cast would make it huge.
int CHtmlLexer::AppendValue(const char* text, int length) {
    m_value.append(text, static_cast<size_t>(length));
    return 1;
}

// Reports the gathered pieces as one OnAttrValue call. The pointer refers to m_value and holds
// only until that string changes; an empty value is still reported, with length 0.
int CHtmlLexer::EndValue() { return OnAttrValue(m_value.data(), static_cast<int>(m_value.size())); }

int CHtmlLexer::SetSkipToEnd() {
    m_rawMode = kHtmlSkip;
    return 1;
}

// The comparison is case-sensitive, so the name must already be in capitals, as ToUpper leaves it.
// The length is tested first, which keeps memcmp inside the text. Any other name resets the mode
// to initial, which also undoes an earlier SetSkipToEnd.
int CHtmlLexer::SetRawMode(const char* name, int length) {
    if (length == 9 && std::memcmp(name, "PLAINTEXT", 9) == 0) {
        m_rawMode = kHtmlPlaintext;
    } else if (length == 6 && std::memcmp(name, "SCRIPT", 6) == 0) {
        m_rawMode = kHtmlScript;
        OnScriptBegin();
    } else if (length == 5 && std::memcmp(name, "TITLE", 5) == 0) {
        m_rawMode = kHtmlTitle;
    } else {
        m_rawMode = kHtmlInitial;
    }
    return 1;
}

int CHtmlLexer::GetRawMode() { return m_rawMode; }

// Changes the bytes in place and only for ASCII a to z, so the length stays the same and the bytes
// of multi-byte UTF-8 characters are untouched.
int CHtmlLexer::ToUpper(char* text, int length) {
    for (int i = 0; i < length; ++i) {
        if (text[i] >= 'a' && text[i] <= 'z') text[i] = static_cast<char>(text[i] - 'a' + 'A');
    }
    return 1;
}

int CHtmlLexer::SetStartCondition(int condition) {
    m_condition = condition;
    return 1;
}

// A missing stream or a maximum of 0 or less counts as the end of input, not as a failure.
// Exceptions derived from std::exception become -1 here; others pass through to the caller.
int CHtmlLexer::LexerInput(char* buffer, int maximum) {
    if (m_input == nullptr || maximum <= 0) return 0;
    try {
        return static_cast<int>(m_input->Read(buffer, static_cast<size_t>(maximum)));
    } catch (const std::exception&) {
        return -1;
    }
}

void CHtmlLexer::LexerOutput(const char*, int) {}

void CHtmlLexer::LexerError(const char*) { throw CPageReadError("The page could not be read.", -1); }

// Only the length shrinks and the text is not written to. Text that is all white space gives 0,
// and the test on length comes first so that no byte before the start is read.
int TrimTrailingSpace(const char* text, int length) {
    while (length > 0 && IsAsciiSpace(static_cast<unsigned char>(text[length - 1]))) --length;
    return length;
}

// ---- character references ----

namespace {

struct EntityRow {
    CEntityText replacement;
    const char* name;  // none: nullptr
    int code;
};

// Chooses one to four bytes by the size of the code and adds no terminator, so length has to be
// used. For example 233 (0xE9) takes the second branch: 0xC0 | 3 gives C3 and 0x80 | 0x29 gives
// A9.
CEntityText Utf8Of(uint32_t code) {
    CEntityText out{{}, 0};
    if (code < 0x80) {
        out.text[0] = static_cast<char>(code);
        out.length = 1;
    } else if (code < 0x800) {
        out.text[0] = static_cast<char>(0xC0 | (code >> 6));
        out.text[1] = static_cast<char>(0x80 | (code & 0x3F));
        out.length = 2;
    } else if (code < 0x10000) {
        out.text[0] = static_cast<char>(0xE0 | (code >> 12));
        out.text[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out.text[2] = static_cast<char>(0x80 | (code & 0x3F));
        out.length = 3;
    } else {
        out.text[0] = static_cast<char>(0xF0 | (code >> 18));
        out.text[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out.text[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out.text[3] = static_cast<char>(0x80 | (code & 0x3F));
        out.length = 4;
    }
    return out;
}

// The HTML Latin-1 names of the codes 160-255, with the second name of three codes.
const char* const kLatin1Names[] = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",
    "copy",   "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn",
    "sup2",   "sup3",   "acute",  "micro",  "para",   "middot", "cedil",  "sup1",   "ordm",
    "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave", "Aacute", "Acirc",  "Atilde",
    "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave",
    "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde",
    "Ouml",   "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",
    "szlig",  "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil",
    "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",   "eth",
    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide", "oslash", "ugrave",
    "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml",
};
// The names are found by position, code minus 160, so a lost or extra entry would shift the later
// names. This catches a wrong count, not a wrong order.
static_assert(sizeof(kLatin1Names) / sizeof(kLatin1Names[0]) == 96);

// Windows-1252 meanings of the codes 128-159; 0 where the code page leaves one undefined.
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

const std::vector<EntityRow>& EntityTable() {
    static const std::vector<EntityRow> table = [] {
        std::vector<EntityRow> rows;
        auto add = [&rows](int code, const char* name) { rows.push_back({Utf8Of(code), name, code}); };
        for (int code : {9, 10, 13}) add(code, nullptr);
        for (int code = 32; code <= 126; ++code) {
            const char* name = code == 34 ? "quot" : code == 38 ? "amp" : code == 60 ? "lt" : code == 62 ? "gt" : nullptr;
            add(code, name);
        }
        // The main name is added before a second name for the same code, and each name gets its
        // own row with the same replacement. That makes 99 named rows here, besides the four named
        // ASCII ones.
        for (int code = 160; code <= 255; ++code) {
            add(code, kLatin1Names[code - 160]);
            if (code == 166) add(code, "brkbar");
            if (code == 168) add(code, "die");
            if (code == 175) add(code, "hibar");
        }
        return rows;
    }();
    return table;
}

// The row of each code 0-255, or null.
const std::array<const EntityRow*, 256>& RowsByCode() {
    static const std::array<const EntityRow*, 256> byCode = [] {
        std::array<const EntityRow*, 256> rows{};
        for (const EntityRow& row : EntityTable()) {
            // The first row of a code wins, so a second name never replaces the main one. The
            // stored pointers stay valid because the row vector is complete before this runs and
            // is const afterwards.
            if (rows[row.code] == nullptr) rows[row.code] = &row;
        }
        return rows;
    }();
    return byCode;
}

CEntityText EntityOfValue(uint32_t value) {
    if (value >= 1 && value <= 255) {
        // These codes are read as Windows-1252 and have no rows of their own. For example 150
        // takes entry 22, 0x2013, and becomes the bytes E2 80 93; 129 finds 0 and gives no text.
        if (value >= 128 && value <= 159) {
            const uint16_t mapped = kCp1252High[value - 128];
            return mapped ? Utf8Of(mapped) : CEntityText{{}, 0};
        }
        // Control codes other than 9, 10 and 13, and code 127, have no row and so resolve to
        // nothing.
        const EntityRow* row = RowsByCode()[value];
        return row ? row->replacement : CEntityText{{}, 0};
    }
    if (value >= 256 && value <= 0x10FFFF) return Utf8Of(value);
    return {{}, 0};
}

// Shared by the decimal and hexadecimal lookups. Empty input is turned away before the view is
// made, and a negative code must be caught before the cast, which would turn it into a large
// unsigned value.
CEntityText EntityOfDigits(const char* digits, int length, bool hex) {
    if (length <= 0) return {{}, 0};
    const long code = NumericReferenceCode(std::string_view(digits, static_cast<size_t>(length)), hex);
    return code < 0 ? CEntityText{{}, 0} : EntityOfValue(static_cast<uint32_t>(code));
}

}  // namespace

namespace {

// Named rows in an open-addressing table: pages are full of &amp; and &eacute;.
class CEntityNames {
public:
    CEntityNames() {
        for (const EntityRow& row : EntityTable()) {
            if (row.name == nullptr) continue;
            // The mask stands in for a remainder, which works only while kSlots is a power of two.
            // A taken slot moves the row on to the next, wrapping at the end.
            size_t slot = Hash(row.name) & (kSlots - 1);
            while (m_slots[slot].row) slot = (slot + 1) & (kSlots - 1);
            m_slots[slot] = {row.name, &row};
        }
    }
    // Probes from the hashed slot until the name matches or an empty slot shows it is absent. This
    // ends because 103 names leave most of the 512 slots empty, and it is correct because entries
    // are never removed.
    const EntityRow* Find(std::string_view name) const {
        for (size_t slot = Hash(name) & (kSlots - 1); m_slots[slot].row; slot = (slot + 1) & (kSlots - 1)) {
            if (m_slots[slot].name == name) return m_slots[slot].row;
        }
        return nullptr;
    }

private:
    static constexpr size_t kSlots = 512;
    static size_t Hash(std::string_view name) {
        // This is 32-bit FNV-1a; the multiplication is meant to wrap. The cast keeps bytes above
        // 127 from being sign-extended into the hash.
        uint32_t h = 2166136261u;
        for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
        return h;
    }
    struct Slot {
        std::string_view name;
        const EntityRow* row = nullptr;
    };
    Slot m_slots[kSlots];
};

}  // namespace

// The name is expected without the ampersand and semicolon, since the stored names have neither.
// The hash is built once, at the first call.
CEntityText LookupEntityName(const char* name, int length) {
    static const CEntityNames names;
    if (length <= 0) return {{}, 0};
    const EntityRow* row = names.Find(std::string_view(name, static_cast<size_t>(length)));
    return row ? row->replacement : CEntityText{{}, 0};
}

CEntityText LookupEntityCode(const char* digits, int length) {
    return EntityOfDigits(digits, length, false);
}

CEntityText LookupEntityHexCode(const char* digits, int length) {
    return EntityOfDigits(digits, length, true);
}

// JavaScript is matched as a prefix so that names with a version count too: "JavaScript1.2" gives
// 1. The other two names must match whole, apart from case.
int ScriptLanguageOfName(std::string_view text) {
    if (StartsWithNoCase(text, "javascript") || EqualsNoCase(text, "jscript")) return 1;
    if (EqualsNoCase(text, "vbscript")) return 2;
    return 0;
}

// The prefix match lets parameters follow a JavaScript type, as in "text/javascript;
// charset=utf-8". The VBScript type must be the whole text, so with a parameter it gives 0.
int ScriptLanguageOfType(std::string_view text) {
    if (StartsWithNoCase(text, "text/javascript") || StartsWithNoCase(text, "application/x-javascript")) return 1;
    if (EqualsNoCase(text, "text/vbscript")) return 2;
    return 0;
}

}  // namespace pernoly
