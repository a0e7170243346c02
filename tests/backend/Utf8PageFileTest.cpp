/*
 * Checks that page bytes in several codes come out as the right UTF-8 text, whatever the size of
 * the reads. Decode puts a CUtf8PageFile over a raw file, reads it to the end and then collects
 * the text, the name of the code chosen and the raw byte count. The tables also fix the order of
 * choice: a byte-order mark beats the charset of the header, the header beats a META tag, and a
 * label that is not known leaves the decision to the bytes. The header and META parsers and the
 * UTF-8 check are tested on their own at the end.
 */
#include <gtest/gtest.h>

#include <string>

#include "backend/Utf8PageFile.h"
#include "tests/backend/JapaneseSamples.h"

using namespace pernoly;
using namespace pernoly::test;

namespace {

// raw counts the bytes taken from the source, not those of the UTF-8 text, which may be longer.
struct Decoded {
    std::string text, encoding;
    uint64_t raw;
};

// step is the size of one read. With a step of 1, characters of several bytes are handed out in
// pieces, so state kept between reads is tested as well.
Decoded Decode(CFile& raw, const std::string& charset, size_t step) {
    CUtf8PageFile page(raw, charset);
    Decoded d;
    d.text = ReadAll(page, step);
    d.encoding = page.GetEncodingName();
    d.raw = page.GetRawCount();
    return d;
}

// An empty charset stands for a page whose header named none, which leaves the choice to the page
// itself.
Decoded Decode(const std::string& bytes, const std::string& charset = {}, size_t step = 16384) {
    CMemoryFile raw(bytes);
    return Decode(raw, charset, step);
}

}  // namespace

TEST(Utf8PageFileTest, TheSameJapaneseTextInEveryCodeGivesTheSameUtf8) {
    const std::string text = JapaneseSample(200);
    // The first name is given to the encoder, the second is what the page file reports; they
    // differ for CP932, reported as SHIFT_JIS.
    const struct {
        const char* code;
        const char* encoding;
    } codes[] = {
        {"ISO-2022-JP", "ISO-2022-JP"}, {"EUC-JP", "EUC-JP"}, {"CP932", "SHIFT_JIS"}, {"UTF-8", "UTF-8"}};
    for (const auto& c : codes) {
        const std::string bytes = Encode(text, c.code);
        for (size_t step : {size_t{1}, size_t{16384}}) {
            const Decoded d = Decode(bytes, {}, step);
            EXPECT_EQ(d.encoding, c.encoding) << c.code;
            EXPECT_EQ(d.text, text) << c.code << " by " << step;
            EXPECT_EQ(d.raw, bytes.size()) << c.code;
        }
        // A source that gives a few bytes per read still fills the whole first block.
        CTrickleFile trickle(bytes, 7);
        EXPECT_EQ(Decode(trickle, {}, 100).text, text) << c.code;
    }
}

TEST(Utf8PageFileTest, ChoiceOfTheCode) {
    const std::string japanese = JapaneseSample(30);
    // The bytes \x93, \x94 and \x80 are quotes and the euro sign in Windows-1252 but control codes
    // in ISO-8859-1, so the result tells which of the two was used.
    const std::string latin = "<p>caf\xE9 na\xEFve \x93quoted\x94 \x80</p>";
    const std::string latinUtf8 = "<p>caf\u00e9 na\u00efve \u201cquoted\u201d \u20ac</p>";
    const std::string meta =
        "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=EUC-JP\">";
    // To show that the header wins, one row uses bytes that are valid UTF-8: "\xC3\xA9" read as
    // Windows-1252 gives two characters instead of one "é".
    const struct Case {
        const char* name;
        std::string bytes, charset, text, encoding;
    } cases[] = {
        {"UTF-8 Japanese stays", japanese, "", japanese, "UTF-8"},
        {"plain ASCII", "<p>hello</p>", "", "<p>hello</p>", "UTF-8"},
        {"Windows-1252 page", latin, "", latinUtf8, "WINDOWS-1252"},
        {"header charset wins over detection", "caf\xC3\xA9", "windows-1252", "caf\u00c3\u00a9",
         "WINDOWS-1252"},
        {"header charset in another case", Encode(japanese, "EUC-JP"), "Euc-JP", japanese, "EUC-JP"},
        {"ISO-8859-1 is read as Windows-1252", latin, "iso-8859-1", latinUtf8, "WINDOWS-1252"},
        {"META charset", Encode(meta + "\xE6\x97\xA5\xE6\x9C\xAC", "EUC-JP"), "",
         meta + "\xE6\x97\xA5\xE6\x9C\xAC", "EUC-JP"},
        {"META charset, short form", "<meta charset='shift_jis'>\x93\xFA\x96{", "",
         "<meta charset='shift_jis'>日本", "SHIFT_JIS"},
        {"header beats META", meta + "caf\xE9", "windows-1252", meta + "caf\u00e9", "WINDOWS-1252"},
        {"unknown label falls back to detection", latin, "no-such-code", latinUtf8, "WINDOWS-1252"},
        {"odd label is never looked up", latin, "../../x", latinUtf8, "WINDOWS-1252"},
        {"another declared code", "\xF0\xD2\xC9\xD7\xC5\xD4", "koi8-r", "Привет", "KOI8-R"},
        {"byte-order mark dropped", "\xEF\xBB\xBF<p>x</p>", "windows-1252", "<p>x</p>", "UTF-8"},
        {"empty page", "", "", "", "UTF-8"},
    };
    for (const Case& c : cases) {
        const Decoded d = Decode(c.bytes, c.charset);
        EXPECT_EQ(d.text, c.text) << c.name;
        EXPECT_EQ(d.encoding, c.encoding) << c.name;
    }
}

