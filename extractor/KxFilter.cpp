// Input preparation: character-code conversion, then the HTML and e-mail filters. Both filters
// keep their state in the document, so a tag, an entity or a line may span buffers. They mark
// phrase breaks with ". " in the text they pass on.
#include <cstdio>
#include <cstring>

#include "extractor/KxAlloc.h"
#include "extractor/KxInternal.h"
#include "platform/Text.h"

namespace pernoly {

namespace {

// Output area with a hard bound: the areas are sized for the worst case, and nothing is
// written past the end even if that estimate were wrong.
struct Out {
    char* Text;
    int Length;
    int Capacity;  // bytes usable before the terminator
    void Put(char c) {
        if (Length < Capacity) Text[Length++] = c;
    }
    void Put(const char* s) {
        for (; *s; ++s) Put(*s);
    }
};

bool StartsWith(const char* text, const char* word) {
    for (; *word; ++word, ++text)
        if (*text != *word) return false;
    return true;
}

// Whether the text begins with one of the words; the first letters are compared first.
template <std::size_t N>
bool StartsWithAny(const char* text, const char* const (&words)[N]) {
    for (const char* word : words)
        if (word[0] == text[0] && StartsWith(text, word)) return true;
    return false;
}

}  // namespace

bool KxIsSpace(unsigned char c) {
    return (c >= 8 && c <= 13) || c == 32;
}
bool KxIsWordBreak(unsigned char c) {
    return KxIsSpace(c) || c == 39 || c == 146;
}
bool KxIsEntityChar(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '#';
}

void KxResetHtmlState(DocumentMemory* doc, const StopMemory* stop) {
    doc->InTag = doc->InEntity = doc->InScript = doc->InNoframes = doc->InStyle = 0;
    doc->TagText[0] = 0;
    doc->TagLength = 0;
    doc->TagOverflow = 0;
    doc->PreviousChar = 0;
    doc->EntityStop = stop;
}

namespace {

void ClearTag(DocumentMemory* d) {
    d->TagLength = 0;
    d->TagOverflow = 0;
    d->TagText[0] = 0;
}

void AppendTag(DocumentMemory* d, unsigned char c) {
    d->TagText[d->TagLength++] = static_cast<char>(c);
    d->TagText[d->TagLength] = 0;
}

// A complete tag: switches the skipped elements and writes the phrase breaks.
void EndTag(DocumentMemory* d, Out& out) {
    d->InTag = 0;
    KxLowerString(d->TagText);
    const char* t = d->TagText;
    if (d->InScript || d->InStyle) {
        // Inside a script or style element only its own closing tag counts: a '<' in script code
        // (i<n) must not swallow the closing tag and with it the rest of the page.
        if (d->InScript && StartsWith(t, "/script")) d->InScript = 0;
        if (d->InStyle && StartsWith(t, "/style")) d->InStyle = 0;
    } else if (t[0] == '/') {
        // Closing inline elements do not break a phrase ("/b" also stands for "/big").
        static const char* const kInline[] = {"b", "dfn", "em", "font", "i", "small", "strike", "strong", "tt", "u"};
        const char* n = t + 1;
        if (StartsWith(n, "script"))
            d->InScript = 0;
        else if (StartsWith(n, "noframes"))
            d->InNoframes = 0;
        else if (StartsWith(n, "style"))
            d->InStyle = 0;
        else if (!StartsWithAny(n, kInline))
            out.Put(". ");
    } else if (StartsWith(t, "script")) {
        d->InScript = 1;
    } else if (StartsWith(t, "noframes")) {
        d->InNoframes = 1;
    } else if (StartsWith(t, "style")) {
        d->InStyle = 1;
    } else {
        static const char* const kBreaks[] = {"br", "dd", "dt", "hr", "li", "ol", "option", "p", "ul"};
        if (StartsWithAny(t, kBreaks)) out.Put(". ");
    }
    ClearTag(d);
}

// A numeric reference that reads as U+FFFD, as one to no character does ("#0", "#xD800"): the
// table has no row for it, and written back as text it would become a word of the page.
bool NamesNoCharacter(const char* name) {
    if (name[0] != '#') return false;
    const bool hex = name[1] == 'x' || name[1] == 'X';
    const long code = NumericReferenceCode(name + 1 + (hex ? 1 : 0), hex);
    return code == 0xFFFD;
}

// One byte through the filter; answers true when the byte must be examined again.
bool FilterByte(DocumentMemory* d, unsigned char c, Out& out) {
    if (c == '<' && d->InEntity == 0) {
        d->InTag = 1;
        if (d->InScript || d->InStyle) ClearTag(d);  // each '<' in script code starts afresh
    } else if (c == '&' && !d->InTag && !d->InScript) {
        d->InEntity = 1;
    }
    if (KxIsSpace(c) && d->PreviousChar == '<' && d->InTag == 1 && d->InScript == 0) {
        d->InTag = 0;
        out.Put('<');
    }
    if (!KxIsEntityChar(c) && d->PreviousChar == '&' && d->InEntity == 1) {
        d->InEntity = 0;
        out.Put('&');
        if (c == '&') {
            d->InEntity = 1;
        } else {
            return true;  // a lone '&': the byte after it is text or markup of its own
        }
    }
    if (!d->InTag && !d->InEntity && !d->InScript && !d->InNoframes && !d->InStyle) {
        if (KxIsSpace(c)) {
            if (!KxIsSpace(d->PreviousChar)) out.Put(' ');
        } else {
            out.Put(static_cast<char>(c));
        }
    }
    if (d->InTag == 1 && c != '<' && c != '>' && d->TagOverflow == 0) {
        if (d->TagLength >= 255 || KxIsSpace(c))
            d->TagOverflow = 1;
        else
            AppendTag(d, c);
    }
    if (d->InEntity == 1 && KxIsEntityChar(c) && d->TagOverflow == 0) {
        if (d->TagLength >= 255)
            d->TagOverflow = 1;
        else
            AppendTag(d, c);
    }
    if (c == '>' && d->InTag == 1) EndTag(d, out);
    if (d->InEntity == 1 && (d->TagOverflow == 1 || (!KxIsEntityChar(c) && d->TagLength > 0))) {
        d->InEntity = 0;
        bool again = false;
        if (d->TagLength > 0) {
            char value[kKxWordBuffer];
            if (d->EntityStop &&
                KxHashGetString(&d->EntityStop->EntityTable, d->TagText, value, sizeof value) == 0) {
                out.Put(value);
                // Anything but the closing ';' is looked at afresh, so "&nbsp<br>" still sees the tag.
                again = c != ';';
            } else if (NamesNoCharacter(d->TagText)) {
                out.Put('?');  // U+FFFD in the engine's code, as the text's conversion gives it
                again = c != ';';
            } else {
                out.Put('&');
                out.Put(d->TagText);
                again = true;
            }
        }
        ClearTag(d);
        return again;
    }
    return false;
}

}  // namespace

namespace {
// Bytes that the plain-text fast path leaves to the full rules.
struct MarkupBytes {
    bool Special[256] = {};
    MarkupBytes() {
        Special[0] = Special[static_cast<unsigned char>('<')] = Special[static_cast<unsigned char>('&')] = true;
    }
};
const MarkupBytes kMarkup;
}  // namespace

int KxFilterHtml(const char* input, int length, DocumentMemory* doc, char* output, int* outLength) {
    Out out{output, 0, 2 * length + 600};
    const auto* in = reinterpret_cast<const unsigned char*>(input);
    for (int i = 0; i < length;) {
        unsigned char c = in[i];
        if (c == 0) break;
        // Fast path with the same effect as the full rules: text outside all markup, and script
        // code that cannot end the script, up to the next '<' or '&'. White space collapses to
        // one blank there, as the full rules do.
        if (!doc->InTag && !doc->InEntity && !doc->InNoframes && !doc->InStyle && !kMarkup.Special[c]) {
            unsigned char previous = doc->PreviousChar;
            if (doc->InScript) {
                while (i < length && !kMarkup.Special[in[i]]) previous = in[i++];
            } else {
                // At most one byte out for each byte in: check the room once for the whole run.
                const bool room = out.Capacity - out.Length >= length - i;
                char* to = out.Text + out.Length;
                for (; i < length && !kMarkup.Special[c = in[i]]; ++i) {
                    const bool space = KxIsSpace(c);
                    if (!space || !KxIsSpace(previous)) {
                        if (room)
                            *to++ = space ? ' ' : static_cast<char>(c);
                        else {
                            out.Length = static_cast<int>(to - out.Text);
                            out.Put(space ? ' ' : static_cast<char>(c));
                            to = out.Text + out.Length;
                        }
                    }
                    previous = c;
                }
                out.Length = static_cast<int>(to - out.Text);
            }
            doc->PreviousChar = previous;
            continue;
        }
        // The rest of a tag after its name (its attributes): nothing is written or collected
        // before the next '<' or '>'.
        if (doc->InTag == 1 && !doc->InEntity && doc->TagOverflow == 1 && doc->PreviousChar != '<' &&
            c != '<' && c != '>') {
            while (i < length && in[i] != '<' && in[i] != '>' && in[i] != 0) ++i;
            doc->PreviousChar = in[i - 1];
            continue;
        }
        // A tag's name: collected up to the blank, '<' or '>' that ends it, as the full rules
        // collect it byte by byte (a name past 255 bytes ends the collecting at its 256th).
        if (doc->InTag == 1 && !doc->InEntity && doc->TagOverflow == 0 && c != '<' && c != '>' && !KxIsSpace(c)) {
            for (; i < length; ++i) {
                c = in[i];
                if (c == 0 || c == '<' || c == '>' || KxIsSpace(c)) break;
                if (doc->TagLength >= 255) {
                    doc->TagOverflow = 1;
                    ++i;
                    break;
                }
                doc->TagText[doc->TagLength++] = static_cast<char>(c);
            }
            doc->TagText[doc->TagLength] = 0;
            doc->PreviousChar = in[i - 1];
            continue;
        }
        if (!FilterByte(doc, c, out)) {
            doc->PreviousChar = c;
            ++i;
        }
    }
    output[out.Length] = 0;
    if (outLength) *outLength = out.Length;
    return kKxOk;
}

int KxReadLine(char* line, int size, const char* input, int length, int* position) {
    int n = 0;
    int p = *position;
    while (true) {
        if (n >= size - 1) {
            line[n < 0 ? 0 : n] = 0;
            *position = p;
            return p < length ? 2 : 1;
        }
        if (p >= length) {
            line[n] = 0;
            *position = p;
            return 1;
        }
        char c = input[p++];
        line[n++] = c;
        if (c == '\n') {
            line[n] = 0;
            *position = p;
            return p < length ? 0 : 3;
        }
    }
}

void KxDecodeQuotedPrintable(char* line) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    char* out = line;
    for (char* in = line; *in;) {
        if (in[0] == '=' && (in[1] == '\n' || in[1] == '\r')) {
            *out++ = in[1];
            in += 2;
        } else if (in[0] == '=' && in[1] && in[2] && hex(in[1]) >= 0 && hex(in[2]) >= 0) {
            *out++ = static_cast<char>(hex(in[1]) * 16 + hex(in[2]));
            in += 3;
        } else {
            *out++ = *in++;
        }
    }
    *out = 0;
}

