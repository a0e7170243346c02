#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "extractor/KxAlloc.h"
#include "extractor/KxJapanese.h"
#include "tests/support/JapaneseText.h"

using namespace pernoly;
using namespace pernoly::test;

namespace {

using Units = std::u16string;

// A stop memory with small lists, so that each test says which entries it relies on.
struct SmallStop {
    StopMemory* stop = nullptr;
    SmallStop(const char* counters = "人\n年\n個\n", const char* times = "今日\n以降\n",
              const char* stopPhrases = "システム\nｆｉｇ\n") {
        KxStopLists lists{};
        lists.EnglishStopWords = "the\nof\n";
        lists.JapaneseCounters = counters;
        lists.JapaneseTimeWords = times;
        lists.JapaneseStopPhrases = stopPhrases;
        EXPECT_EQ(KxCreateStopMemoryFrom(&stop, lists), 0);
    }
    ~SmallStop() { KxFreeStopMemory(stop); }
};

struct Doc {
    DocumentMemory* doc = nullptr;
    explicit Doc(int charCode, int outputCode = kKxUcs2) {
        EXPECT_EQ(KxCreateDocumentMemory(&doc), 0);
        doc->LanguageID = kKxJapanese;
        doc->CharCodeID = charCode;
        doc->OutputCharCodeID = outputCode;
    }
    ~Doc() { KxFreeDocumentMemory(doc); }
};

Units Normalise(const StopMemory* stop, const std::string& raw) {
    char16_t out[kKxWordBuffer];
    KxNormaliseJapaneseWord(stop, Utf16(raw).c_str(), out);
    return out;
}

Units Fold(const Units& word) {
    char16_t out[kKxWordBuffer];
    KxFoldJapaneseWord(word.c_str(), out);
    return out;
}

std::vector<Units> Segment(const Units& text) {
    std::vector<Units> words;
    int position = 0;
    while (true) {
        char16_t word[kKxWordBuffer] = {0};
        const int code = KxNextJapaneseWord(kKxWordMax, text.c_str(), static_cast<int>(text.size()), false,
                                            &position, word);
        if (word[0]) words.push_back(word);
        if (code == 1) return words;
    }
}

// Feeds bytes to a converter in pieces of the given size, keeping the state between them.
template <typename Convert>
Units InPieces(Convert convert, const std::string& bytes, size_t piece) {
    KxJisState state;
    KxJisStateClear(&state);
    Units out;
    for (size_t at = 0; at < bytes.size(); at += piece) {
        const std::string part = bytes.substr(at, piece);
        std::vector<char16_t> units(part.size() + 4);
        const int n = convert(&state, reinterpret_cast<const unsigned char*>(part.data()),
                              static_cast<int>(part.size()), units.data());
        out.append(units.data(), static_cast<size_t>(n));
    }
    return out;
}

std::string Bytes(const unsigned char* p) {
    return reinterpret_cast<const char*>(p);
}

}  // namespace

TEST(KxJapaneseConvertTest, EveryCodeMatchesTheSystemConverters) {
    const std::string text = JapaneseSample(40) + "ｶﾀｶﾅ";  // half-width katakana too
    const Units expected = Utf16(text);
    const std::string sjis = Encode(text, "CP932"), euc = Encode(text, "EUC-JP");
    const std::string jis = Encode(JapaneseSample(40), "ISO-2022-JP");
    const std::string ucs2 = Encode(text, "UTF-16LE");
    for (size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{7}, size_t{100000}}) {
        EXPECT_EQ(InPieces(KxShiftJisToUcs2, sjis, piece), expected) << piece;
        EXPECT_EQ(InPieces(KxEucToUcs2, euc, piece), expected) << piece;
        EXPECT_EQ(InPieces(KxJisToUcs2, jis, piece), Utf16(JapaneseSample(40))) << piece;
        EXPECT_EQ(InPieces(KxUcs2BytesToUnits, ucs2, piece), expected) << piece;
    }
    std::vector<unsigned char> out(expected.size() * 5 + 8);
    KxUcs2ToShiftJis(expected.c_str(), out.data());
    EXPECT_EQ(Bytes(out.data()), sjis);
    KxUcs2ToEuc(expected.c_str(), out.data());
    EXPECT_EQ(Bytes(out.data()), euc);
    KxUcs2ToJis(Utf16(JapaneseSample(40)).c_str(), out.data());
    EXPECT_EQ(Bytes(out.data()), jis);
}

