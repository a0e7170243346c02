/*
 * Checks a byte queue, the scoring that picks a Japanese encoding, and the file wrapper that turns
 * JIS and EUC-JP into Shift-JIS while it is read. Most cases go through Transcode, which wraps
 * bytes held in memory and reads them back with a chosen step; repeating an input with step 1 and
 * step 16384 shows that the result does not depend on how the caller reads. The encoding is not
 * chosen until data is asked for and rests on the first block, so inputs with faults start with
 * enough clean text to settle it. The expected Shift-JIS is the same sample encoded as CP932.
 */
#include <gtest/gtest.h>

#include <string>

#include "backend/TranslatingFile.h"
#include "tests/backend/JapaneseSamples.h"

using namespace pernoly;
using namespace pernoly::test;

namespace {

// The code page has to be set before ReadAll, since reading is what triggers the choice of
// encoding. The raw file is declared first so that it is destroyed after the wrapper built on it.
std::string Transcode(const std::string& bytes, size_t step, unsigned codePage = kSystemAnsiCodePage) {
    CMemoryFile raw(bytes);
    CTranslatingFile file(raw);
    file.SetAnsiCodePage(codePage);
    return ReadAll(file, step);
}

// Scores a block directly, with no file in between. The cast matters because plain char may be
// signed, and the bytes of interest are 0x80 and above.
int Detect(const std::string& block, unsigned codePage) {
    return CTranslatingFile::DetectCode(reinterpret_cast<const unsigned char*>(block.data()),
                                        static_cast<int>(block.size()), codePage);
}

}  // namespace

TEST(PendingQueueTest, RingKeepsOrderAcrossTheWrap) {
    CPendingQueue q;
    unsigned char out[8];
    for (int round = 0; round < 100; ++round) {  // 300 bytes through a 256-byte ring
        ASSERT_TRUE(q.Push('a'));
        ASSERT_TRUE(q.Push('b'));
        ASSERT_TRUE(q.Push('c'));
        EXPECT_EQ(q.PeekBack(0), 'c');
        EXPECT_EQ(q.PeekBack(2), 'a');
        EXPECT_EQ(q.PeekBack(3), -1);
        // PopBack takes the newest byte, so of a, b, c only a and b are left for Drain, which is
        // offered 8 places and reports the 2 it filled.
        EXPECT_EQ(q.PopBack(), 'c');
        EXPECT_EQ(q.Drain(out, 8), 2);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 2), "ab");
        EXPECT_TRUE(q.IsEmpty());
    }
    for (int i = 0; i < 256; ++i) ASSERT_TRUE(q.Push(static_cast<unsigned char>(i)));
    EXPECT_TRUE(q.IsFull());
    EXPECT_FALSE(q.Push(1));
    // Unpush drops bytes from the newest end: 256 less 250 leaves 6, the values 0 to 5. Pop then
    // yields 0 from the front and PopBack 5 from the back.
    q.Unpush(250);
    EXPECT_EQ(q.GetCount(), 6);
    EXPECT_EQ(q.Pop(), 0);
    EXPECT_EQ(q.PopBack(), 5);
    // Four bytes remain, so asking to drop 99 must stop at empty instead of driving the count
    // negative; Pop reports empty as -1.
    q.Unpush(99);
    EXPECT_EQ(q.Pop(), -1);
}

