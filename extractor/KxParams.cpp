// The tuned parameter tables. Each table has one row per phrase count 3 to 30 for documents of
// fewer than 3000 words, then the same for larger documents. Only some rows are tuned values;
// every other row is filled by one rule: it takes the tuned row of the nearest phrase count in
// its half (counts 3-5 the row for 3, 6-19 the row for 8, 20-30 the row for 30), with its own
// phrase count as OutputCount and five times that as TopWordCount (those two columns follow
// from the row's place). The Japanese table follows the same rule with TopCount twenty times
// the count; its columns without tuned values are neutral: every Base 1.0, every Slope 0.0.
#include <array>

#include "extractor/KxInternal.h"

namespace pernoly {

namespace {

using Row = std::array<double, 12>;
using Table = std::array<Row, 56>;

struct Tuned {
    Row For3, For8, For30;  // rows 0, 5, 27 (or 28, 33, 55)
};

constexpr Table BuildTable(const Tuned& small, const Tuned& large) {
    Table t{};
    for (int half = 0; half < 2; ++half) {
        const Tuned& tuned = half == 0 ? small : large;
        for (int count = 3; count <= 30; ++count) {
            Row r = count <= 5 ? tuned.For3 : count <= 19 ? tuned.For8 : tuned.For30;
            r[0] = count;
            r[1] = 5.0 * count;
            t[static_cast<std::size_t>(half * 28 + count - 3)] = r;
        }
    }
    return t;
}

constexpr Table kEnglish =
    BuildTable({{3, 15, 2.058824, 2.913725, 1.485882, 16, 95, 20, 1.768627, 0.646706, 6, 0},
                {8, 40, 2.058824, 2.898039, 1.337647, 5, 30, 194, 1.494118, 0.704941, 6, 0},
                {30, 150, 1.67451, 1.752941, 0.3, 20, 398, 1937, 1.164706, 0.530235, 6, 0}},
               {{3, 15, 2.733333, 3.996078, 2.661176, 19, 229, 28, 3.854902, 0.565176, 8, 0},
                {8, 40, 2.788235, 3.494118, 0.607059, 4, 249, 2179, 2.866667, 0.677765, 8, 0},
                {30, 150, 2.654902, 3.666667, 0.755294, 15, 154, 2845, 3.745098, 0.860235, 9, 0}});

constexpr Table kFrench =
    BuildTable({{3, 15, 2.74902, 2.913725, 1.189412, 2, 59, 3794, 5.227451, 0.173059, 5, 1},
                {8, 40, 2.380392, 2.427451, 2.650588, 11, 57, 866, 3.415686, 0.188588, 8, 0},
                {30, 150, 2.466667, 1.847059, 0.564706, 16, 431, 72, 2.811765, 0.662235, 8, 0}},
               {{3, 15, 2.780392, 5.0, 2.311765, 4, 948, 2216, 2.262745, 0.343882, 7, 1},
                {8, 40, 2.396078, 4.811765, 0.585882, 1, 935, 2190, 4.513725, 0.848588, 9, 1},
                {30, 150, 2.976471, 3.839216, 0.808235, 13, 617, 2966, 1.054902, 0.491412, 9, 1}});

// Eleven columns: the twelfth stays 0 (German has no RejectAllTitle).
constexpr Table kGerman =
    BuildTable({{3, 15, 1.266667, 1.109804, 2.1, 8, 95, 56, 7.643137, 0.530235, 8, 0},
                {8, 40, 1.078431, 1.062745, 2.915294, 12, 547, 2117, 5.556863, 0.813647, 10, 0},
                {30, 150, 1.321569, 1.298039, 0.352941, 20, 609, 166, 4.733333, 0.518588, 9, 0}},
               {{3, 15, 2.2, 1.439216, 2.205882, 8, 35, 315, 8.466667, 0.076, 9, 0},
                {8, 40, 2.937255, 2.945098, 2.121176, 19, 257, 147, 13.188235, 0.041059, 9, 0},
                {30, 150, 2.207843, 2.882353, 0.681176, 18, 845, 242, 14.066667, 0.596235, 10, 0}});

// Japanese rows, 26 columns: count, TopCount, KanjiRun, KatakanaRun, LatinRun, MarkedBonus,
// MarkFlags, EarlyLimit, LateLimit, EarlyFactor, LateFactor, KanjiFactor, KatakanaFactor,
// MixedFactor, LatinFactor, KanjiBase, KanjiLength, KanjiSlope, KatakanaBase, KatakanaLength,
// KatakanaSlope, MixedBase, MixedLength, MixedSlope, LatinLength, LatinSlope.
using JRow = std::array<double, 26>;
constexpr JRow kJ3 = {3,       60,       11,       7,        42,       0.6,      190, 62, 1163,
                      5.11765, 0.138118, 0.547874, 0.462126, 0.204882, 0.797323, 1.0, 5,  0.0,
                      1.0,     8,        0.0,      1.0,      5,        0.0,      12,  0.0};
constexpr JRow kJ8 = {8,       160,      7,        20,       79,       0.8,      223, 121, 1549,
                      4.78824, 0.984471, 0.618031, 0.641417, 0.368583, 0.898661, 1.0, 5,   0.0,
                      1.0,     8,        0.0,      1.0,      6,        0.0,      12,  0.0};
constexpr JRow kJ30 = {30,      600,      3,        14,       53,       0.133333, 93,  113, 640,
                       2.04314, 0.871882, 0.391969, 0.618031, 0.547874, 0.859685, 1.0, 4,   0.0,
                       1.0,     10,       0.0,      1.0,      6,        0.0,      11,  0.0};

constexpr std::array<JRow, 28> BuildJapanese() {
    std::array<JRow, 28> t{};
    for (int count = 3; count <= 30; ++count) {
        JRow r = count <= 5 ? kJ3 : count <= 19 ? kJ8 : kJ30;
        r[0] = count;
        r[1] = 20.0 * count;
        t[static_cast<std::size_t>(count - 3)] = r;
    }
    return t;
}
// The Japanese parameter table: one row per phrase count 3 to 30.
constexpr std::array<JRow, 28> JapaneseParamRow = BuildJapanese();

int RoundedCount(double phraseCount) {
    double rounded = phraseCount + 0.5;
    if (!(rounded >= 3.0)) return 3;
    if (rounded >= 30.0) return 30;
    return static_cast<int>(rounded);
}

void Load(KxParamRow* row, const Row& r) {
    row->OutputCount = static_cast<int>(r[0]);
    row->TopWordCount = static_cast<int>(r[1]);
    row->TwoWordWeight = r[2];
    row->ThreeWordWeight = r[3];
    row->MinLengthRatio = r[4];
    row->FreeCount = static_cast<int>(r[5]);
    row->EarlyPosition = static_cast<int>(r[6]);
    row->LatePosition = static_cast<int>(r[7]);
    row->EarlyWeight = r[8];
    row->LateWeight = r[9];
    row->StemLength = static_cast<int>(r[10]);
    row->RejectAllTitle = static_cast<int>(r[11]);
}

}  // namespace

int KxParamRowIndex(int wordCount, double phraseCount) {
    int b = RoundedCount(phraseCount);
    return wordCount < 3000 ? b - 3 : b + 25;
}

void KxEnglishParameters(KxParamRow* row, int wordCount, double phraseCount) {
    Load(row, kEnglish[static_cast<std::size_t>(KxParamRowIndex(wordCount, phraseCount))]);
}
void KxFrenchParameters(KxParamRow* row, int wordCount, double phraseCount) {
    Load(row, kFrench[static_cast<std::size_t>(KxParamRowIndex(wordCount, phraseCount))]);
}
void KxGermanParameters(KxParamRow* row, int wordCount, double phraseCount) {
    Load(row, kGerman[static_cast<std::size_t>(KxParamRowIndex(wordCount, phraseCount))]);
    row->RejectAllTitle = 0;
}

void KxJapaneseParameters(double phraseCount, KxJapaneseParams* b) {
    const JRow& r = JapaneseParamRow[static_cast<std::size_t>(RoundedCount(phraseCount) - 3)];
    // Copied field by field: the row's column order differs from the block's.
    b->Keep = 0;
    b->TopCount = static_cast<int>(r[1]);
    b->KanjiRun = static_cast<int>(r[2]);
    b->KatakanaRun = static_cast<int>(r[3]);
    b->LatinRun = static_cast<int>(r[4]);
    b->MarkedBonus = r[5];
    b->MarkFlags = static_cast<int>(r[6]);
    b->EarlyLimit = static_cast<int>(r[7]);
    b->LateLimit = static_cast<int>(r[8]);
    b->EarlyFactor = r[9];
    b->LateFactor = r[10];
    b->KanjiFactor = r[11];
    b->KatakanaFactor = r[12];
    b->MixedFactor = r[13];
    b->LatinFactor = r[14];
    b->KanjiBase = r[15];
    b->KanjiLength = static_cast<int>(r[16]);
    b->KanjiSlope = r[17];
    b->KatakanaBase = r[18];
    b->KatakanaLength = static_cast<int>(r[19]);
    b->KatakanaSlope = r[20];
    b->MixedBase = r[21];
    b->MixedLength = static_cast<int>(r[22]);
    b->MixedSlope = r[23];
    b->LatinLength = static_cast<int>(r[24]);
    b->LatinSlope = r[25];
}

void KxSetParamRowOverride(DocumentMemory* doc, const KxParamRow* row) {
    doc->RowOverrideSet = row ? 1 : 0;
    if (row) doc->RowOverride = *row;
}

}  // namespace pernoly
