// Input conversion and the HTML and e-mail filters.
#include <gtest/gtest.h>

#include <random>

#include "tests/extractor/KxTestUtil.h"

namespace pernoly {
namespace {

using kxtest::Filtered;
using kxtest::StopFixture;

// Turns HTML, mail and encoded bytes into prepared text and compares it byte for byte with the
// expected output. The table tests go through `Filtered`, which takes the text, an HTML flag, a
// mail flag and a piece size. Tests that depend on where a buffer is cut drive a `DocumentMemory`
// by hand: create it, set the mode, prepare each piece, release each result, free the document.
// The document carries the filter's state from one piece to the next, so cutting the input
// elsewhere must not change the output. A separate test at the end runs random input through
// feeding and phrase extraction.
class KxFilterTest : public ::testing::Test {
protected:
    StopFixture Fixture{KxStopLists{}};
    // The HTML filter's output for one buffer, without the closing line feed.
    std::string Html(const std::string& text) {
        // The whole text goes in as one piece. Empty text still asks for a piece size of 1, so the
        // size is never zero.
        std::string out = Filtered(Fixture.Stop, text, true, false, text.size() ? text.size() : 1);
        // Only one blank goes. A blank the filter wrote for the markup itself stays and is
        // compared, as in the expected ". y. ".
        if (!out.empty() && out.back() == ' ') out.pop_back();  // the closing line feed as a blank
        return out;
    }
};

TEST_F(KxFilterTest, HtmlCases) {
    // Rows near a limit come in pairs. `&#065;` with three digits is decoded, while `&#0065;` with
    // four stays as written. 55296 is 0xD800, the first surrogate, and 0x110000 is one past the
    // last code point, so both become '?'. 0x10FFFF and 8364 are real characters without a
    // conversion here and stay as text.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"a<p>b", "a. b"},
        {"a<b>c</b>b", "acb"},
        {"a</div>b", "a. b"},
        {"a</ul>b", "ab"},  // begins with "/u"
        {"a</a>b", "a. b"},
        {"Foo<div>Bar", "FooBar"},
        {"x &amp; y", "x & y"},
        {"a&lt;b", "a. b"},
        {"caf&eacute;", "caf\xE9"},
        {"AT&T rocks", "AT&T rocks"},
        {"a < b", "a < b"},
        {"a  \n\t b", "a b"},
        {"&#065;&#65;", "AA"},
        {"&#0065;", "&#0065;"},
        {"&#31;", "&#31;"},
        {"&#160;", "\xA0"},
        // A reference to no character is U+FFFD ('?' in the engine's code), never a word.
        {"s&#xD800;&#xDC00; &#XDFFF x", "s?? ? x"},
        {"a&#0;b&#55296;c&#x110000;d&#99999999999;e", "a?b?c?d?e"},
        {"&#x10FFFF;&#xZZ;&#8364;", "&#x10FFFF;&#xZZ;&#8364;"},
        {"&atilde;&Atilde;", "\xE3\xC3"},
        {"&deg;x", ".     x"},
        {"a&shy;b", "a-b"},
        {"a&nbsp;b", "a b"},
        {"&copy;2024", ". 2024"},
        {"<style>p{x}</style>shown", "shown"},
        {"<noframes>gone</noframes>kept", "kept"},
        {"<!-- note -->text", "text"},
        // A '<' in script code no longer hides the closing tag and the rest of the page.
        {"<script>for(i=0;i<n;i++){}</script>Visible text here", "Visible text here"},
        {"<script>if (a < b) x();</script>After", "After"},
        {"<script>document.write(\"<p>\")</script>After", "After"},
        // An entity ended by '<' leaves the tag a tag.
        {"&nbsp<br>Next", " . Next"},
        {"&copy<a href=\"x\">y</a>", ". y. "},
        {"R&<b>D", "R&D"},
        // Tag names compare without case; a name past 255 bytes is its first 255.
        {"a<P>b<SCRIPT>x</Script>c", "a. bc"},
        {"a<p\tclass=x>b", "a. b"},
    };
    // EXPECT carries on after a mismatch, so one run reports every failing row, each with its
    // input.
    for (const auto& c : cases) EXPECT_EQ(Html(c.in), c.out) << c.in;
}

// The first buffer ends inside a tag name, so the filter cannot yet know that a script begins. "x"
// comes out, "<scr" has to wait in the document, and "ipt>" completes the name and hides the text
// up to the closing tag. No closing line feed is fed, hence no blank at the end of the expected
// text.
TEST_F(KxFilterTest, ScriptTagSplitInItsName) {
    DocumentMemory* doc = nullptr;
    ASSERT_EQ(KxCreateDocumentMemory(&doc), 0);
    KxBeginHtmlDocument(doc, Fixture.Stop);
    std::string out;
    for (const char* part : {"x<scr", "ipt>hidden</script>shown"}) {
        char* prepared = nullptr;
        int n = 0;
        ASSERT_EQ(KxPrepareBuffer(doc, part, static_cast<int>(std::strlen(part)), &prepared, &n), 0);
        // The length comes from `n`, not from a terminator. Each call hands over its own buffer,
        // which is released before the next piece.
        out.append(prepared, static_cast<std::size_t>(n));
        KxRelease(prepared);
    }
    EXPECT_EQ(out, "xshown");
    KxFreeDocumentMemory(doc);
}

// Every 2-way split and random k-way splits give the same filtered text as one buffer.
TEST_F(KxFilterTest, SplitInvariance) {
    // The third page sits on the 255-byte limit for tag names: 300 letters are well past it, 255
    // letters plus "r" make 256, and the slash plus 254 letters make exactly 255.
    const std::string pages[] = {
        "<html><head><title>T&amp;C</title><script>for(i=0;i<n;i++){a&b}</script></head>"
        "<body><p>Caf&eacute; &nbsp<br>menu&copy; &unknownentity; AT&T<li>x &#233;t&#xE9; "
        "&#0065;</p></body></html>",
        "<style>p { color: red }</style><noframes>no</noframes>text &deg end &lt;tag&gt;</div>",
        "x<" + std::string(300, 'p') + ">y<" + std::string(255, 'q') + "r s>z</" + std::string(254, 'u') +
            "><P\n>w<a<b>c</a\r>d&amp<i>e",
    };
    std::mt19937 random(7);
    for (const std::string& page : pages) {
        std::string whole = Filtered(Fixture.Stop, page, true, false, page.size());
        // Pieces of one byte cut inside every tag and entity. 4096 is longer than any of the
        // pages, so there the text arrives uncut.
        for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}})
            EXPECT_EQ(Filtered(Fixture.Stop, page, true, false, piece), whole) << piece;
        // Starting at 1 and stopping before the size keeps both halves non-empty.
        for (std::size_t at = 1; at < page.size(); ++at) {
            DocumentMemory* doc = nullptr;
            KxCreateDocumentMemory(&doc);
            KxBeginHtmlDocument(doc, Fixture.Stop);
            std::string out;
            // The pair with length 0 stands for the closing line feed. For a page of 10 bytes cut
            // at 4, the calls get bytes 0 to 3, bytes 4 to 9 and then "\n".
            for (auto [from, n] : {std::pair{std::size_t{0}, at}, std::pair{at, page.size() - at},
                                   std::pair{std::size_t{0}, std::size_t{0}}}) {
                const char* text = n ? page.data() + from : "\n";
                int length = n ? static_cast<int>(n) : 1;
                char* prepared = nullptr;
                int m = 0;
                KxPrepareBuffer(doc, text, length, &prepared, &m);
                out.append(prepared, static_cast<std::size_t>(m));
                KxRelease(prepared);
            }
            KxFreeDocumentMemory(doc);
            // The document is already freed here, so leaving the test at the first bad split leaks
            // nothing.
            ASSERT_EQ(out, whole) << "split at " << at;
        }
    }
}

