// Containers, string routines, identifiers and entry-point basics of the key-phrase engine.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cmath>
#include <cstring>
#include <string>

#include "extractor/KxAlloc.h"
#include "extractor/KxInternal.h"
#include "tests/extractor/KxTestUtil.h"
#include "tests/support/JapaneseText.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace pernoly {
namespace {

// The expected slots are pinned numbers, so a change to the hash function shows up here even if
// lookups still agree with each other. "\xE9" is 233 as an unsigned byte but -23 as a signed one,
// and the slot must still land inside the table.
TEST(KxHashTest, SlotsFollowSignedBytes) {
    struct Case {
        const char* key;
        int slots;
        int slot;
    } cases[] = {{"the", 2003, 714}, {"abc", 101, 77}, {"\xE9", 2003, 449}};
    for (const auto& c : cases) {
        // -1 lies outside the table, so a call that reported success without writing the slot
        // would fail the comparison.
        int slot = -1;
        ASSERT_EQ(KxHashKey(c.key, c.slots, &slot), 0);
        EXPECT_EQ(slot, c.slot) << c.key;
    }
    int slot = 0;
    // An empty key answers 3 and a missing output pointer 5. The table functions further down
    // answer 3 for an empty key too.
    EXPECT_EQ(KxHashKey("", 10, &slot), 3);
    EXPECT_EQ(KxHashKey("a", 10, nullptr), 5);
}

// Pairs and triples of words are keyed from their words' hashes: the joined hash must be the
// hash of the joined text, for high bytes (taken signed) and past the 32 units the hash holds.
TEST(KxHashTest, JoinedHashIsTheHashOfTheJoinedText) {
    // Forty units run past the 32 that the hash holds, once as the right word and once as the
    // left. With "a" on the left the joined text is 1 + 1 + 40 = 42 units long.
    const std::string longWord(40, 'q');
    const std::string words[][2] = {{"garden", "party"}, {"caf\xE9", "\xE9t\xE9s"}, {"a", longWord},
                                    {longWord, "b"},       {"x", "y"},                  {"\xFF\x80", "\x7F"}};
    for (const auto& w : words) {
        KxHashedKey left, right, joined;
        const std::string text = w[0] + " " + w[1];
        // The single words are prepared without a slot count, because only their hash and length
        // go into the join. The reference key needs one, since its slot is compared as well.
        ASSERT_EQ(KxHashPrepareKey(w[0].c_str(), &left), 0);
        ASSERT_EQ(KxHashPrepareKey(w[1].c_str(), &right), 0);
        ASSERT_EQ(KxHashPrepareKeyFor(text.c_str(), 30001, &joined), 0);
        KxHashedKey made;
        // The join takes the right word's length but not the left's. The text passed alongside
        // includes the space between the words, so the joined hash has to account for that space
        // to match.
        KxHashKeyWithHash(text.c_str(), static_cast<int>(text.size()),
                          KxHashJoin(left.Hash, right.Hash, right.Length), 30001, &made);
        EXPECT_EQ(made.Hash, joined.Hash) << text;
        EXPECT_EQ(made.Slot, joined.Slot) << text;
        EXPECT_EQ(made.Length, joined.Length) << text;
    }
}

TEST(KxHashTest, InsertReplacesAndRemoveFrees) {
    KxHashTable t;
    ASSERT_EQ(KxHashCreate(&t, 101), 0);
    EXPECT_EQ(KxHashAddWord(&t, "the", 1), 0);
    // A second add under the same key replaces the value and leaves one entry: the value reads 5
    // while EntryCount stays 1.
    EXPECT_EQ(KxHashAddWord(&t, "the", 5), 0);
    int v = 0;
    EXPECT_EQ(KxHashGetInt(&t, "the", &v), 0);
    EXPECT_EQ(v, 5);
    EXPECT_EQ(t.EntryCount, 1);
    // Lookup codes: 0 is found, 1 is absent, 3 is an empty key. "thee" shares its first three
    // letters with "the", so a comparison that stopped at the shorter key would wrongly find it.
    EXPECT_EQ(KxHashContains(&t, ""), 3);
    EXPECT_EQ(KxHashContains(&t, "thee"), 1);
    int pair0[2] = {0, 0};
    EXPECT_EQ(KxHashGetInt(&t, "the", nullptr), 6);
    EXPECT_EQ(KxHashSetString(&t, "long", "a value longer than the buffer"), 0);
    // Six bytes hold five characters and the terminator, so the long value is cut to "a val" and
    // the call still answers 0.
    char small[6];
    EXPECT_EQ(KxHashGetString(&t, "long", small, sizeof small), 0);
    EXPECT_STREQ(small, "a val");
    // A key's value changes kind: int, string, pair, a caller's block, int again (the sanitizer
    // build sees any block freed twice or lost on the way).
    EXPECT_EQ(KxHashSetString(&t, "kind", "text"), 0);
    EXPECT_EQ(KxHashAddPair(&t, "kind", 7, 8), 0);
    EXPECT_EQ(KxHashGetPair(&t, "kind", pair0), 0);
    EXPECT_EQ(pair0[1], 8);
    // The table takes over the copied block: the test does not free it, and the next change of
    // value has to.
    EXPECT_EQ(KxHashInsert(&t, "kind", KxCopyString("block")), 0);
    EXPECT_EQ(KxHashGetString(&t, "kind", small, sizeof small), 0);
    EXPECT_STREQ(small, "block");
    EXPECT_EQ(KxHashAddWord(&t, "kind", 9), 0);
    EXPECT_EQ(KxHashGetInt(&t, "kind", &v), 0);
    EXPECT_EQ(v, 9);
    // A null value still makes an entry. Finding it answers 4, which sets "present without a
    // value" apart from 1, "absent".
    EXPECT_EQ(KxHashInsert(&t, "empty", nullptr), 0);
    void* block = &v;
    EXPECT_EQ(KxHashFind(&t, "empty", &block), 4);
    int* count = nullptr;
    bool added = false;
    // Counting works on the stored integer: "kind" goes from 9 to 10 with added false, and "new"
    // starts at 1 with added true. The pointer handed back gives the count itself, so no second
    // lookup is needed.
    EXPECT_EQ(KxHashCountWord(&t, "kind", &count, &added), 0);
    EXPECT_FALSE(added);
    EXPECT_EQ(*count, 10);
    EXPECT_EQ(KxHashCountWord(&t, "new", &count, &added), 0);
    EXPECT_TRUE(added);
    EXPECT_EQ(*count, 1);
    EXPECT_EQ(KxHashCountWord(&t, "", &count, &added), 3);
    // The five entries are "the", "long", "kind", "empty" and "new"; the refused empty key added
    // none. Removing "kind" and "the" leaves three, and the second removal of "the" answers 1
    // without lowering the count again.
    EXPECT_EQ(t.EntryCount, 5);
    EXPECT_EQ(KxHashRemove(&t, "kind"), 0);
    EXPECT_EQ(KxHashRemove(&t, "the"), 0);
    EXPECT_EQ(KxHashRemove(&t, "the"), 1);
    EXPECT_EQ(t.EntryCount, 3);
    KxHashFree(&t);
    EXPECT_EQ(t.SlotCount, 0);

    KxHashTableUcs2 u;
    ASSERT_EQ(KxHashCreateUcs2(&u, 2003), 0);
    // The key is two 16-bit units above 0xFF, so a table that narrowed units to bytes would lose
    // part of it.
    EXPECT_EQ(KxHashAddPairUcs2(&u, u"\x6771\x4EAC", 3, 4), 0);
    int pair[2] = {0, 0};
    EXPECT_EQ(KxHashGetPairUcs2(&u, u"\x6771\x4EAC", pair), 0);
    EXPECT_EQ(pair[1], 4);
    KxHashFreeUcs2(&u);
}

// Tables of a group share one slot array and an arena, yet keep their own chains, values and
// counts; a caller's block in an arena table is still freed (the sanitizer build sees a leak or
// a double free); emptying one table leaves the others whole.
TEST(KxHashTest, GroupedArenaTablesKeepTheirOwnChains) {
    KxArena arena;
    KxHashTable a, b, c;
    KxHashTable* const group[] = {&a, &b, &c};
    ASSERT_EQ(KxHashCreateGroup(group, 3, 7), 0);  // 7 slots: the keys below collide
    // The arena is set before the first insert, while the tables are still empty.
    for (KxHashTable* t : group) KxHashUseArena(t, &arena);
    const char* const keys[] = {"garden", "stone", "wall", "gate", "path", "old", "tree", "wood", "lake", "hill"};
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(KxHashAddWord(&a, keys[i], i), 0);
        ASSERT_EQ(KxHashSetString(&b, keys[i], keys[9 - i]), 0);
        // Only even positions go into c: garden, wall, path, tree and lake. With "wall" removed
        // below, four remain, and the loop that checks c leaves out i == 2 for that reason.
        if (i % 2 == 0) {
            ASSERT_EQ(KxHashInsert(&c, keys[i], KxCopyString(keys[i])), 0);
        }
    }
    ASSERT_EQ(KxHashSetString(&b, "stone", "replaced"), 0);
    ASSERT_EQ(KxHashInsert(&c, "garden", KxCopyString("again")), 0);  // the first block is freed
    // With shared slots this removal has to unlink the entry from c's chain alone; a and b are
    // still asked for "wall" afterwards.
    ASSERT_EQ(KxHashRemove(&c, "wall"), 0);
    EXPECT_EQ(a.EntryCount, 10);
    EXPECT_EQ(b.EntryCount, 10);
    EXPECT_EQ(c.EntryCount, 4);
    char text[16];
    for (int i = 0; i < 10; ++i) {
        int v = -1;
        EXPECT_EQ(KxHashGetInt(&a, keys[i], &v), 0);
        EXPECT_EQ(v, i);
        ASSERT_EQ(KxHashGetString(&b, keys[i], text, sizeof text), 0);
        EXPECT_STREQ(text, i == 1 ? "replaced" : keys[9 - i]);
        KxHashedKey key;
        // A key prepared once for 7 slots fits any table of the group, since they were created
        // with the same slot count.
        ASSERT_EQ(KxHashPrepareKeyFor(keys[i], 7, &key), 0);
        EXPECT_EQ(KxHashContainsKey(&c, key), i % 2 == 0 && i != 2 ? 0 : 1) << keys[i];
    }
    ASSERT_EQ(KxHashGetString(&c, "garden", text, sizeof text), 0);
    EXPECT_STREQ(text, "again");
    KxHashClear(&c);
    EXPECT_EQ(KxHashContains(&c, "garden"), 1);
    EXPECT_EQ(KxHashContains(&a, "garden"), 0);
    EXPECT_EQ(KxHashContains(&b, "garden"), 0);
    // This leaves a caller's block in c when the group is freed, so freeing the group has a block
    // of its own to release besides those that the clear dealt with.
    ASSERT_EQ(KxHashInsert(&c, "lake", KxCopyString("kept")), 0);  // filled again after the clear
    // The tables go before the arena that they draw on. The caller's blocks are reached through
    // the tables, so the arena's memory must still be there while the group is freed.
    KxHashFreeGroup(group, 3);
    EXPECT_EQ(a.Slots, nullptr);
    KxArenaFree(&arena);
}