namespace {

int CountOf(const char* line, const char* set) {
    int n = 0;
    for (const char* p = line; *p; ++p)
        if (KxInSet(static_cast<unsigned char>(*p), set)) ++n;
    return n;
}

void ProcessMailLine(DocumentMemory* d, char* line, Out& out) {
    ++d->MailLineCount;
    KxTrimLeft(line, "> ");
    if (d->MailQuotedPrintable == 0 && (StartsWith(line, "Content-Transfer-Encoding: quoted-printable") ||
                                        StartsWith(line, "Content-transfer-encoding: quoted-printable")))
        d->MailQuotedPrintable = 1;
    if (d->MailQuotedPrintable) KxDecodeQuotedPrintable(line);
    char first[1000];
    int n = 0;
    for (; line[n] && n < 998; ++n) {
        first[n] = line[n];
        if (line[n] == ':' || line[n] == '-' || line[n] == ' ' || line[n] == '*') {
            ++n;
            break;
        }
    }
    first[n] = 0;
    if (first[0] && d->MailHeaders && KxHashContains(d->MailHeaders, first) == 0) {
        d->MailInHeader = 1;
        d->MailLineCount = 0;
    }
    if (StartsWith(line, "This is a multi-part message in MIME")) {
        d->MailInHeader = 1;
        d->MailLineCount = 0;
    }
    if (d->MailInHeader == 0 && StartsWith(line, "From") &&
        (std::strchr(line, '@') || std::strchr(line, ':'))) {
        d->MailInHeader = 1;
        d->MailLineCount = 0;
    }
    if (CountOf(line, ",;=.:/+*<>[]-_") > 5) {
        d->MailInHeader = 1;
        d->MailLineCount = 0;
    }
    if (d->MailLineCount > 4 || line[0] == 0 || line[0] == '\n' || line[0] == '\r') d->MailInHeader = 0;
    if (StartsWith(line, "OFFICE MEMO ")) {
        std::memmove(line, line + 11, std::strlen(line + 11) + 1);
        d->MailInHeader = 0;
    }
    if (d->MailInHeader == 1 && d->MailLineCount > 1 && CountOf(line, ",;:@_=\\/*-") < 5) d->MailInHeader = 0;
    std::size_t length = std::strlen(line);
    if (StartsWith(line, "Subject:") && length > 10) {
        char text[1000];
        KxCopyBounded(text, sizeof text, line + 9);
        KxTrimRight(text, " \n\t\v\f\r\b");
        out.Put(". ");
        out.Put(text);
        out.Put(".\n");
        return;
    }
    if (StartsWith(line, "Reply to:") && length > 11) {
        out.Put(". ");
        out.Put(line + 10);
        out.Put(".\n");
        return;
    }
    static const char* const kGreetings[] = {
        "Hi",        "Dear",       "Hello", "Yours", "----- End Included", "----- Begin Included",
        "Sincerely", "Best wishes"};
    if (d->MailInHeader == 0 && !std::strchr(line, '@')) {
        for (const char* g : kGreetings)
            if (StartsWith(line, g)) return;
        out.Put(line);
        if (length < 40) out.Put(". ");
    }
}

}  // namespace