// The worst cases of output growth stay inside their areas (run under ASan).
TEST_F(KxFilterTest, WorstCaseGrowth) {
    // 1639 copies of five bytes make 8195, so the first piece of 8192 ends after "&d" of the last
    // copy and the second piece holds the rest.
    std::string degrees;
    while (degrees.size() < 8192) degrees += "&deg ";
    std::string out = Filtered(Fixture.Stop, degrees, true, false, 8192);
    // Proves that the output really outgrows the input; otherwise the case would not strain the
    // output area.
    EXPECT_GT(out.size(), degrees.size());
    // The entity name of 300 letters runs across several pieces of 100 bytes, so it has to be kept
    // between calls.
    std::string longEntity = "a&" + std::string(300, 'x') + ";b";
    EXPECT_EQ(Filtered(Fixture.Stop, longEntity, true, false, 100).substr(0, 3), "a&x");
    // 8192 line feeds and the closing one give 8193 empty lines of three bytes each, 24579 bytes
    // in all.
    std::string lineFeeds(8192, '\n');
    out = Filtered(Fixture.Stop, lineFeeds, false, true, 8192);
    EXPECT_EQ(out.size(), 3 * 8193u) << "every empty line (and the closing one) is written with its break";
    // 5001 bytes in pieces of 333 take 16 calls. Counting the letters shows that none is lost or
    // doubled, wherever the filter breaks the line.
    std::string longLine(5000, 'w');
    out = Filtered(Fixture.Stop, longLine + "\n", false, true, 333);
    EXPECT_EQ(std::count(out.begin(), out.end(), 'w'), 5000);
}