// After a very large page a reset keeps only the first chunks (every worker keeps records, so
// what each holds between pages counts ten times over); a usual page then fits in what is kept.
TEST(KxArenaTest, ResetKeepsOnlyTheFirstChunksOfALargePage) {
    KxArena arena;
    // 768 blocks of 4096 bytes are exactly 3 MiB, the lower bound checked next.
    for (int i = 0; i < 768; ++i) ASSERT_NE(KxArenaAlloc(&arena, 4096), nullptr);
    EXPECT_GE(KxArenaCapacity(&arena), std::size_t{3} << 20);
    KxArenaReset(&arena);
    const std::size_t kept = KxArenaCapacity(&arena);
    EXPECT_GT(kept, 0u);
    EXPECT_LE(kept, std::size_t{512} << 10);
    // 64 blocks of 4096 bytes are 256 KiB. An unchanged capacity shows that they came out of the
    // kept chunks, so the reset must keep at least that much and at most 512 KiB.
    for (int i = 0; i < 64; ++i) ASSERT_NE(KxArenaAlloc(&arena, 4096), nullptr);
    EXPECT_EQ(KxArenaCapacity(&arena), kept);
    KxArenaFree(&arena);
}

TEST(KxListTest, CursorRules) {
    KxList l;
    KxListInit(&l);
    // Clearing an empty list or moving to its first node answers 1, so a caller cannot treat every
    // nonzero code as a lost list.
    EXPECT_EQ(KxListClear(&l), 1);
    EXPECT_EQ(KxListFirst(&l), 1);
    // An append leaves the cursor on the new node, which is why the list stands on "c" after the
    // third one.
    ASSERT_EQ(KxListAppendString(&l, "a"), 0);
    ASSERT_EQ(KxListAppendString(&l, "b"), 0);
    ASSERT_EQ(KxListAppendString(&l, "c"), 0);
    EXPECT_EQ(KxListNext(&l), 3);  // on the last node: nothing moves
    char buf[4];
    EXPECT_EQ(KxListGetString(&l, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "c");
    KxListFirst(&l);
    KxListNext(&l);
    // Removal moves the cursor to the following node, so a loop that removes nodes must not also
    // step forward or it would skip one.
    EXPECT_EQ(KxListRemove(&l), 0);  // removes b, cursor to c
    KxListGetString(&l, buf, sizeof buf);
    EXPECT_STREQ(buf, "c");
    EXPECT_EQ(KxListInsertStringBefore(&l, "x"), 0);  // a x c
    KxListFirst(&l);
    std::string all;
    // The body runs before the step because the cursor already stands on the first node. The step
    // answers 3 on the last node and ends the loop with the cursor still on "c", which the next
    // removal relies on.
    do {
        KxListGetString(&l, buf, sizeof buf);
        all += buf;
    } while (KxListNext(&l) == 0);
    EXPECT_EQ(all, "axc");
    // With "c" gone the cursor stands on no node although "a" and "x" remain. Appending and
    // reading both answer 2 in that state, so a caller has to move the cursor back or clear the
    // list first.
    EXPECT_EQ(KxListRemove(&l), 0);  // c: cursor runs off the end
    EXPECT_EQ(KxListAppendString(&l, "z"), 2);
    EXPECT_EQ(KxListGetString(&l, buf, sizeof buf), 2);
    // The output buffer is checked before the cursor: the code is 5 even though the cursor is off
    // the end, which alone would give 2.
    EXPECT_EQ(KxListGetString(&l, nullptr, 0), 5);
    EXPECT_EQ(KxListClear(&l), 0);
    // Copies and a caller's block side by side; each is freed once (the sanitizer build checks).
    const double score = 2.5;
    // The clear also ends the off-the-end state: inserting after the cursor works again on the
    // empty list. This block belongs to the list from here on.
    EXPECT_EQ(KxListInsertAfter(&l, KxCopyString("own")), 0);
    EXPECT_EQ(KxListAppendPair(&l, &score), 0);
    // The order is now "own", the new pair, the earlier pair. Both pairs hold 2.5, so the read
    // below does not tell which of them the cursor is on.
    EXPECT_EQ(KxListInsertPairBefore(&l, &score), 0);
    double back = 0;
    EXPECT_EQ(KxListGetPair(&l, &back), 0);
    EXPECT_EQ(back, 2.5);
    KxListFirst(&l);
    EXPECT_EQ(KxListGetString(&l, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "own");
    EXPECT_EQ(KxListRemove(&l), 0);
    EXPECT_EQ(KxListClear(&l), 0);
}

// Capitals and small letters lie 32 apart, but the ranges have holes. 215 and 247 are the
// multiplication and division signs, and 223 and 255 count as neither case. Adding 32 right across
// 192 to 223 would turn 215 into 247 and 223 into 255, which is why both are checked to stay put.
TEST(KxStringTest, LatinCaseOverAllBytes) {
    for (int c = 0; c < 256; ++c) {
        bool upper = (c >= 'A' && c <= 'Z') || (c >= 192 && c <= 214) || (c >= 216 && c <= 222);
        bool lower = (c >= 'a' && c <= 'z') || (c >= 224 && c <= 246) || (c >= 248 && c <= 254);
        EXPECT_EQ(KxIsUpper(static_cast<unsigned char>(c)), upper) << c;
        EXPECT_EQ(KxIsLower(static_cast<unsigned char>(c)), lower) << c;
    }
    EXPECT_EQ(KxLowerChar(215), 215);
    EXPECT_EQ(KxLowerChar(223), 223);
    EXPECT_EQ(KxLowerChar(222), 254);
}

TEST(KxStringTest, TokensTrimsAndUcs2) {
    char buf[8];
    // The delimiters form a set and a run of them is skipped whole: after "a" both the comma and
    // the space are passed, so the rest starts at "b".
    const char* next = KxNextToken("a, b", buf, sizeof buf, ", ");
    EXPECT_STREQ(buf, "a");
    EXPECT_STREQ(next, "b");
    // The size counts the terminator, so 4 leaves room for three characters. A token that does not
    // fit is not lost: the rest starts at its first uncopied character, "def,g", and the next call
    // continues the same word.
    next = KxNextToken("abcdef,g", buf, 4, ",");
    EXPECT_STREQ(buf, "abc");
    EXPECT_STREQ(next, "def,g");
    EXPECT_EQ(KxNextToken("", buf, 4, ","), nullptr);
    char text[] = "  xx  ";
    EXPECT_STREQ(KxTrimRight(KxTrimLeft(text, " "), " "), "xx");

    char16_t units[] = {0x4E00, 0x00E9, u'a', 0};
    char bytes[8];
    // The limit of 2 counts characters without the terminator, so the buffer needs one byte more.
    // 0x4E00 has no single-byte form and becomes '?', 0x00E9 becomes byte 233, and the 'a' is left
    // out.
    EXPECT_EQ(KxUcs2ToBytes(units, bytes, 2), 2);
    EXPECT_EQ(bytes[0], '?');
    EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 233);
    EXPECT_EQ(bytes[2], 0);
    // Read as a signed 16-bit number, 0x8000 would be -32768 and sort before "a".
    EXPECT_EQ(KxUcs2Compare(u"\x8000", u"a"), 1);  // unsigned units
    EXPECT_EQ(KxUcs2Compare(u"ab", u"abc"), -1);
    EXPECT_EQ(KxUcs2CompareN(u"abX", u"abY", 2), 0);
    EXPECT_EQ(KxUcs2FindString(u"hello", u"ll") - u"hello", 0 + 2);
    // One byte for "a", two for the kanji and one for the half-width katakana: 1 + 2 + 1 = 4.
    EXPECT_EQ(KxUcs2ShiftJisLength(u"a\x6771\xFF71"), 4);
}

// The code page tables against glibc's converters plus the stated replacements.
TEST(KxStringTest, CodePagesMatchPublicSets) {
    // Answers the single byte that the character has in the target set, or -1 when the conversion
    // fails or yields more or less than one byte. An unmappable character makes iconv return -1,
    // which is how a missing counterpart is recognised.
    auto convert = [](const char* from, const char* to, unsigned char c) -> int {
        iconv_t cd = iconv_open(to, from);
        char in[1] = {static_cast<char>(c)};
        char out[8];
        char* ip = in;
        char* op = out;
        size_t il = 1, ol = sizeof out;
        size_t r = iconv(cd, &ip, &il, &op, &ol);
        iconv_close(cd);
        return r == static_cast<size_t>(-1) || op - out != 1 ? -1 : static_cast<unsigned char>(out[0]);
    };
    int common = 0;
    for (int c = 128; c < 256; ++c) {
        int to1252 = convert("CP437", "WINDOWS-1252", static_cast<unsigned char>(c));
        if (to1252 >= 0) {
            ++common;
            EXPECT_EQ(kCp437ToAnsiTable[c], to1252) << c;
            EXPECT_EQ(kAnsiToCp437Table[to1252], c) << c;  // common characters round-trip
        } else if (c != 237 && c != 249) {
            EXPECT_EQ(kCp437ToAnsiTable[c], '?') << c;
        }
    }
    EXPECT_EQ(common, 54);
    EXPECT_EQ(kCp437ToAnsiTable[237], 248);
    EXPECT_EQ(kCp437ToAnsiTable[249], 149);
    EXPECT_EQ(kAnsiToCp437Table[151], 196);
    EXPECT_EQ(kAnsiToCp437Table[248], 237);
    // The way back is looser: an accented capital may lose its accent rather than become '?'. Of
    // the 128 upper positions 54 have an exact counterpart and 26 become '?', which leaves 128 -
    // 54 - 26 = 48 with a similar character.
    EXPECT_EQ(kAnsiToCp437Table[192], 'A');
    int questions = 0;
    for (int c = 128; c < 256; ++c) questions += kAnsiToCp437Table[c] == '?';
    EXPECT_EQ(questions, 26);
    for (int c = 0; c < 128; ++c) EXPECT_EQ(kCp437ToAnsiTable[c], c);
}

// Two different refusals: 4 means that the two ids do not go together, as 3 fails with 0 but
// passes with 5, and 5 means that the first id itself is out of range.
TEST(KxEngineTest, IdsCodesAndMessages) {
    EXPECT_EQ(KxValidateIds(0, 2), 0);
    EXPECT_EQ(KxValidateIds(1, 3), 4);
    EXPECT_EQ(KxValidateIds(3, 0), 4);
    EXPECT_EQ(KxValidateIds(3, 5), 0);
    EXPECT_EQ(KxValidateIds(5, 0), 5);
    EXPECT_EQ(KxValidateIds(-1, 0), 5);
    const char* a = nullptr;
    const char* b = nullptr;
    KxGetErrorMessage(6, &a);
    KxGetErrorMessage(11, &b);
    EXPECT_STREQ(a, b);
    // 15 still has a text of its own and 16 does not, so 16 is the first code past the end. It and
    // negative codes must get the fallback text instead of an index outside the messages.
    KxGetErrorMessage(16, &a);
    EXPECT_STREQ(a, "ERROR: Error Code is UNKNOWN. \n");
    KxGetErrorMessage(-1, &a);
    EXPECT_STREQ(a, "ERROR: Error Code is UNKNOWN. \n");
    KxGetErrorMessage(8, &a);
    EXPECT_NE(std::strstr(a, "so it would be entered as \"j ai\". \n"), nullptr);
    KxGetErrorMessage(9, &a);
    EXPECT_NE(std::strstr(a, "\"j'ai\" is considered to be a two-word phrase. \n"), nullptr);
    KxGetErrorMessage(15, &a);
    EXPECT_STREQ(a,
                 "ERROR: When the input character code is Unicode UCS2, the buffer length, \nmeasured in "
                 "bytes, must be a multiple of two.\n");
}

TEST(KxEngineTest, PhraseCountsAndNullHandles) {
    DocumentMemory* doc = nullptr;
    ASSERT_EQ(KxCreateDocumentMemory(&doc), 0);
    struct Case {
        // The count is held within 3 to 30. NaN compares false with everything, so the limiting
        // has to be written so that it ends at 3 and does not slip through. 7.5 shows that
        // fractions are stored unrounded.
        double in, stored;
    } cases[] = {{2.0, 3.0}, {NAN, 3.0}, {31.0, 30.0}, {7.5, 7.5}, {3.0, 3.0}};
    for (const auto& c : cases) {
        EXPECT_EQ(KxSetNumberOfPhrases(doc, c.in), 0);
        EXPECT_EQ(doc->PhraseCount, c.stored);
    }
    KxSetNumberOfPhrases(doc, 7.5);
    EXPECT_EQ(doc->JapaneseParams.TopCount, 160);  // the row for 8
    // The rows start at 3 phrases: 7.5 rounds to 8, and 8 - 3 = 5. From 3000 words on a second set
    // of 28 rows follows, so the same count gives 28 + 5 = 33. A count of 31 is held to 30 here
    // too: 30 - 3 = 27.
    EXPECT_EQ(KxParamRowIndex(2999, 7.5), 5);
    EXPECT_EQ(KxParamRowIndex(3000, 7.5), 33);
    EXPECT_EQ(KxParamRowIndex(10, 31.0), 27);
    int n = -1;
    EXPECT_EQ(KxGetNumberOfPhrases(doc, &n), 0);
    EXPECT_EQ(n, 0);
    const char* phrase = nullptr;
    // With no phrases chosen yet even index 0 is out of range, and a negative index gets the same
    // code.
    EXPECT_EQ(KxGetPhrase(doc, 0, &phrase), 13);
    EXPECT_EQ(KxGetPhrase(doc, -1, &phrase), 13);
    EXPECT_EQ(KxFeedBuffer(nullptr, nullptr, "x", 1), 2);  // the document is tested first
    EXPECT_EQ(KxFeedBuffer(doc, nullptr, "x", 1), 3);
    EXPECT_EQ(KxExtractPhrases(doc, nullptr), 3);
    EXPECT_EQ(KxFreeDocumentMemory(doc), 0);
    EXPECT_EQ(KxFreeDocumentMemory(nullptr), 2);
    EXPECT_EQ(KxFreeStopMemory(nullptr), 3);
}

// Every allocation of both creates fails in turn; the free entries release the partial records.
TEST(KxEngineTest, FailedCreatesFreeCleanly) {
    // The loop has no upper bound of its own: it ends at the first k that is past the last
    // allocation, where the create succeeds.
    for (long k = 0;; ++k) {
        KxFailAllocationAfter(k);
        DocumentMemory* doc = nullptr;
        int code = KxCreateDocumentMemory(&doc);
        // Failing is switched off before anything else runs, so that the clean-up and the checks
        // are not hit as well. The record is freed before the success test, so the last round does
        // not leak.
        KxFailAllocationAfter(-1);
        KxFreeDocumentMemory(doc);
        if (code == 0) break;
        EXPECT_EQ(code, 1);
    }
    // The stop memory makes tens of thousands of allocations: fail the first ones and then a
    // hundred spread over the rest.
    KxFailAllocationAfter(-1);
    StopMemory* probe = nullptr;
    ASSERT_EQ(KxCreateStopMemory(&probe), 0);
    // The call hands back how many allocations were made since the one before it, here those of
    // one complete create.
    long total = KxFailAllocationAfter(-1);
    KxFreeStopMemory(probe);
    for (long step = 0; step < 150; ++step) {
        // The first fifty steps fail allocations 0 to 49. The others move on by a hundredth of the
        // total: with 40000 allocations step 51 gives 400 and step 149 gives 39600. k stays below
        // the total, so a failure is due in each round and code 1 can be demanded.
        long k = step < 50 ? step : (step - 50) * total / 100;
        KxFailAllocationAfter(k);
        StopMemory* stop = nullptr;
        int code = KxCreateStopMemory(&stop);
        KxFailAllocationAfter(-1);
        KxFreeStopMemory(stop);
        EXPECT_EQ(code, 1) << k;
    }
}

}  // namespace
}  // namespace pernoly