int KxFilterMail(const char* input, int length, char* output, DocumentMemory* doc, int* outLength) {
    Out out{output, 0, 3 * length + 3100};
    char area[1000];
    KxCopyBounded(area, sizeof area, doc->MailLine);
    int have = static_cast<int>(std::strlen(area));
    int position = 0;
    bool first = true;
    while (true) {
        char* start = first ? area + have : area;
        int room = first ? static_cast<int>(sizeof area) - have : static_cast<int>(sizeof area);
        int code = KxReadLine(start, room, input, length, &position);
        first = false;
        if (code == 1) {
            KxCopyBounded(doc->MailLine, sizeof doc->MailLine, area);
            break;
        }
        ProcessMailLine(doc, area, out);
        if (code == 3) {
            doc->MailLine[0] = 0;
            break;
        }
    }
    output[out.Length] = 0;
    if (outLength) *outLength = out.Length;
    return kKxOk;
}

int KxPrepareBuffer(DocumentMemory* doc, const char* buffer, int length, char** out, int* outLength) {
    *out = const_cast<char*>(buffer);
    *outLength = length;
    int code = KxValidateIds(doc->LanguageID, doc->CharCodeID);
    if (code != kKxOk) return code;
    int language = KxCurrentLanguage(doc);
    char* current = const_cast<char*>(buffer);
    int currentLength = length;
    auto replace = [&](char* next, int nextLength) {
        if (current != buffer) KxRelease(current);
        current = next;
        currentLength = nextLength;
    };
    if (doc->CharCodeID == kKxCp437) {
        char* copy = KxCopyBytes(buffer, length);
        if (!copy) return kKxNoMemory;
        KxCp437ToAnsi(copy);
        replace(copy, static_cast<int>(std::strlen(copy)));
    }
    if (doc->CharCodeID == kKxUcs2 && language != kKxJapanese) {
        if (length % 2 != 0) return kKxOddUcs2Length;
        int n = length / 2;
        char* bytes = static_cast<char*>(KxAlloc(static_cast<std::size_t>(n) + 1));
        if (!bytes) return kKxNoMemory;
        char16_t unit[1];
        for (int i = 0; i < n; ++i) {
            std::memcpy(unit, buffer + 2 * i, 2);  // little-endian units, read unaligned
            bytes[i] = unit[0] < 256 ? static_cast<char>(unit[0]) : '?';
        }
        bytes[n] = 0;
        replace(bytes, n);
    }
    if (language == kKxJapanese && doc->HtmlMode) {
        char* sjis = nullptr;
        int sjisLength = 0;
        if (KxJapaneseToShiftJis(doc, current, currentLength, &sjis, &sjisLength) != kKxOk) {
            replace(nullptr, 0);
            return kKxNoMemory;
        }
        if (sjis != current) replace(sjis, sjisLength);
    }
    if (doc->HtmlMode) {
        char* area = static_cast<char*>(KxAlloc(2 * static_cast<std::size_t>(currentLength) + 601));
        if (!area) {
            replace(nullptr, 0);
            return kKxNoMemory;
        }
        int n = 0;
        KxFilterHtml(current, currentLength, doc, area, &n);
        replace(area, n);
    }
    if (doc->MailMode) {
        char* area = static_cast<char*>(KxAlloc(3 * static_cast<std::size_t>(currentLength) + 3101));
        if (!area) {
            replace(nullptr, 0);
            return kKxNoMemory;
        }
        int n = 0;
        KxFilterMail(current, currentLength, area, doc, &n);
        replace(area, n);
    }
    *out = current;
    *outLength = currentLength;
    return kKxOk;
}

}  // namespace pernoly