TEST(Utf8PageFileTest, BadBytesLaterInThePageStillGiveValidUtf8) {
    const std::string head(3000, 'a');
    // In the UTF-8 page the good pair "\xC3\xA9" stays one character, while stray bytes are read
    // as Windows-1252: "\xE9" is "é", and the cut "\xE6\x97" becomes "æ" and a long dash. In the
    // Shift-JIS page "\xFF" and the lead byte without its second half give one U+FFFD each.
    struct Case {
        const char* name;
        std::string bytes, text;
    } cases[] = {
        {"UTF-8 page with a Latin byte", head + "\xC3\xA9 caf\xE9 \xE6\x97",
         head + "\u00e9 caf\u00e9 \u00e6\u2014"},
        {"Shift-JIS page with a bad byte", Encode(JapaneseSample(30), "CP932") + "\xFF\x93",
         JapaneseSample(30) + "\uFFFD\uFFFD"},
    };
    for (const Case& c : cases) {
        for (size_t step : {size_t{1}, size_t{16384}}) {
            const Decoded d = Decode(c.bytes, {}, step);
            EXPECT_EQ(d.text, c.text) << c.name << " by " << step;
            // The check accepts a sequence cut off by the end of the text. The added "x" turns
            // such a cut into a broken sequence, which it refuses.
            EXPECT_TRUE(IsValidUtf8Prefix(d.text + "x")) << c.name;  // nothing cut off at the end
        }
    }
    // A Windows-1252 page grows in UTF-8; the raw count stays the page's own size.
    const std::string latin = Times("caf\xE9 ", 1000);
    // The page has 5000 bytes, five per word; in UTF-8 the accented letter takes two, so the text
    // has 6000.
    EXPECT_EQ(Decode(latin).raw, latin.size());
    EXPECT_GT(Decode(latin).text.size(), latin.size());
}

// A NUL is U+FFFD in every code, and the text after it is kept: C strings further on end at a
// NUL. Each code's own path is taken: its checks, iconv and the Japanese translation.
TEST(Utf8PageFileTest, ANulBecomesTheReplacementCharacterInEveryCode) {
    using namespace std::string_literals;
    const std::string japanese = JapaneseSample(30);
    // The "s" suffix keeps the NULs, since a string made from a plain literal would end at the
    // first. In the UTF-16LE row only the middle pair of zeros is a NUL character; the other zeros
    // are the high bytes of "a" and "b".
    const struct {
        const char* name;
        std::string bytes, charset, text;
    } cases[] = {
        {"UTF-8", "<title>Caf\xC3\xA9\0 kept</title>\0\0x"s, "",
         "<title>Caf\u00e9\uFFFD kept</title>\uFFFD\uFFFDx"},
        {"Windows-1252", "caf\xE9\0na\xEFve"s, "", "caf\u00e9\uFFFDna\u00efve"},
        {"UTF-16LE", "a\0\0\0b\0"s, "utf-16le", "a\uFFFDb"},
        {"Shift-JIS", Encode(japanese, "CP932") + "\0"s + Encode(japanese, "CP932"), "",
         japanese + "\uFFFD" + japanese},
    };
    for (const auto& c : cases) {
        for (size_t step : {size_t{1}, size_t{16384}}) {
            EXPECT_EQ(Decode(c.bytes, c.charset, step).text, c.text) << c.name << " by " << step;
        }
    }
}

TEST(Utf8PageFileTest, HeaderAndMetaParsing) {
    // The parameter name is matched in any case, and quotes and blanks around the value are
    // removed. An empty value gives the same result as no charset at all.
    const struct {
        const char* in;
        const char* charset;
    } types[] = {
        {"text/html; charset=EUC-JP", "EUC-JP"},
        {"text/html;charset=\"shift_jis\"", "shift_jis"},
        {"text/html; q=1; Charset = utf-8 ", "utf-8"},
        {"text/html", ""},
        {"text/html; charset=", ""},
    };
    for (const auto& t : types) EXPECT_EQ(CharsetOfContentType(t.in), t.charset) << t.in;

    // The word "charset" alone is not enough: neither a description that mentions it nor text
    // outside a tag counts. A tag cut off before its value gives an empty result.
    const struct {
        const char* in;
        const char* charset;
    } metas[] = {
        {"<META HTTP-EQUIV=\"content-type\" CONTENT=\"text/html; charset=iso-2022-jp\">", "iso-2022-jp"},
        {"<meta name=x><meta charset = \"utf-8\">", "utf-8"},
        {"<meta name=\"description\" content=\"charset talk\"><p>charset=x", ""},
        {"<meta charset=", ""},
        {"no tags at all", ""},
    };
    for (const auto& m : metas) EXPECT_EQ(FindMetaCharset(m.in), m.charset) << m.in;

    // Accepting a cut end lets the check be used on a block that stops inside a character.
    EXPECT_TRUE(IsValidUtf8Prefix("a\xE6\x97"));  // cut by the end
    EXPECT_FALSE(
        IsValidUtf8Prefix("\xE6\x97"
                          "a"));                      // broken inside
    EXPECT_FALSE(IsValidUtf8Prefix("\xED\xA0\x80"));  // a surrogate
    EXPECT_FALSE(IsValidUtf8Prefix("\xC0\xAF"));      // overlong
}