TEST(TranslatingFileTest, DetectionFollowsTheScores) {
    const std::string kEsc = "\x1B";
    const std::string jisChar = kEsc + "$B" + "F|" + kEsc + "(B ";  // two sequences per character
    // The same character as the "F|" pair above with the high bit set on both bytes: 0x46 becomes
    // 0xC6 and 0x7C becomes 0xFC.
    const std::string eucChar = "\xC6\xFC";
    const std::string utf8Japanese = JapaneseSample(8);
    // Each block is scored under two code pages because the Japanese one accepts weaker evidence:
    // three escapes or three EUC characters give 1 on the default system, but 2 and 4 on a
    // Japanese one. The strong blocks give the same answer on both.
    struct Case {
        const char* name;
        std::string block;
        int onUtf8System, onJapaneseSystem;
    } cases[] = {
        {"ascii", "<html><body>plain text</body></html>", 1, 1},
        {"five escapes", Times(jisChar, 2) + kEsc + "$B", 2, 2},
        {"three escapes", jisChar + kEsc + "$B", 1, 2},
        {"EUC, ten characters", Times(eucChar + " ", 10), 4, 4},
        {"EUC, three characters", Times(eucChar + " ", 3), 1, 4},
        {"Shift-JIS, eleven characters", Times("\x93\xfa ", 11), 3, 3},
        // 0xE1-0xEE count as bad Shift-JIS bytes, which keeps UTF-8 Japanese from scoring.
        {"UTF-8 Japanese", utf8Japanese.substr(0, 2048), 1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Detect(c.block, kSystemAnsiCodePage), c.onUtf8System) << c.name;
        EXPECT_EQ(Detect(c.block, kJapaneseAnsiCodePage), c.onJapaneseSystem) << c.name;
    }
    // The file itself asks the code page: three escapes decode on a Japanese system only.
    const std::string three = Times(Encode("日本", "ISO-2022-JP") + " ", 2);
    EXPECT_EQ(Transcode(three, 64), three);
    // 0x7B is written as its character "{", because hex digits placed right after \x96 would be
    // read as part of that escape.
    EXPECT_EQ(Transcode(three, 64, kJapaneseAnsiCodePage), "\x93\xfa\x96{ \x93\xfa\x96{ ");
    const auto* u = reinterpret_cast<const unsigned char*>(utf8Japanese.data());
    EXPECT_EQ(ScoreShiftJis(u, static_cast<int>(utf8Japanese.size())), 0);
    // Full marks need more than ten two-byte characters: ten alone score as a mere hint.
    for (auto [characters, score] : {std::pair{10, 1}, std::pair{11, 4}}) {
        const std::string block = Times("\x93\xfa", characters);
        EXPECT_EQ(ScoreShiftJis(reinterpret_cast<const unsigned char*>(block.data()), 2 * characters), score)
            << characters;
    }
    // A Shift-JIS block that scores 4 as EUC-JP as well stays Shift-JIS (read unchanged).
    const std::string both = Times("\xE0\xA1", 11);
    EXPECT_EQ(ScoreEuc(reinterpret_cast<const unsigned char*>(both.data()), 22), 4);
    // The tie matters because picking EUC-JP would convert bytes that are already Shift-JIS.
    EXPECT_EQ(Detect(both, kSystemAnsiCodePage), CTranslatingFile::kCodeShiftJis);
}

TEST(TranslatingFileTest, JisAndEucComeOutAsTheShiftJisOfTheSameText) {
    const std::string text = JapaneseSample(200);  // several blocks
    const std::string sjis = Encode(text, "CP932");
    const std::string jis = Encode(text, "ISO-2022-JP");
    const std::string euc = Encode(text, "EUC-JP");
    // Guards the test itself: a shorter sample would not make the file refill its block several
    // times.
    ASSERT_GT(sjis.size(), 3u * CTranslatingFile::kBlockSize);
    // Step 3 keeps falling out of line with two-byte characters, so pairs get cut between reads.
    // The last two checks expect Shift-JIS and UTF-8 input to come back unchanged.
    for (size_t step : {size_t{1}, size_t{3}, size_t{16384}}) {
        EXPECT_EQ(Transcode(jis, step), sjis) << step;
        EXPECT_EQ(Transcode(euc, step), sjis) << step;
        EXPECT_EQ(Transcode(sjis, step), sjis) << step;
        EXPECT_EQ(Transcode(text, step), text) << step;
    }
    // A source that gives a few bytes a read still has its whole first block scored.
    CTrickleFile trickle(euc, 5);
    CTranslatingFile file(trickle);
    // Five bytes hold at most two EUC pairs, and even three characters are too few for the default
    // code page, so scoring only the first short read would leave the text undecoded.
    EXPECT_EQ(ReadAll(file, 4096), sjis);
}

TEST(TranslatingFileTest, CharacterSplitByTheBlockRefill) {
    // Pad the front until an EUC character straddles the end of the first block.
    const std::string body = JapaneseSample(80);
    // If a pair fills the last two bytes of the block, i jumps from kBlockSize - 2 to kBlockSize
    // and this padding is skipped. One more "x" moves that pair to start on the last byte, with
    // its second byte in the next block.
    for (int pad = 0; pad < 2; ++pad) {
        const std::string text = std::string(pad, 'x') + body;
        const std::string euc = Encode(text, "EUC-JP");
        size_t i = 0;
        while (i < static_cast<size_t>(CTranslatingFile::kBlockSize) - 1)
            i += static_cast<unsigned char>(euc[i]) < 0x80 ? 1 : 2;
        if (i != static_cast<size_t>(CTranslatingFile::kBlockSize) - 1) continue;
        EXPECT_EQ(Transcode(euc, 1), Encode(text, "CP932"));
        EXPECT_EQ(Transcode(euc, 16384), Encode(text, "CP932"));
        return;
    }
    // Keeps the test from passing without having compared anything when the sample changes.
    FAIL() << "no padding put a character across the block end";
}