namespace pernoly {
namespace {

// Memory running out at any point of a document's life ends in a code, never a crash or a leak.
TEST(KxEngineTest, AllocationFailuresWhileFeeding) {
    StopMemory* stop = nullptr;
    ASSERT_EQ(KxCreateStopMemory(&stop), 0);
    const std::string page =
        "<p>The garden stone is in the old garden. The garden wall is made of stone and the stone path leads "
        "to the "
        "garden gate. Caf&eacute; tables stand in the garden.</p>";
    bool sawFailure = false;
    for (long k = 0; k < 400; k += 3) {
        DocumentMemory* doc = nullptr;
        if (KxCreateDocumentMemory(&doc) != 0) {
            KxFreeDocumentMemory(doc);
            continue;
        }
        KxBeginHtmlDocument(doc, stop);
        // Failing starts only after the record and the HTML set-up exist, so k counts the
        // allocations of feeding and extraction alone.
        KxFailAllocationAfter(k);
        int code = 0;
        // Feeding stops at the first code other than 0, and extraction runs only after a complete
        // feed, so the code checked below is that of the first step that failed.
        for (std::size_t at = 0; at < page.size() && code == 0; at += 40)
            code = KxFeedBuffer(doc, stop, page.data() + at,
                                static_cast<int>(std::min<std::size_t>(40, page.size() - at)));
        if (code == 0) code = KxExtractPhrases(doc, stop);
        KxFailAllocationAfter(-1);
        EXPECT_TRUE(code == 0 || code == 1) << code;
        sawFailure = sawFailure || code == 1;
        int n = -1;
        KxGetNumberOfPhrases(doc, &n);
        // Even after a failure the record must stay readable: as many phrases as it reports can be
        // fetched, and it can be freed.
        for (int i = 0; i < n; ++i) {
            const char* phrase = nullptr;
            EXPECT_EQ(KxGetPhrase(doc, i, &phrase), 0);
        }
        KxFreeDocumentMemory(doc);
    }
    // Without this the test would also pass if no k had reached an allocation.
    EXPECT_TRUE(sawFailure);
    KxFreeStopMemory(stop);
}

// A record emptied for the next page answers exactly as a fresh one, whatever the page before it
// left behind: another language, the Japanese tables, mail mode, replayed text, phrase counts.
TEST(KxEngineTest, ResetRecordAnswersAsAFreshOne) {
    StopMemory* stop = nullptr;
    ASSERT_EQ(KxCreateStopMemory(&stop), 0);
    const std::string japanese = test::Encode(
        "<p>\u30A6\u30A7\u30D6\u691C\u7D22\u306E\u7814\u7A76\u3068\u60C5\u5831\u691C\u7D22"
        "\u30B7\u30B9\u30C6\u30E0\u306E\u958B\u767A\u3002\u30A6\u30A7\u30D6\u691C\u7D22\u306F"
        "\u7814\u7A76\u3055\u308C\u305F\u3002</p>",
        "CP932");
    const std::string mail =
        "From: gardener@example.org\nSubject: Garden stones and garden walls\n\nThe garden stone is in the old "
        "garden.\nThe garden wall is made of stone and the stone path leads to the garden gate.\n";
    const struct {
        std::string text;
        kxtest::FeedOptions options;
    } cases[] = {
        {kxtest::CorpusPages("corpus-en.txt")[0], {.Html = true, .Cuts = {511}}},
        {japanese,
         {.Html = true, .Language = kKxJapanese, .Cuts = {40}, .CharCode = kKxShiftJis, .OutputCode = kKxShiftJis}},
        {kxtest::CorpusPages("corpus-fr.txt")[2], {.Html = true, .PhraseCount = 15.0}},
        {mail, {.Mail = true, .Language = kKxEnglish}},
        {kxtest::CorpusPages("corpus-de.txt")[1], {.Html = true, .Cuts = {7, 300}}},
        {"<p>Garden</p>", {.Html = true, .PhraseCount = 3.0}},
    };
    std::vector<kxtest::Extraction> fresh;
    for (const auto& c : cases) {
        // These runs do not pass a record for reuse; their answers are what the kept record is
        // measured against.
        fresh.push_back(kxtest::Extract(stop, c.text, c.options));
        ASSERT_EQ(fresh.back().Code, 0);
    }
    // Without phrases here the Japanese tables might stay unused, and the pages after this one
    // would not show whether a reset empties them.
    ASSERT_FALSE(fresh[1].Phrases.empty()) << "the Japanese page has phrases";
    DocumentMemory* kept = nullptr;
    ASSERT_EQ(KxCreateDocumentMemory(&kept), 0);
    const std::size_t n = std::size(cases);
    for (std::size_t step = 0; step < 2 * n; ++step) {
        // With six pages the order is 0 to 5 and then 5 to 0. Each page thus follows its
        // neighbours from both sides, and page 5 also follows itself, so something left over from
        // one kind of page has a different kind after it.
        const std::size_t k = step < n ? step : 2 * n - 1 - step;  // forwards, then backwards
        kxtest::FeedOptions options = cases[k].options;
        options.Reuse = kept;
        const kxtest::Extraction again = kxtest::Extract(stop, cases[k].text, options);
        EXPECT_EQ(again.Code, fresh[k].Code) << k;
        EXPECT_EQ(again.Language, fresh[k].Language) << k;
        EXPECT_EQ(again.WordCount, fresh[k].WordCount) << k;
        EXPECT_EQ(again.RowIndex, fresh[k].RowIndex) << k;
        EXPECT_EQ(again.Phrases, fresh[k].Phrases) << k;
        // Scores are compared for exact equality: the same additions in the same order give the
        // same doubles, so even a last-digit difference points to leftover state.
        EXPECT_EQ(again.Scores, fresh[k].Scores) << k;
    }
    // What the engine handed out for the last page ends with the reset.
    const char* phrase = nullptr;
    ASSERT_EQ(KxGetPhrase(kept, 0, &phrase), 0);
    ASSERT_NE(phrase, nullptr);
    EXPECT_EQ(KxResetDocumentMemory(kept), 0);
    int count = -1;
    KxGetNumberOfPhrases(kept, &count);
    EXPECT_EQ(count, 0);
#if defined(__SANITIZE_ADDRESS__)
    // The phrase's memory must be marked unusable by the reset itself, as the record is still
    // alive here.
    EXPECT_TRUE(__asan_address_is_poisoned(phrase)) << "a phrase kept past its document must fault";
#endif
    KxFreeDocumentMemory(kept);
    KxFreeStopMemory(stop);
}

}  // namespace
}  // namespace pernoly
