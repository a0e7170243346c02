/*
 * Turns HTML tags into reports to the parser: links, anchors, titles, form fields and meta
 * entries. An action first takes its attributes through SetAttrName, SetAttrValue and AddAttrFlag,
 * then Execute runs. Where the label must come from text after the tag, Execute sets m_collecting
 * and returns false; AppendText then gathers the label for EmitLinks to use. In the other cases
 * Execute has reported what there is and returns true. The row behind m_row tells the base class a
 * tag's name, URL and label attributes and link kind; subclasses replace the steps that differ.
 */
#include "backend/TagActions.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "backend/HtmlLexer.h"
#include "backend/HtmlParser.h"
#include "backend/UrlString.h"
#include "platform/ClassRegistry.h"
#include "platform/Shell.h"
#include "platform/Text.h"

namespace pernoly {

namespace {

constexpr size_t kDescriptionLimit = 70;

// Setting bit 0x20 folds upper case onto lower. '[' becomes '{', which lies past 'z', so it still
// counts as punctuation; bytes from 127 up do not, which leaves non-ASCII text whole.
bool IsAsciiPunct(unsigned char c) { return c > 32 && c < 127 && !((c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')); }
bool IsBlankOrControl(unsigned char c) { return c >= 1 && c <= 32; }
std::string TrimRight(const std::string& text) {
    return text.substr(0, static_cast<size_t>(TrimTrailingSpace(text.data(), static_cast<int>(text.size()))));
}
void TrimRightInPlace(std::string& text) {
    text.resize(static_cast<size_t>(TrimTrailingSpace(text.data(), static_cast<int>(text.size()))));
}

// The few scanf conversions the tag actions read their numbers and dates with, without
// fixed buffers and without undefined behaviour on long digit runs.
class CScanText {
public:
    explicit CScanText(std::string_view text) : m_text(text) {}

    void SkipSpace() {
        while (m_pos < m_text.size() && IsAsciiSpace(static_cast<unsigned char>(m_text[m_pos]))) ++m_pos;
    }
    // %d or %Nd: false when no digits; a value outside int counts as no number.
    bool Int(int& value, size_t width = SIZE_MAX) {
        // Leading blanks do not use up the width, but a sign does: "+12" read with width 2 gives
        // 1.
        SkipSpace();
        size_t end = m_pos;
        // The unlimited width is treated apart because m_pos + SIZE_MAX would wrap around.
        const size_t limit = width == SIZE_MAX ? m_text.size() : std::min(m_text.size(), m_pos + width);
        if (end < limit && (m_text[end] == '+' || m_text[end] == '-')) ++end;
        const size_t digitsStart = end;
        while (end < limit && m_text[end] >= '0' && m_text[end] <= '9') ++end;
        if (end == digitsStart) return false;
        const std::string digits(m_text.substr(m_pos, end - m_pos));
        // Moves past the digits before the range check, so a number that is too large is consumed
        // although the call fails.
        m_pos = end;
        // strtol sets errno on overflow but does not clear it, so an old ERANGE would reject a
        // good number.
        errno = 0;
        const long v = std::strtol(digits.c_str(), nullptr, 10);
        if (errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
        value = static_cast<int>(v);
        return true;
    }
    // %Ns: up to width bytes that are not white space, at least one.
    bool Word(std::string& out, size_t width = SIZE_MAX) {
        // Stops at the width or at white space and nothing else, so "Sun," read with width 3 gives
        // "Sun" and leaves the comma for Literal.
        SkipSpace();
        size_t end = m_pos;
        while (end < m_text.size() && end - m_pos < width && !IsAsciiSpace(static_cast<unsigned char>(m_text[end]))) ++end;
        if (end == m_pos) return false;
        out.assign(m_text.substr(m_pos, end - m_pos));
        m_pos = end;
        return true;
    }
    // A literal character of the format; a blank in the format skips any white space.
    bool Literal(char c) {
        // Skips no white space itself; a caller that allows blanks here calls SkipSpace first.
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }
    // %[^c]: one or more bytes other than c.
    bool Until(char c, std::string& out) {
        size_t end = m_pos;
        while (end < m_text.size() && m_text[end] != c) ++end;
        if (end == m_pos) return false;
        out.assign(m_text.substr(m_pos, end - m_pos));
        m_pos = end;
        return true;
    }
    bool AtEnd() const { return m_pos >= m_text.size(); }
    char Next() const { return m_pos < m_text.size() ? m_text[m_pos] : '\0'; }

private:
    std::string_view m_text;
    size_t m_pos = 0;
};

// A WIDTH or HEIGHT value: flags plain or plain|percent when a number above minimum (or at
// least minimum) was read.
int ReadSize(const std::string* text, int minimum, int plainFlag, int percentFlag, int& size) {
    // Stays -1 when the attribute is missing, is not a number or is below the minimum, and the
    // flags are then 0.
    size = -1;
    if (text == nullptr) return 0;
    CScanText scan(*text);
    int value = 0;
    if (!scan.Int(value) || value < minimum) return 0;
    size = value;
    // The sign must follow the number directly. With flags 1 and 8, "50%" gives 9 and size 50,
    // while "50 %" gives 1.
    return scan.Next() == '%' ? (plainFlag | percentFlag) : plainFlag;
}

PlatformTime MakeTime(int year, int month, int day, int hour, int minute, int second) {
    SYSTEMTIME st;
    // Keeps the casts below from wrapping. A month of 0, MonthOfName's answer for an unknown name,
    // is refused here too.
    if (year < 0 || month < 1 || day < 0 || hour < 0 || minute < 0 || second < 0 || year > 65535 || day > 65535 ||
        hour > 65535 || minute > 65535 || second > 65535) {
        return kInvalidTime;
    }
    st.wYear = static_cast<uint16_t>(year);
    st.wMonth = static_cast<uint16_t>(month);
    st.wDay = static_cast<uint16_t>(day);
    st.wHour = static_cast<uint16_t>(hour);
    st.wMinute = static_cast<uint16_t>(minute);
    st.wSecond = static_cast<uint16_t>(second);
    PlatformTime t = kInvalidTime;
    return SystemTimeToTime(st, t) ? t : kInvalidTime;
}

// "%2d:%2d:%2d"
bool ReadClock(CScanText& scan, int& hour, int& minute, int& second) {
    return scan.Int(hour, 2) && scan.Literal(':') && scan.Int(minute, 2) && scan.Literal(':') &&
           scan.Int(second, 2);
}

}  // namespace

// ---- shared functions ----

bool IsEventHandlerName(const std::string& name) {
    static const char* const kNames[] = {
        "ONABORT",     "ONAFTERUPDATE", "ONBLUR",      "ONCHANGE",    "ONCLICK",     "ONDBLCLICK",
        "ONERROR",     "ONFOCUS",       "ONKEYDOWN",   "ONKEYPRESS",  "ONKEYUP",     "ONLOAD",
        "ONMOUSEDOWN", "ONMOUSEMOVE",   "ONMOUSEOUT",  "ONMOUSEOVER", "ONMOUSEUP",   "ONMOVE",
        "ONRESET",     "ONRESIZE",      "ONSELECT",    "ONSUBMIT",    "ONUNLOAD",
    };
    // The first two letters are compared exactly, so the name must come in upper case although the
    // table search ignores case.
    if (name.size() < 2 || name[0] != 'O' || name[1] != 'N') return false;
    for (const char* n : kNames) {
        if (EqualsNoCase(name, n)) return true;
    }
    return false;
}

int LinkKindOfMimeType(const std::string& type) {
    // Prefixes are compared, so "text/html; charset=utf-8" still gives 1. Images and videos share
    // 2, and an unknown type gives 8.
    if (StartsWithNoCase(type, "text/html")) return 1;
    if (StartsWithNoCase(type, "image/")) return 2;
    if (StartsWithNoCase(type, "audio/")) return 3;
    if (StartsWithNoCase(type, "video/")) return 2;
    return 8;
}

int MonthOfName(const std::string& name) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int i = 0; i < 12; ++i) {
        if (EqualsNoCase(name, kMonths[i])) return i + 1;
    }
    return 0;
}

// "%*3s, %2d %3s %4d %2d:%2d:%2d %3s", zone GMT.
PlatformTime ParseRfc1123Date(const std::string& text) {
    CScanText scan(text);
    std::string skipped, month, zone;
    int day, year, hour, minute, second;
    // The && chain stops at the first mismatch, so the numbers are used only after being read. The
    // weekday must be three letters: in "Sunday," no comma follows "Sun", the match fails and the
    // date is left to ParseRfc850Date.
    if (!(scan.Word(skipped, 3) && scan.Literal(',') && scan.Int(day, 2) && scan.Word(month, 3) &&
          scan.Int(year, 4) && ReadClock(scan, hour, minute, second) && scan.Word(zone, 3))) {
        return kInvalidTime;
    }
    if (!EqualsNoCase(zone, "GMT")) return kInvalidTime;
    return MakeTime(year, MonthOfName(month), day, hour, minute, second);
}

// ", %2d-%3s-%2d %2d:%2d:%2d %3s" from the first comma, zone GMT, years 57-99 in the 1900s.
PlatformTime ParseRfc850Date(const std::string& text) {
    const size_t comma = text.find(',');
    if (comma == std::string::npos) return kInvalidTime;
    CScanText scan(std::string_view(text).substr(comma));
    std::string month, zone;
    int day, year, hour, minute, second;
    if (!(scan.Literal(',') && scan.Int(day, 2) && scan.Literal('-') && scan.Word(month, 3) && scan.Literal('-') &&
          scan.Int(year, 2) && ReadClock(scan, hour, minute, second) && scan.Word(zone, 3))) {
        return kInvalidTime;
    }
    if (!EqualsNoCase(zone, "GMT")) return kInvalidTime;
    // Two-digit years: 56 becomes 2056, 57 becomes 1957.
    year += year > 56 ? 1900 : 2000;
    return MakeTime(year, MonthOfName(month), day, hour, minute, second);
}

// "%*3s %3s %d %2d:%2d:%2d %4d"
PlatformTime ParseAsctimeDate(const std::string& text) {
    CScanText scan(text);
    std::string skipped, month;
    int day, year, hour, minute, second;
    // The day has no width because one-digit days are padded with blanks, which Int skips. No zone
    // is read, and text after the year is ignored.
    if (!(scan.Word(skipped, 3) && scan.Word(month, 3) && scan.Int(day) && ReadClock(scan, hour, minute, second) &&
          scan.Int(year, 4))) {
        return kInvalidTime;
    }
    return MakeTime(year, MonthOfName(month), day, hour, minute, second);
}

// "%d; %3s = '%[^']'", else "%d; %3s = %s"; the word must be URL. One pair of matching
// quotes around the URL is dropped.
bool ParseRefreshUrl(const std::string& content, std::string& url) {
    // Reads "5; URL='next.html'" as next.html. A content with just a delay, such as "5", fails at
    // the semicolon.
    CScanText scan(content);
    int seconds;
    std::string word;
    if (!scan.Int(seconds)) return false;
    if (!scan.Literal(';') || !scan.Word(word, 3)) return false;
    scan.SkipSpace();
    if (!scan.Literal('=')) return false;
    scan.SkipSpace();
    // Tries the quoted form on a copy, so that when it fails Word starts again from the same
    // place.
    CScanText quoted = scan;
    if (!(quoted.Literal('\'') && quoted.Until('\'', url)) && !scan.Word(url)) return false;
    if (!EqualsNoCase(word, "URL")) return false;
    // Covers double quotes, which the quoted form above does not know. For '' the quoted form
    // fails, Word takes both marks, and the empty rest gives false.
    if (url.size() >= 2 && (url.front() == '"' || url.front() == '\'') && url.back() == url.front()) {
        url = url.substr(1, url.size() - 2);
    }
    return !url.empty();
}

// ---- CAction ----

namespace {
// Attribute names are short: a plain loop beats a call of memcmp.
bool SameName(const std::string& key, const char* name, size_t length) {
    // Names are compared with case, so lookups rely on the stored names being in upper case.
    if (key.size() != length) return false;
    const char* k = key.data();
    for (size_t i = 0; i < length; ++i) {
        if (k[i] != name[i]) return false;
    }
    return true;
}
// For text from outside the string: cheaper than assign, which must allow for overlap.
void CopyInto(std::string& target, const char* text, size_t length) {
    target.clear();
    target.append(text, length);
}
}  // namespace

const std::string* CAction::Attr(std::string_view name) const {
    // Entries from m_attributeCount on are leftovers of an earlier tag or a name still waiting for
    // its value, and must not be found.
    for (size_t i = 0; i < m_attributeCount; ++i) {
        if (SameName(m_attributes[i].first, name.data(), name.size())) return &m_attributes[i].second;
    }
    return nullptr;
}

// Gives the index of the name's entry: below m_attributeCount for a known attribute, equal to it
// for a new one. The caller raises the count, which makes the entry live. A waiting name that is
// not an attribute yet sits exactly at m_attributeCount.
size_t CAction::FindOrReserve(const char* name, size_t length) {
    for (size_t i = 0; i < m_attributeCount; ++i) {
        if (SameName(m_attributes[i].first, name, length)) return i;
    }
    // A new name's slot is the first past the attributes; a pending name there moves up one.
    const size_t needed = m_attributeCount + (m_pendingSlot == m_attributeCount ? 2 : 1);
    // With 3 attributes and a waiting name in slot 3, the new name needs slot 3 and the waiting
    // one moves to slot 4, so 5 entries are needed.
    if (m_attributes.size() < needed) {
        if (m_attributes.empty()) m_attributes.reserve(4);
        m_attributes.resize(needed);
    }
    if (m_pendingSlot == m_attributeCount) {
        if (SameName(m_attributes[m_pendingSlot].first, name, length)) return m_pendingSlot;
        // A swap moves the waiting name and keeps both buffers. Once the caller raises the count,
        // m_pendingSlot equals m_attributeCount again.
        m_attributes[m_attributeCount].first.swap(m_attributes[m_attributeCount + 1].first);
        ++m_pendingSlot;
    }
    // A reused action often finds the name already there, from a tag written alike.
    std::string& key = m_attributes[m_attributeCount].first;
    if (!SameName(key, name, length)) CopyInto(key, name, length);
    return m_attributeCount;
}

std::string& CAction::AttrSlot(const char* name, size_t length) {
    const size_t slot = FindOrReserve(name, length);
    // A new entry may hold the value of an earlier tag, so it is emptied; a known one is returned
    // with its value. The reference is good until another attribute is added.
    if (slot == m_attributeCount) {
        ++m_attributeCount;
        m_attributes[slot].second.clear();
    }
    return m_attributes[slot].second;
}

const std::string* CAction::FirstUrlAttribute() const {
    // The row's order decides, not the tag's. An attribute with an empty value counts as present.
    for (const char* const* a = m_row->urlAttributes; *a; ++a) {
        if (const std::string* value = Attr(*a)) return value;
    }
    return nullptr;
}

bool CAction::Execute() {
    ReportIdAnchor();
    RunEventHandlers();
    return ExecuteLinks();
}

bool CAction::ExecuteLinks() {
    if (FirstUrlAttribute() == nullptr) return true;
    // Labels are tried in order: an attribute of the row, even an empty one, then the row's
    // default, and last the text that follows the tag.
    for (const char* const* a = m_row->descriptionAttributes; *a; ++a) {
        if (const std::string* value = Attr(*a)) {
            bool url = false;
            for (const char* const* u = m_row->urlAttributes; *u; ++u) url = url || std::strcmp(*u, *a) == 0;
            // A link's own URL as its label carries no password, as its stored URL does not.
            m_description = url ? WithoutUserInfo(*value) : *value;
            EmitLinks();
            return true;
        }
    }
    if (m_row->defaultDescription) {
        m_description = m_row->defaultDescription;
        EmitLinks();
        return true;
    }
    m_collecting = true;
    return false;
}

// Row names are unique, so the end tag finds this row exactly when it spells the row's name.
bool CAction::IsEndOf(const char* name, int length) {
    if (length <= 0) return false;
    const char* row = m_row->name;
    for (int i = 0; i < length; ++i) {
        // Folds just the end tag's name, so the row's name must be in upper case.
        const char c = name[i] >= 'a' && name[i] <= 'z' ? static_cast<char>(name[i] - 'a' + 'A') : name[i];
        // The zero check stops the loop at the end of a shorter row name; the last test turns down
        // a longer one, so "A" does not end "AREA".
        if (row[i] == '\0' || row[i] != c) return false;
    }
    return row[length] == '\0';
}

void CAction::PrepareDescription() {
    TrimRightInPlace(m_description);
    // An empty label is replaced by the first URL, so a link without text is labelled by its
    // address.
    if (m_description.empty()) {
        if (const std::string* url = FirstUrlAttribute()) m_description = WithoutUserInfo(*url);
    }
    m_parser->SetOpenActionDescription(m_description);
}

void CAction::EmitLinks() {
    PrepareDescription();
    for (const char* const* a = m_row->urlAttributes; *a; ++a) {
        const std::string* value = Attr(*a);
        if (value == nullptr) continue;
        if (!m_serverMap) {
            m_parser->OnLink(*value, m_description, m_row->linkKind, 0, -1, -1);
        } else {
            // Query and fragment give way to a click at the origin: "map.cgi?x#y" becomes
            // "map.cgi?0,0".
            const std::string url = value->substr(0, value->find_first_of("#?")) + "?0,0";
            m_parser->OnLink(url, "Server Map: " + m_description, m_row->linkKind, 256, -1, -1);
        }
    }
}

void CAction::SetAttrName(const char* name, int length) {
    m_pendingSlot = kNoPendingName;  // a name still waiting is replaced
    // Not counted yet, so Attr does not see the name; SetAttrValue makes it an attribute. A
    // repeated name gives the existing entry, and its later value replaces the first.
    m_pendingSlot = FindOrReserve(name, static_cast<size_t>(length));
}

void CAction::SetAttrValue(const char* value, int length) {
    size_t slot = m_pendingSlot;
    m_pendingSlot = kNoPendingName;
    if (slot == kNoPendingName) {
        AttrSlot("", 0).assign(value, static_cast<size_t>(length));  // a value without a name
        return;
    }
    if (slot == m_attributeCount) ++m_attributeCount;
    CopyInto(m_attributes[slot].second, value, static_cast<size_t>(length));
}

// A flag is stored as an empty value: Attr then returns a pointer and not null, which is how tests
// such as the one for ISMAP see it.
void CAction::AddAttrFlag(const char* name, int length) { AttrSlot(name, static_cast<size_t>(length)).clear(); }

void CAction::AppendText(const char* text, int length) {
    if (!m_collecting) return;
    // Pieces are added whole: 60 bytes plus 30 give 90, and the next piece is ignored.
    m_description.append(text, static_cast<size_t>(length));
    if (m_description.size() > kDescriptionLimit) m_collecting = false;
}

void CAction::AppendSpace() {
    if (m_collecting && !m_description.empty()) m_description += ' ';
}

void CAction::SetDescription(const std::string& text) {
    m_description = text;
    m_collecting = false;
}

void CAction::ReportIdAnchor() {
    // Bit 1 of the row's flags allows the ID anchor, bit 2 the event handlers below.
    if ((m_row->flags & 1) == 0) return;
    if (const std::string* id = Attr("ID")) m_parser->OnAnchor(*id);
}

void CAction::RunEventHandlers() {
    const int language = m_parser->GetDefaultScriptLanguage();
    if (language == 0 || (m_row->flags & 2) == 0) return;
    for (size_t i = 0; i < m_attributeCount; ++i) {
        // name and value refer into m_attributes, so the script run must not change this action's
        // attributes.
        const auto& [name, value] = m_attributes[i];
        if (name.size() < 2 || name[0] != 'O' || name[1] != 'N' || !IsEventHandlerName(name)) continue;
        if (language == 1) {
            m_parser->RunJavaScript(value);
        } else if (language == 2) {
            m_parser->RunVBScript(value);
        }
    }
}

void CAction::AddFormFields(const char* const* names, int count) {
    if (!m_parser->IsFormOpen()) return;
    // The fields form a flat run: the tag's name, then name and value of the attributes present.
    // -1 marks a zero-terminated text, while values pass their size.
    m_parser->AddFormField(m_row->name, -1);
    for (int i = 0; i < count; ++i) {
        if (const std::string* value = Attr(names[i])) {
            m_parser->AddFormField(names[i], -1);
            m_parser->AddFormField(value->data(), static_cast<long>(value->size()));
        }
    }
}

int CAction::SizeFlags(int minimum, int& width, int& height) const {
    // Width uses 1 and 8, height 2 and 16, ALT 4: WIDTH="50%" HEIGHT="20" with ALT gives 9 + 2 + 4
    // = 15. Both sizes are set on return, to -1 where nothing was read.
    int flags = ReadSize(Attr("WIDTH"), minimum, 1, 8, width);
    flags |= ReadSize(Attr("HEIGHT"), minimum, 2, 16, height);
    if (Attr("ALT")) flags |= 4;
    return flags;
}

// ---- the subclasses ----

bool CAnchorAction::Execute() {
    ReportIdAnchor();
    RunEventHandlers();
    if (const std::string* name = Attr("NAME")) m_parser->OnAnchor(*name);
    if (Attr("HREF") == nullptr) return true;
    m_collecting = true;
    return false;
}

bool CTitleAction::Execute() {
    m_collecting = true;
    return false;
}

void CTitleAction::EmitLinks() {
    TrimRightInPlace(m_description);
    if (!m_description.empty()) m_parser->OnTitle(m_description);
}

namespace {
// CODEBASE without trailing white space, ending in / when not empty.
std::string CodebaseOf(const std::string* codebase) {
    std::string base = codebase ? TrimRight(*codebase) : std::string();
    // An empty base stays empty; adding a slash would turn it into the server's root.
    if (!base.empty() && base.back() != '/') base += '/';
    return base;
}
}  // namespace

void CAppletAction::EmitLinks() {
    int width, height;
    // The minimum of 1 makes a size of 0 count as not given; images pass 0 and accept it.
    const int flags = SizeFlags(1, width, height);
    const std::string codebase = CodebaseOf(Attr("CODEBASE"));
    for (const char* attribute : {"CODE", "ARCHIVE"}) {
        if (const std::string* value = Attr(attribute)) {
            m_parser->OnLinkWithBase(codebase, *value, m_description, 4, flags, width, height);
        }
    }
}

bool CBaseAction::Execute() {
    if (const std::string* href = Attr("HREF")) m_parser->OnBase(*href);
    return true;
}

bool CScriptAction::Execute() {
    int language = m_parser->GetDefaultScriptLanguage();
    // LANGUAGE wins over TYPE, and the parser's default applies when both are missing.
    if (const std::string* name = Attr("LANGUAGE")) {
        language = ScriptLanguageOfName(*name);
    } else if (const std::string* type = Attr("TYPE")) {
        language = ScriptLanguageOfType(*type);
    }
    if (language == 1) m_parser->SetScriptIsJavaScript();
    if (language == 2) m_parser->SetScriptIsVBScript();
    return CAction::Execute();
}

bool CMetaAction::Execute() {
    const std::string* equiv = Attr("HTTP-EQUIV");
    const std::string* name = Attr("NAME");
    const std::string* content = Attr("CONTENT");
    const std::string* scheme = Attr("SCHEME");
    const char* schemeText = scheme ? scheme->c_str() : nullptr;
    const std::string contentText = content ? TrimAscii(*content) : std::string();
    // HTTP-EQUIV and NAME are handled apart, so a tag with both makes both reports.
    if (equiv && content) {
        const std::string equivText = TrimAscii(*equiv);
        m_parser->OnHttpEquiv(equivText, contentText);
        std::string url;
        if (EqualsNoCase(equivText, "REFRESH")) {
            if (ParseRefreshUrl(contentText, url)) {
                // defaultDescription must not be null for this row, since a string is assigned
                // from it.
                m_description = m_row->defaultDescription;
                m_parser->OnLink(url, m_description, 1, 0, -1, -1);
            }
        } else if (EqualsNoCase(equivText, "Last-Modified")) {
            // The three date forms are tried in turn; when none fits, no date is reported.
            PlatformTime t = ParseRfc1123Date(contentText);
            if (t == kInvalidTime) t = ParseRfc850Date(contentText);
            if (t == kInvalidTime) t = ParseAsctimeDate(contentText);
            if (t != kInvalidTime) m_parser->OnLastModified(t);
        } else if (EqualsNoCase(equivText, "Content-Script-Type")) {
            m_parser->SetDefaultScriptLanguage(ScriptLanguageOfType(contentText));
        }
    }
    if (name && content) {
        const std::string nameText = TrimAscii(*name);
        m_parser->OnMetaName(nameText, contentText, schemeText);
        if (!contentText.empty()) {
            if (EqualsNoCase(nameText, "AUTHOR")) {
                m_parser->OnAuthor(contentText);
            } else if (EqualsNoCase(nameText, "KEYWORDS")) {
                SplitMetaKeywords(contentText);
            } else if (EqualsNoCase(nameText, "DESCRIPTION")) {
                m_parser->OnDescription(contentText);
            } else {
                m_parser->OnMeta(nameText, contentText, schemeText);
            }
        }
    }
    return true;
}

// Cuts at commas and semicolons and strips blanks and ASCII punctuation from both ends: "cats,
// (big dogs); C++" gives "cats", "big dogs" and "C".
void CMetaAction::SplitMetaKeywords(const std::string& text) {
    size_t pos = 0;
    const size_t n = text.size();
    for (;;) {
        while (pos < n && (IsBlankOrControl(static_cast<unsigned char>(text[pos])) ||
                           IsAsciiPunct(static_cast<unsigned char>(text[pos])))) {
            ++pos;
        }
        if (pos >= n) return;
        size_t end = text.find_first_of(",;", pos);
        if (end == std::string::npos) end = n;
        size_t last = end;
        while (last > pos && (IsBlankOrControl(static_cast<unsigned char>(text[last - 1])) ||
                              IsAsciiPunct(static_cast<unsigned char>(text[last - 1])))) {
            --last;
        }
        if (last > pos) m_parser->OnMetaKeyword(text.substr(pos, last - pos));
        pos = end + 1;
    }
}

void CLinkAction::EmitLinks() {
    const std::string* rel = Attr("REL");
    const std::string* href = Attr("HREF");
    if (rel == nullptr || href == nullptr) return;
    // The whole value must match: "alternate stylesheet" gives 1.
    const int kind = EqualsNoCase(*rel, "stylesheet") ? 5 : 1;
    m_parser->OnLink(*href, m_description, kind, 0, -1, -1);
}

void CObjectAction::EmitLinks() {
    int width, height;
    const int flags = SizeFlags(1, width, height);
    const std::string* codebaseAttr = Attr("CODEBASE");
    const std::string plainCodebase = codebaseAttr ? *codebaseAttr : std::string();
    const std::string codebase = CodebaseOf(codebaseAttr);
    // Carries the kind of the class found below to ARCHIVE; 8 stays when neither CLASSID nor CODE
    // sets another.
    int kind = 8;
    const std::string* classId = Attr("CLASSID");
    // Seven characters mean at least one after "clsid:". The link is then CODEBASE as written,
    // without the added slash, because it names the file to fetch; the class id stands in when
    // CODEBASE is missing or empty.
    if (classId && classId->size() >= 7 && StartsWithNoCase(*classId, "clsid:")) {
        kind = 7;
        m_parser->OnLink(plainCodebase.empty() ? *classId : plainCodebase, m_description, 7, flags, width, height);
    } else if (classId && classId->size() >= 6 && StartsWithNoCase(*classId, "java:")) {
        kind = 4;
        m_parser->OnLinkWithBase(codebase, classId->substr(5), m_description, 4, flags, width, height);
    } else if (classId) {
        if (const std::string* codeType = Attr("CODETYPE")) kind = LinkKindOfMimeType(*codeType);
        m_parser->OnLinkWithBase(codebase, *classId, m_description, kind, flags, width, height);
    }
    // Not an else: CODE adds its own link beside that of CLASSID and sets the kind for ARCHIVE to
    // 4.
    if (const std::string* code = Attr("CODE")) {
        kind = 4;
        m_parser->OnLinkWithBase(codebase, *code, m_description, 4, flags, width, height);
    }
    if (const std::string* archive = Attr("ARCHIVE")) {
        m_parser->OnLinkWithBase(codebase, *archive, m_description, kind, flags, width, height);
    }
    const std::string* data = Attr("DATA");
    // Inline data is no link; the five characters "data:" alone still pass as one.
    if (data && !(data->size() > 5 && StartsWithNoCase(*data, "data:"))) {
        const std::string* type = Attr("TYPE");
        m_parser->OnLinkWithBase(codebase, *data, m_description, type ? LinkKindOfMimeType(*type) : 8, flags, width,
                                 height);
    }
}

bool CImageAction::Execute() {
    // Presence is enough, so a bare ISMAP counts. The mark goes to the parser's open action and is
    // set before links are emitted.
    if (Attr("ISMAP") && Attr("SRC")) m_parser->MarkOpenActionServerMap();
    return CAction::Execute();
}

void CImageAction::EmitLinks() {
    PrepareDescription();
    int width, height;
    const int flags = SizeFlags(0, width, height);
    for (const char* attribute : {"SRC", "LOWSRC", "DYNSRC"}) {
        if (const std::string* value = Attr(attribute)) {
            m_parser->OnLink(*value, m_description, 2, flags, width, height);
        }
    }
}

namespace {
int KindOfType(const std::string* type) { return type ? LinkKindOfMimeType(*type) : 8; }
}  // namespace

void CUsesAction::EmitLinks() {
    if (const std::string* href = Attr("HREF")) m_parser->OnLink(*href, m_description, KindOfType(Attr("TYPE")), 64, -1, -1);
}

void CSpanAction::EmitLinks() {
    if (const std::string* href = Attr("HREF")) {
        m_parser->OnLink(*href, m_description, KindOfType(Attr("TYPE")), 128, -1, -1);
    }
}

void CParamAction::EmitLinks() {
    const std::string* valueType = Attr("VALUETYPE");
    // Other value types hold plain data or an object's name, not an address.
    if (valueType == nullptr || !EqualsNoCase(*valueType, "REF")) return;
    if (const std::string* value = Attr("VALUE")) {
        m_parser->OnLink(*value, m_description, KindOfType(Attr("TYPE")), 64, -1, -1);
    }
}

void CBackgroundAction::EmitLinks() {
    for (const char* const* a = m_row->urlAttributes; *a; ++a) {
        if (const std::string* value = Attr(*a)) m_parser->OnLink(*value, m_description, m_row->linkKind, 32, -1, -1);
    }
}

void CBodyAction::EmitLinks() {
    if (const std::string* v = Attr("BACKGROUND")) m_parser->OnLink(*v, m_description, 2, 32, -1, -1);
    if (const std::string* v = Attr("CREDITS")) m_parser->OnLink(*v, "Credits", 1, 128, -1, -1);
    if (const std::string* v = Attr("LOGO")) m_parser->OnLink(*v, "Logo", 2, 128, -1, -1);
}

bool CFormAction::Execute() {
    ReportIdAnchor();
    RunEventHandlers();
    const std::string* id = Attr("ID");
    // ID wins over NAME; with neither, the form begins with null.
    const std::string* name = id ? id : Attr("NAME");
    m_parser->BeginForm(name ? name->c_str() : nullptr);
    // fold below 0 gives lower case, above 0 upper case, and 0 keeps the text, which ACTION needs
    // because paths can depend on case.
    auto field = [this](const char* attribute, const char* fallback, int fold) {
        const std::string* value = Attr(attribute);
        std::string text = value ? *value : fallback;
        if (fold < 0) text = AsciiLower(text);
        if (fold > 0) text = AsciiUpper(text);
        m_parser->AddFormField(text.data(), static_cast<long>(text.size()));
    };
    // The four values go out without names, so their place tells them apart: a missing attribute
    // must still send its fallback, and the order must stay.
    field("ENCTYPE", "application/x-www-form-urlencoded", -1);
    field("ACTION", "", 0);
    field("METHOD", "", 1);
    field("ACCEPT-CHARSET", "unknown", -1);
    return true;
}

bool CDefaultAction::Execute() {
    ReportIdAnchor();
    RunEventHandlers();
    return true;
}

bool CInputAction::Execute() {
    static const char* const kFields[] = {"TYPE", "NAME", "VALUE", "SRC", "SIZE", "READONLY"};
    ReportIdAnchor();
    RunEventHandlers();
    // The count must equal the array's length. Fields go out before the links, whose result
    // decides whether text is awaited.
    AddFormFields(kFields, 6);
    return ExecuteLinks();
}

bool CButtonAction::Execute() {
    static const char* const kFields[] = {"TYPE", "NAME", "VALUE"};
    ReportIdAnchor();
    RunEventHandlers();
    // No links are looked for, so the action is done after its fields; the next three classes do
    // the same.
    AddFormFields(kFields, 3);
    return true;
}

bool CTextAreaAction::Execute() {
    static const char* const kFields[] = {"NAME", "WRAP", "READONLY"};
    ReportIdAnchor();
    RunEventHandlers();
    AddFormFields(kFields, 3);
    return true;
}

bool CSelectAction::Execute() {
    static const char* const kFields[] = {"NAME", "MULTIPLE"};
    ReportIdAnchor();
    RunEventHandlers();
    AddFormFields(kFields, 2);
    return true;
}

bool COptionAction::Execute() {
    static const char* const kFields[] = {"VALUE"};
    ReportIdAnchor();
    RunEventHandlers();
    AddFormFields(kFields, 1);
    return true;
}

void RegisterTagActions() {
    static std::once_flag once;
    // call_once makes repeated and concurrent calls register once. The classes are entered under
    // their names as text, so a renamed or new class needs its line here.
    std::call_once(once, [] {
        using Registry = CClassRegistry<CAction>;
        Registry& r = Registry::Instance();
        r.Register("CAction", &Registry::Make<CAction>);
        r.Register("CAnchorAction", &Registry::Make<CAnchorAction>);
        r.Register("CTitleAction", &Registry::Make<CTitleAction>);
        r.Register("CAppletAction", &Registry::Make<CAppletAction>);
        r.Register("CBaseAction", &Registry::Make<CBaseAction>);
        r.Register("CScriptAction", &Registry::Make<CScriptAction>);
        r.Register("CMetaAction", &Registry::Make<CMetaAction>);
        r.Register("CLinkAction", &Registry::Make<CLinkAction>);
        r.Register("CObjectAction", &Registry::Make<CObjectAction>);
        r.Register("CImageAction", &Registry::Make<CImageAction>);
        r.Register("CUsesAction", &Registry::Make<CUsesAction>);
        r.Register("CBackgroundAction", &Registry::Make<CBackgroundAction>);
        r.Register("CParamAction", &Registry::Make<CParamAction>);
        r.Register("CSpanAction", &Registry::Make<CSpanAction>);
        r.Register("CBodyAction", &Registry::Make<CBodyAction>);
        r.Register("CFormAction", &Registry::Make<CFormAction>);
        r.Register("CDefaultAction", &Registry::Make<CDefaultAction>);
        r.Register("CInputAction", &Registry::Make<CInputAction>);
        r.Register("CButtonAction", &Registry::Make<CButtonAction>);
        r.Register("CTextAreaAction", &Registry::Make<CTextAreaAction>);
        r.Register("CSelectAction", &Registry::Make<CSelectAction>);
        r.Register("COptionAction", &Registry::Make<COptionAction>);
    });
}

}  // namespace pernoly