TEST(TranslatingFileTest, MalformedInputLosesNothingButThreeByteCharacters) {
    // Clean text fills the first block and chooses the decoding; the faults follow it.
    const std::string kEsc = "\x1B";
    const std::string text = JapaneseSample(80);
    const std::string jis = Encode(text, "ISO-2022-JP") + kEsc + "$B";  // ends in two-byte mode
    const std::string euc = Encode(text, "EUC-JP");
    const std::string sjis = Encode(text, "CP932");
    // Unfinished or invalid sequences are expected to come out byte for byte, while recognised
    // escapes vanish. Half-width katakana loses its 0x8E prefix, and a complete three-byte
    // character shrinks to one "."; cut short at the end, its two bytes are kept. "\xC6" and "a"
    // stay separate literals because "a" is a hex digit and would extend the escape.
    struct Case {
        const char* name;
        std::string in, out;
    } cases[] = {
        {"lone ESC at the end", jis + kEsc, sjis + kEsc},
        {"ESC $ at the end", jis + kEsc + "$", sjis + kEsc + "$"},
        {"first byte of a pair at the end", jis + "F", sjis + "F"},
        {"unknown escape passes", jis + kEsc + "(B" + kEsc + "(Iabc", sjis + kEsc + "(Iabc"},
        {"ESC & @ then ESC $ B", jis + kEsc + "(B" + kEsc + "&@" + kEsc + "$BF|", sjis + "\x93\xfa"},
        {"ESC & @ inside two-byte mode", jis + kEsc + "&@F|", sjis + "\x93\xfa"},
        {"control byte in a pair", jis + "F\n", sjis + "F\n"},
        {"EUC lead at the end", euc + "\xC6", sjis + "\xC6"},
        {"EUC bad second byte", euc + "\xC6" + "a", sjis + "\xC6" + "a"},
        {"EUC half-width katakana", euc + "\x8E\xB1", sjis + "\xB1"},
        {"EUC three-byte character", euc + "\x8F\xB0\xA1z", sjis + ".z"},
        {"EUC three-byte cut at the end", euc + "\x8F\xB0", sjis + "\x8F\xB0"},
    };
    for (const Case& c : cases) {
        // Reading one byte at a time makes the decoder hold a half-finished sequence across calls,
        // which a single large read may never do.
        EXPECT_EQ(Transcode(c.in, 1), c.out) << c.name;
        EXPECT_EQ(Transcode(c.in, 16384), c.out) << c.name;
    }
}

TEST(TranslatingFileTest, EmptySourceAndFileOperations) {
    CMemoryFile empty("", "/tmp/none.html");
    CTranslatingFile file(empty);
    char buffer[16];
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 0u);
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 0u);
    EXPECT_EQ(file.GetFilePath(), "/tmp/none.html");
    EXPECT_FALSE(file.Open("/tmp/x"));

    // The length is the raw one, though JIS decodes shorter.
    const std::string jis = Encode(JapaneseSample(10), "ISO-2022-JP");
    CMemoryFile raw(jis);
    CTranslatingFile decoding(raw);
    // A read of zero bytes must not settle the encoding, so the code is still unset afterwards.
    EXPECT_EQ(decoding.Read(buffer, 0), 0u);
    EXPECT_EQ(decoding.GetCode(), CTranslatingFile::kCodeUnset);
    const std::string out = ReadAll(decoding, 100);
    EXPECT_EQ(decoding.GetCode(), CTranslatingFile::kCodeJis);
    EXPECT_EQ(decoding.GetLength(), jis.size());
    // Two-byte characters keep their size in Shift-JIS; the difference is the three-byte escape
    // sequences that disappear.
    EXPECT_LT(out.size(), jis.size());
    // Seeking is not supported: even after the whole file has been read, both the result and the
    // position are 0.
    EXPECT_EQ(decoding.Seek(10, 0), 0u);
    EXPECT_EQ(decoding.GetPosition(), 0u);

    // Made by class name, wrapping nothing: an empty file without a name.
    CTranslatingFile unbound;
    EXPECT_EQ(unbound.Read(buffer, sizeof buffer), 0u);
    EXPECT_EQ(unbound.GetLength(), 0u);
    EXPECT_EQ(unbound.GetFilePath(), "");
    EXPECT_EQ(unbound.Duplicate(), nullptr);
    // These two calls have no result to compare; they only have to return with no file behind the
    // wrapper.
    unbound.SetFilePath("/tmp/x");
    unbound.Close();
}