TEST(KxJapaneseConvertTest, ModesMarksAndOddInput) {
    const auto jis = [](const std::string& bytes) { return InPieces(KxJisToUcs2, bytes, 1); };
    EXPECT_EQ(jis("\x1B(I1\x1B(Ba"), u"\uFF71a");   // half-width katakana mode
    EXPECT_EQ(jis("\x1B$BF|\nF|"), u"\u65E5\nF|");  // a line feed ends two-byte mode
    EXPECT_EQ(jis("\x1BKF|\x1BHF|"), u"\u65E5F|");  // the other two-byte switches
    EXPECT_EQ(InPieces(KxEucToUcs2, "\x8E\xB1\x8F\xB0\xA1", 1).substr(0, 1), u"\uFF71");
    // A byte-order mark turns the byte order until the next one.
    EXPECT_EQ(InPieces(KxUcs2BytesToUnits, std::string("\xFE\xFF\x65\xE5\xFF\xFE\xE5\x65", 8), 2),
              u"\u65E5\u65E5");
    // Units without a code come out as '?', the apostrophe-like full-width forms as their quotes.
    unsigned char out[32];
    KxUcs2ToShiftJis(u"\u00E9\uFF07\uFEFFa", out);
    EXPECT_EQ(Bytes(out), std::string("?\x81\x66"
                                      "a"));
    KxShiftJisToJis(reinterpret_cast<const unsigned char*>("\xB1"
                                                           "a\x93\xFA"),
                    4, out);
    EXPECT_EQ(Bytes(out), "\x1B(I1\x1B(Ba\x1B$BF|\x1B(B");
}

TEST(KxJapaneseConvertTest, RandomBytesNeverOverrun) {
    std::mt19937 random(12345);
    SmallStop s;
    for (int round = 0; round < 60; ++round) {
        std::string bytes(random() % 600, '\0');
        for (char& c : bytes) c = static_cast<char>(random() % 4 == 0 ? 0x1B : random());
        for (int code : {kKxUcs2, kKxShiftJis, kKxJis, kKxEuc}) {
            for (int html : {0, 1}) {
                Doc d(code);
                if (html) KxBeginHtmlDocument(d.doc, s.stop);
                const int length =
                    static_cast<int>(code == kKxUcs2 ? bytes.size() & ~size_t{1} : bytes.size());
                ASSERT_EQ(KxFeedBuffer(d.doc, s.stop, bytes.data(), length), 0);
                ASSERT_EQ(KxFeedBuffer(d.doc, s.stop, bytes.data(), length / 3 * 2), 0);
                ASSERT_EQ(KxExtractPhrases(d.doc, s.stop), 0);
            }
        }
    }
}

