/*
 * Checks the two lookup tables that convert between Shift-JIS codes and UCS-2 units, where 0xFFFF
 * stands for no mapping. The first test pins chosen codes and sends each mapped unit through the
 * reverse table and back. The second asks iconv about the double-byte codes and compares its
 * answers with the forward table.
 */
#include <gtest/gtest.h>
#include <iconv.h>

#include "extractor/KxJapaneseCodes.h"

using namespace pernoly;

TEST(KxJapaneseTableTest, PinnedCodePoints) {
    const struct {
        unsigned code;
        unsigned unit;
    } pins[] = {
        {0x00, 0x00},     {0x1F, 0x1F},     {0x41, 0x41},     {0x5C, 0x00A5},   {0x7E, 0x203E},
        {0x80, 0xFFFF},   {0xA0, 0xFFFF},   {0xA1, 0xFF61},   {0xDF, 0xFF9F},   {0xFD, 0xFFFF},
        {0x8140, 0x3000}, {0x815F, 0x005C}, {0x817C, 0xFF0D}, {0x82A0, 0x3042}, {0x889F, 0x4E9C},
        {0x8740, 0xFFFF}, {0xED40, 0xFFFF}, {0xF040, 0xFFFF}, {0xFA40, 0xFFFF}, {0x8100, 0xFFFF},
    };
    for (const auto& p : pins) EXPECT_EQ(kKxShiftJisToUcs2[p.code], p.unit) << std::hex << p.code;
    // The reverse is the inverse: the plain solidus goes to the double-byte one.
    EXPECT_EQ(kKxUcs2ToShiftJis[0x005C], 0x815F);
    EXPECT_EQ(kKxUcs2ToShiftJis[0x00A5], 0x5C);
    EXPECT_EQ(kKxUcs2ToShiftJis[0xFF0D], 0x817C);
    EXPECT_EQ(kKxUcs2ToShiftJis[0x2212], 0xFFFF);
    EXPECT_EQ(kKxUcs2ToShiftJis[0x3042], 0x82A0);
    EXPECT_EQ(kKxUcs2ToShiftJis[0xFFFF], 0xFFFF);
    for (unsigned code = 0; code < 65536; ++code) {
        const unsigned unit = kKxShiftJisToUcs2[code];
        if (unit != 0xFFFF) {
            // The trip starts from the unit, not the code, so two codes that share a unit both
            // pass.
            ASSERT_EQ(kKxShiftJisToUcs2[kKxUcs2ToShiftJis[unit]], unit) << std::hex << code;
        }
    }
}

// The checked-in table is the C library's SJIS mapping except for its two stated codes.
TEST(KxJapaneseTableTest, MatchesTheSystemConverter) {
    iconv_t cd = iconv_open("UTF-16LE", "SJIS");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    int differences = 0;
    for (unsigned lead = 0x81; lead <= 0xEF; ++lead) {
        // Bytes 0xA0 to 0xDF do not lead a pair; 0xA1 to 0xDF are the single-byte half-width
        // katakana.
        if (lead > 0x9F && lead < 0xE0) continue;
        for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
            const unsigned code = lead * 256 + trail;
            if (code == 0x815F || code == 0x817C) continue;
            char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            unsigned char out[8];
            char* ip = in;
            char* op = reinterpret_cast<char*>(out);
            size_t il = 2, ol = sizeof out;
            // Returns the converter to its initial state, so a refused pair cannot affect the next
            // one.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            // Success also needs exactly one 16-bit unit of output: ol falls from 8 to 6.
            const bool ok = iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) && sizeof out - ol == 2;
            const unsigned expected = ok ? (out[0] | out[1] << 8) : 0xFFFF;
            // Every mismatch is counted, but only the first four are printed.
            if (kKxShiftJisToUcs2[code] != expected && ++differences < 5)
                ADD_FAILURE() << std::hex << code << ": " << kKxShiftJisToUcs2[code] << " vs " << expected;
        }
    }
    iconv_close(cd);
    EXPECT_EQ(differences, 0);
}