// Follows one mail through all the line rules. The From and To lines, the greeting, the closing
// words and the contact line leave no text, the subject loses its header name, and the quote marks
// are cut off. "=E9" becomes one byte, and the soft break "wa=" loses its "=" but keeps its line
// feed.
TEST_F(KxFilterTest, MailFixture) {
    const std::string mail =
        "From: Ann Smith <ann@example.com>\n"
        "To: team@example.com\n"
        "Subject: Annual report\n"
        "Content-Transfer-Encoding: quoted-printable\n"
        "\n"
        "Dear team,\n"
        "The annual report covers the caf=E9 project and the new wa=\n"
        "rehouse in detail for every department.\n"
        ">> Quoted text from the earlier message follows here today.\n"
        "Best wishes\n"
        "-- \n"
        "Ann Smith | Sales | +44 1234 567 | www.example.com | ann@example.com\n";
    std::string out = Filtered(Fixture.Stop, mail, false, true, mail.size());
    EXPECT_EQ(out,
              ". Annual report.\n"
              "\n. "
              "The annual report covers the caf\xE9 project and the new wa\n"
              "rehouse in detail for every department.\n"
              "Quoted text from the earlier message follows here today.\n"
              "-- \n. "
              "\n. ");
    // Small pieces cut header names and "=E9" in two, so these must be put together across calls.
    for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{64}})
        EXPECT_EQ(Filtered(Fixture.Stop, mail, false, true, piece), out) << piece;
}

TEST_F(KxFilterTest, CharacterCodes) {
    DocumentMemory* doc = nullptr;
    ASSERT_EQ(KxCreateDocumentMemory(&doc), 0);
    char* out = nullptr;
    int n = 0;
    doc->CharCodeID = kKxUcs2;
    // Two-byte characters need an even length; seven bytes are refused with 15.
    EXPECT_EQ(KxPrepareBuffer(doc, "abcdefg", 7, &out, &n), 15);
    // The low byte comes first, so 0x00, 0x4E is 0x4E00, which has no single-byte form and becomes
    // '?'. The zero bytes are why the length is passed explicitly.
    const char units[] = {'a', 0, static_cast<char>(0xE9), 0, 0x00, 0x4E};  // a, é, U+4E00
    ASSERT_EQ(KxPrepareBuffer(doc, units, 6, &out, &n), 0);
    EXPECT_EQ(std::string(out, static_cast<std::size_t>(n)), "a\xE9?");
    KxRelease(out);
    doc->CharCodeID = kKxCp437;
    ASSERT_EQ(KxPrepareBuffer(doc, "\x82t\x82", 3, &out, &n), 0);  // été in code page 437
    EXPECT_STREQ(out, "\xE9t\xE9");
    KxRelease(out);
    // An unknown character code answers 4. The code is then set back to a valid one, so that the 5
    // below can only come from the language.
    doc->CharCodeID = 9;
    EXPECT_EQ(KxFeedBuffer(doc, Fixture.Stop, "x", 1), 4);
    doc->CharCodeID = kKxAnsi;
    doc->LanguageID = 7;
    EXPECT_EQ(KxFeedBuffer(doc, Fixture.Stop, "x", 1), 5);
    doc->LanguageID = 0;
    // A negative length is no error: the call answers 0.
    EXPECT_EQ(KxFeedBuffer(doc, Fixture.Stop, "x", -5), 0);
    KxFreeDocumentMemory(doc);
}

}  // namespace
}  // namespace pernoly