TEST(KxJapaneseCharsTest, WidthsAndFolding) {
    for (char16_t u = 0xFF61; u <= 0xFF9F; ++u) {
        const char16_t wide = KxWidenUnit(u);
        EXPECT_TRUE(KxIsFullWidth(wide)) << std::hex << int{u};
        EXPECT_EQ(int{KxNarrowUnit(wide)}, int{u}) << std::hex << int{u};
        EXPECT_EQ(int{KxWidenUnit(KxNarrowUnit(wide))}, int{wide}) << std::hex << int{u};
    }
    EXPECT_EQ(int{KxWidenUnit(0xFF6F)}, 0x30C3);   // the small tu
    EXPECT_EQ(int{KxNarrowUnit(0x30AC)}, 0x30AC);  // ガ has no single half-width unit
    const struct {
        std::string in, out;
    } folds[] = {
        {"ｳﾞｨｰﾅｽ", "ヴィーナス"},          {"ｶﾞｷﾞｸﾞ", "ガギグ"},  {"ﾊﾟﾋﾟﾌﾞ", "パピブ"}, {"ﾂﾞﾄﾞ", "ヅド"},
        {"Web-Site ", "ｗｅｂ－ｓｉｔｅ"}, {"ﾃﾞｰﾀ-", "データー"}, {"ﾞｱ", "゛ア"},
    };
    for (const auto& f : folds) EXPECT_EQ(Fold(Utf16(f.in)), Utf16(f.out)) << f.in;
}

TEST(KxJapaneseWordTest, Normalisation) {
    SmallStop s;
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"3人", ""},
        {"2001年", ""},
        {"三個", ""},
        {"何人", ""},
        {"研究者", "研究者"},
        {"研究する", "研究"},
        {"「研究」", "研究"},
        {"今日研究", "研究"},
        {"3・研究者", "研究者"},  // a middle dot ends the number; no counter is cut
        {"各メンバー", "メンバー"},
        {"当サービス", "サービス"},
        {"本製品", "製品"},
        {"本日", "本日"},  // 本 before kanji only in longer words
        {"パソコン上", "パソコン"},
        {"国際的な", "国際"},
        {"効果的には", "効果"},
        {"効果的を", "効果的"},
        {"日日日日日", ""},  // one unit repeated
        {"a@b.example", ""},
        {"www.example", ""},
        {"a/b/c", ""},
        {"犬", ""},
        {"ab", ""},
        {"abc", "abc"},
        {"研究-", "研究"},
    };
    for (const auto& c : cases) EXPECT_EQ(Normalise(s.stop, c.in), Utf16(c.out)) << c.in;
}

TEST(KxJapaneseWordTest, Segmentation) {
    const struct {
        const char* text;
        std::vector<std::string> words;
    } cases[] = {
        {"研究する。", {"研究する"}},
        {"東京とパリ", {"東京と", "パリ"}},
        {"ＩＢＭの研究", {"ＩＢＭの", "研究"}},
        {"Windows XP", {"Windows XP"}},
        {"第3回", {"第", "3回"}},
        {"データ・ベース", {"データ・ベース"}},
        {"(株)日立", {"(株)", "日立"}},
        {"研\n究", {"研究"}},
        {"研\n\n究", {"研", "究"}},
        {"漢字abc", {"漢字", "abc"}},
        {"カナabc", {"カナ", "abc"}},
        {"abc漢字", {"abc", "漢字"}},
        {"あいう漢字", {"漢字"}},
        {"「題名」の本", {"「題名」", "本"}},
    };
    for (const auto& c : cases) {
        std::vector<Units> expected;
        for (const auto& w : c.words) expected.push_back(Utf16(w));
        EXPECT_EQ(Segment(Utf16(c.text)), expected) << c.text;
    }
    // A word cut by the end of a buffer goes on in the next one.
    const Units first = Utf16("本の研究"), second = Utf16("者です");
    char16_t word[kKxWordBuffer] = {0};
    int position = 0;
    EXPECT_EQ(KxNextJapaneseWord(kKxWordMax, first.c_str(), 4, false, &position, word), 0);
    EXPECT_EQ(Units(word), Utf16("本の"));
    EXPECT_EQ(KxNextJapaneseWord(kKxWordMax, first.c_str(), 4, false, &position, word), 1);
    position = 0;
    EXPECT_EQ(KxNextJapaneseWord(kKxWordMax - 2, second.c_str(), 3, true, &position, word), 1);
    EXPECT_EQ(Units(word), Utf16("研究者です"));
    // A word longer than the room is handed out in pieces.
    const Units longWord(300, u'漢');
    position = 0;
    EXPECT_EQ(KxNextJapaneseWord(kKxWordMax, longWord.c_str(), 300, false, &position, word), 2);
    EXPECT_EQ(position, kKxWordMax);
}

TEST(KxJapaneseWordTest, EnglishStopWordsInJapaneseText) {
    SmallStop s;
    EXPECT_TRUE(KxIsEnglishStopInJapanese(s.stop, Fold(u"The").c_str()));
    EXPECT_FALSE(KxIsEnglishStopInJapanese(s.stop, Fold(u"Then").c_str()));
    EXPECT_FALSE(KxIsEnglishStopInJapanese(s.stop, u"研究"));
}

namespace {

// A parameter block with no length preference: every candidate scores by its count.
void PlainParameters(KxJapaneseParams& p) {
    p = KxJapaneseParams{};
    p.KanjiRun = 2;
    p.KatakanaRun = 4;
    p.LatinRun = 6;
    p.TopCount = 50;
    p.MarkedBonus = 0.5;
    p.MarkFlags = 1;  // 「」 marks
    p.EarlyLimit = 0;
    p.LateLimit = 100000;
    p.EarlyFactor = p.LateFactor = 1;
    p.KanjiFactor = p.KatakanaFactor = p.MixedFactor = p.LatinFactor = 1;
    p.KanjiBase = p.KatakanaBase = p.MixedBase = 1;
    p.KanjiLength = p.KatakanaLength = p.MixedLength = p.LatinLength = 4;
}

}  // namespace

namespace {

const char kGoldenText[] =
    "情報検索の研究。情報検索の研究者。検索エンジンの開発を進める。"
    "「ウェブ検索」の研究は重要です。システムの研究を始める。2001年に開発された。"
    "開発された技術を研究する。Google の検索。";

// Counts the text in two buffers (so a word is carried over) and selects five phrases.
int Select(Doc& d, const StopMemory* stop, const std::string& bytes) {
    KxSetNumberOfPhrases(d.doc, 5);
    PlainParameters(d.doc->JapaneseParams);
    const int half = static_cast<int>(bytes.size() / 2) & ~1;
    int code = KxFeedBuffer(d.doc, stop, bytes.data(), half);
    if (code == kKxOk)
        code = KxFeedBuffer(d.doc, stop, bytes.data() + half, static_cast<int>(bytes.size()) - half);
    return code == kKxOk ? KxExtractPhrases(d.doc, stop) : code;
}

}  // namespace