namespace pernoly {
namespace {

// Random markup-heavy bytes in every mode and every language path, fed in random pieces:
// every call answers 0 and nothing is read or written out of bounds (run under ASan).
TEST(KxRobustnessTest, RandomInputs) {
    StopMemory* stop = nullptr;
    ASSERT_EQ(KxCreateStopMemory(&stop), 0);
    // The seed is fixed and the values are taken with `%`, so every run builds the same inputs. An
    // added or removed draw changes all the inputs after it.
    std::mt19937 random(2024);
    const std::string alphabet = "<>&;#/-' \n\t\r=\"!?.,abcdeAZ019pscriptstyle\xE9\x92\xDF\xC4\x80\xFF\x00";
    for (int round = 0; round < 120; ++round) {
        std::string text;
        std::size_t size = random() % 3000;
        for (std::size_t i = 0; i < size; ++i) {
            // About one step in five adds a whole tag, entity or word, because single random bytes
            // would rarely form one. The text can therefore grow longer than `size`.
            if (random() % 5 == 0) {
                static const char* const pieces[] = {"<script>",  "</script>", "&nbsp", "&#233;",
                                                     "Subject: ", "the ",      "der ",  "le ",
                                                     "-\n",       "\n\n",      "<p>",   "From: a@b"};
                text += pieces[random() % 12];
            } else {
                text += alphabet[random() % alphabet.size()];
            }
        }
        DocumentMemory* doc = nullptr;
        ASSERT_EQ(KxCreateDocumentMemory(&doc), 0);
        // Bit 0 turns on HTML and bit 1 mail, so mode 3 has both and mode 0 neither. With the
        // language taken modulo 5, twenty rounds go through every pairing of the two, and 120
        // rounds do so six times.
        int mode = round % 4;
        if (mode & 1) KxBeginHtmlDocument(doc, stop);
        if (mode & 2) KxSetEmailMode(doc, stop);
        doc->LanguageID = round % 5 == 3 ? 0 : round % 5;
        KxSetNumberOfPhrases(doc, 3.0 + round % 28);
        for (std::size_t at = 0; at < text.size();) {
            // At least one byte is taken each time, so the loop ends. An empty text skips it, and
            // extraction must still answer 0.
            std::size_t n = std::min<std::size_t>(1 + random() % 600, text.size() - at);
            ASSERT_EQ(KxFeedBuffer(doc, stop, text.data() + at, static_cast<int>(n)), 0);
            at += n;
        }
        ASSERT_EQ(KxExtractPhrases(doc, stop), 0);
        int count = 0;
        KxGetNumberOfPhrases(doc, &count);
        for (int i = 0; i < count; ++i) {
            const char* phrase = nullptr;
            ASSERT_EQ(KxGetPhrase(doc, i, &phrase), 0);
            ASSERT_NE(phrase, nullptr);
            // At most 254 characters, so a phrase with its terminator fits 255 bytes. Phrases are
            // read before the document is freed.
            EXPECT_LT(std::strlen(phrase), 255u);
        }
        KxFreeDocumentMemory(doc);
    }
    KxFreeStopMemory(stop);
}

}  // namespace
}  // namespace pernoly