TEST(KxJapaneseSelectTest, GoldenSelection) {
    SmallStop s;
    // The marked ウェブ検索 leads; 研究 and 情報検索 win the two best sub-words; 開発 is used as a
    // verb (開発された) and システム is a stop phrase; the rest share the lowest score in text order.
    const std::vector<std::string> golden = {"ウェブ検索", "情報検索", "研究", "研究者", "検索エンジン"};
    const struct {
        int code;
        const char* name;
    } inputs[] = {{kKxUcs2, "UTF-16LE"}, {kKxShiftJis, "CP932"}, {kKxEuc, "EUC-JP"}, {kKxJis, "ISO-2022-JP"}};
    for (const auto& in : inputs) {
        Doc d(in.code);
        ASSERT_EQ(Select(d, s.stop, Encode(kGoldenText, in.name)), 0);
        std::vector<std::string> phrases;
        for (int i = 0; i < d.doc->SelectedCount; ++i) {
            const char* p = nullptr;
            KxGetPhrase(d.doc, i, &p);
            phrases.push_back(Utf8(reinterpret_cast<const char16_t*>(p)));
        }
        EXPECT_EQ(phrases, golden) << in.name;
        EXPECT_TRUE(KxIsVerbJapanese(d.doc, Utf16("開発").c_str()));
        EXPECT_TRUE(KxIsMarkedJapanese(d.doc, Utf16("ウェブ検索").c_str()));
        double first = 0, last = 0;
        KxGetScore(d.doc, 0, &first);
        KxGetScore(d.doc, 4, &last);
        EXPECT_DOUBLE_EQ(first, 1.5);  // the best sub-word's score plus the marked bonus
        EXPECT_DOUBLE_EQ(last, 0.2);
    }
    // In HTML mode every code is first made Shift-JIS; the tags break phrases as full stops do.
    std::string html = kGoldenText;
    for (size_t at; (at = html.find("。")) != std::string::npos;) html.replace(at, 3, "<p>");
    for (const auto& in : inputs) {
        Doc d(in.code);
        KxBeginHtmlDocument(d.doc, s.stop);
        ASSERT_EQ(Select(d, s.stop, Encode("<html><body>" + html + "</body></html>", in.name)), 0);
        ASSERT_EQ(d.doc->SelectedCount, 5) << in.name;
        const char* p = nullptr;
        KxGetPhrase(d.doc, 0, &p);
        EXPECT_EQ(Utf8(reinterpret_cast<const char16_t*>(p)), golden[0]) << in.name;
    }
    // The phrases in the byte codes; an output code outside them selects nothing.
    for (const auto& out :
         {std::pair{kKxShiftJis, "CP932"}, std::pair{kKxJis, "ISO-2022-JP"}, std::pair{kKxEuc, "EUC-JP"}}) {
        Doc d(kKxEuc, out.first);
        ASSERT_EQ(Select(d, s.stop, Encode(kGoldenText, "EUC-JP")), 0);
        ASSERT_EQ(d.doc->SelectedCount, 5);
        const char* p = nullptr;
        KxGetPhrase(d.doc, 3, &p);
        EXPECT_EQ(std::string(p), Encode(golden[3], out.second)) << out.second;
    }
    Doc none(kKxEuc, 0);
    EXPECT_EQ(Select(none, s.stop, Encode(kGoldenText, "EUC-JP")), kKxBadCharCode);
    EXPECT_EQ(none.doc->SelectedCount, 0);
}

// A document whose one word is still unfinished when the text ends: the end of the document
// completes it, whatever its class, and it is selected.
TEST(KxJapaneseSelectTest, LastUnfinishedWordIsCounted) {
    SmallStop s;
    for (const char* text : {"情報検索", "データベース", "Linux", "検索エンジン"}) {
        for (const auto& in : {std::pair{kKxUcs2, "UTF-16LE"}, std::pair{kKxShiftJis, "CP932"}}) {
            Doc d(in.first);
            ASSERT_EQ(Select(d, s.stop, Encode(text, in.second)), 0) << text;
            ASSERT_EQ(d.doc->CandidateCount, 1) << text << " " << in.second;
            ASSERT_EQ(d.doc->SelectedCount, 1) << text << " " << in.second;
            const char* p = nullptr;
            KxGetPhrase(d.doc, 0, &p);
            EXPECT_EQ(Utf8(reinterpret_cast<const char16_t*>(p)), text);
            EXPECT_EQ(d.doc->JapaneseCarry[0], 0);
        }
    }
}

// Every engine allocation of counting and selection fails in turn: the answer is 1, and nothing
// leaks (the sanitizer build checks that).
TEST(KxJapaneseSelectTest, AllocationFailuresAnswerOne) {
    SmallStop s;
    const std::string bytes = Encode(kGoldenText, "CP932");
    for (long k = 0;; k += 3) {
        Doc d(kKxShiftJis);
        KxFailAllocationAfter(k);
        const int fed = Select(d, s.stop, bytes);
        const long made = KxFailAllocationAfter(-1);
        if (fed == 0 && made <= k) {  // nothing failed this time: all steps were reached
            EXPECT_GT(k, 50);
            EXPECT_EQ(d.doc->SelectedCount, 5);
            break;
        }
        EXPECT_TRUE(fed == kKxOk || fed == kKxNoMemory) << k;
    }
}
