/*
 * Checks the binary writers of the I1, T1 and S1 data files, first byte by byte on small inputs
 * and then by reading back seeded random contents. Data goes from a writer through Create, the add
 * calls and Close into a file in a temporary folder, and from there into a reader or a direct look
 * at the bytes. The order of calls matters: an I1 keyword is followed by its URL numbers and a
 * flush, and S1 phrases are ended before the first page record. Other tests cover failing files,
 * where the message box handler, the log sink and the run state are shared by the whole process
 * and have to be put back.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "generators/AppletIndex1DataFile.h"
#include "generators/AppletTree1DataFile.h"
#include "generators/CgiIndex1DataFile.h"
#include "generators/CgiIndex1Reader.h"
#include "platform/MessageBox.h"
#include "platform/RunState.h"
#include "platform/Time.h"
#include "tests/support/DataFileReaders.h"
#include "tests/support/TestSupport.h"

namespace pernoly {
namespace {

using test::TempDir;

// Gives two upper-case digits per byte, high half first, with one blank between bytes, so "ab"
// becomes "61 62". The loop variable is unsigned because a negative char, such as 0xC3 where char
// is signed, would index before the digit table.
std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if (!out.empty()) out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// The body bytes one writer call appends, after the 52-byte I1 placeholder.
std::string Encoded(const std::function<void(CAppletDataFile&)>& write) {
    TempDir dir;
    std::string path = dir.File("enc.dat");
    CAppletIndex1DataFile file;
    EXPECT_TRUE(file.Create(path));
    // The callback sees only the base class, but the object is an I1 file, which is why callbacks
    // that need the keyword calls may cast the reference down.
    write(file);
    EXPECT_TRUE(file.Close());
    // Cutting off the header leaves just the bytes of the call under test, so the expected strings
    // need not repeat it.
    return test::ReadFile(path).substr(CDataFileHeader::kIndex1Size);
}

// Each expected string is the full output of one call. A record is a tag byte, a three-byte length
// with the high byte first, and the contents: 'U' with "ab" gives 55, 00 00 02, 61 62. An empty
// record still has its four leading bytes.
TEST(DataFileEncoderTest, EncodersWriteTheDocumentedBytes) {
    struct Case {
        const char* name;
        std::function<void(CAppletDataFile&)> write;
        std::string expected;
    };
    const std::string shared30(30, 'k'), shared300(300, 'u');
    // A varint holds seven bits per byte, highest group first, with the top bit set on all bytes
    // but the last. 300 is 2 * 128 + 44, hence 82 2C; 127 is the largest value in one byte, and a
    // full 32-bit value takes five.
    std::vector<Case> cases = {
        {"varint 0", [](CAppletDataFile& f) { f.WriteVarInt(0); }, "00"},
        {"varint 127", [](CAppletDataFile& f) { f.WriteVarInt(127); }, "7F"},
        {"varint 128", [](CAppletDataFile& f) { f.WriteVarInt(128); }, "81 00"},
        {"varint 300", [](CAppletDataFile& f) { f.WriteVarInt(300); }, "82 2C"},
        {"varint 2^32-1", [](CAppletDataFile& f) { f.WriteVarInt(0xFFFFFFFFu); }, "8F FF FF FF 7F"},
        {"long prefix 0", [](CAppletDataFile& f) { std::string p; f.WritePrefixString(p, "ab"); },
         "00 61 62 00"},
        {"short prefix capped at 25",
         [&](CAppletDataFile& f) {
             // The string p plays the previous string. The two share 30 characters, but the count
             // stops at 25 (hex 19), so the other five k's are written out again before the y and
             // the closing zero.
             std::string p = shared30 + "x";
             f.WriteShortPrefixString(p, shared30 + "y");
         },
         "19 " + Hex(std::string(5, 'k')) + " 79 00"},
        {"long prefix capped at 255",
         [&](CAppletDataFile& f) {
             // The shared length has to fit one byte: of 300 common characters 255 (FF) are
             // counted, and the remaining 45 are written out.
             std::string p = shared300 + "x";
             f.WritePrefixString(p, shared300 + "y");
         },
         "FF " + Hex(std::string(45, 'u')) + " 79 00"},
        {"record", [](CAppletDataFile& f) { f.WriteRecord('U', "ab"); }, "55 00 00 02 61 62"},
        {"empty record", [](CAppletDataFile& f) { f.WriteRecord(',', ""); }, "2C 00 00 00"},
        {"modified record", [](CAppletDataFile& f) { f.WriteModifiedRecord(0x01020304); },
         "4D 00 00 04 01 02 03 04"},
    };
    for (const Case& c : cases) EXPECT_EQ(Hex(Encoded(c.write)), c.expected) << c.name;
}

TEST(DataFileEncoderTest, Index1KeywordsFrontCodedWithCountsAndBlankedControls) {
    // The first keyword has no prefix byte: 61 62 63 00, then 00 for no URLs. The second shares
    // "ab" with it, so it is 02 64 00, then 01 for one URL and 81 00 for number 128. The count
    // stands before the numbers, so it can be written only when the keyword's numbers are
    // complete, which is what the flush call marks.
    EXPECT_EQ(Hex(Encoded([](CAppletDataFile& f) {
                  auto& i1 = static_cast<CAppletIndex1DataFile&>(f);
                  i1.AddKeyword("abc");
                  i1.FlushKeywordUrls();
                  i1.AddKeyword("abd");
                  i1.AddKeywordUrl(128);
                  i1.FlushKeywordUrls();
              })),
              "61 62 63 00 00 02 64 00 01 81 00");
    // A first byte of 0x05 would read back as a count byte.
    EXPECT_EQ(Hex(Encoded([](CAppletDataFile& f) {
                  auto& i1 = static_cast<CAppletIndex1DataFile&>(f);
                  // Control characters turn into blanks (20) and the length stays the same. The z
                  // also ends the hex escape before it, since it is no hex digit.
                  i1.AddKeyword("\x05z\x1F");
                  i1.FlushKeywordUrls();
              })),
              "20 7A 20 00 00");
    std::string many = Encoded([](CAppletDataFile& f) {
        auto& i1 = static_cast<CAppletIndex1DataFile&>(f);
        i1.AddKeyword("k");
        // The remainder keeps each number below 128, so each takes one byte and the size can be
        // counted directly. It also repeats numbers, and repeats are not merged.
        for (uint32_t n = 0; n < 300; ++n) i1.AddKeywordUrl(n % 100);
        i1.FlushKeywordUrls();
    });
    // Two bytes for "k" and its zero, one for the count, and 255 for the numbers: the count byte
    // cannot go higher, so the last 45 of the 300 numbers are dropped.
    ASSERT_EQ(many.size(), 2u + 1u + 255u);
    EXPECT_EQ(static_cast<uint8_t>(many[2]), 255);
}

TEST(DataFileTest, EmptyFilesAreTheirHeadersWithLengthsEqualToTheSize) {
    TempDir dir;
    CAppletIndex1DataFile i1;
    CAppletTree1DataFile t1;
    CCgiIndex1DataFile s1;
    ASSERT_TRUE(i1.Create(dir.File("a.dat")));
    ASSERT_TRUE(t1.Create(dir.File("b.dat")));
    ASSERT_TRUE(s1.Create(dir.File("c.dat")));
    // The phrase list is ended even when it is empty; the S1 file is then complete enough for its
    // reader to open it below.
    s1.EndPhrases();
    EXPECT_TRUE(i1.Close());
    EXPECT_TRUE(t1.Close());
    EXPECT_TRUE(s1.Close());
    struct Expect {
        const char* file;
        const char* type;
        size_t size;
    };
    for (const Expect& e : {Expect{"a.dat", "I1", 52}, Expect{"b.dat", "T1", 48}, Expect{"c.dat", "S1", 284}}) {
        std::string bytes = test::ReadFile(dir.File(e.file));
        ASSERT_EQ(bytes.size(), e.size) << e.file;
        // The first four bytes are the same for all three files, the next two name the type, and
        // the byte after them is 2.
        EXPECT_EQ(bytes.substr(0, 6), std::string("Vemo") + e.type);
        EXPECT_EQ(bytes[6], 2);
        // The four bytes at offset 12 hold the file's length, high byte first. With no contents
        // this equals the header size.
        EXPECT_EQ(LoadU32BigEndian(reinterpret_cast<const uint8_t*>(bytes.data()) + 12), e.size);
    }
    CCgiIndex1Reader reader;
    ASSERT_TRUE(reader.Open(dir.File("c.dat"))) << reader.Error();
    EXPECT_EQ(reader.PhraseCount(), 0u);
    // With no phrases the offset table has no entries, so its start coincides with the end of the
    // 284-byte file.
    EXPECT_EQ(reader.OffsetTableOffset(), 284u);
}

TEST(DataFileTest, HeaderTimeComesFromTheClock) {
    TempDir dir;
    // The fixed clock lives through both Create and Close, so the test holds whichever of them
    // takes the time. The value is read from offset 16, high byte first.
    CFixedTimeForTest clock(1766000000);
    CAppletTree1DataFile t1;
    ASSERT_TRUE(t1.Create(dir.File("t.dat")));
    ASSERT_TRUE(t1.Close());
    std::string bytes = test::ReadFile(dir.File("t.dat"));
    EXPECT_EQ(LoadU32BigEndian(reinterpret_cast<const uint8_t*>(bytes.data()) + 16), 1766000000u);
}

TEST(DataFileTest, DestructorClosesWithAValidHeader) {
    TempDir dir;
    {
        // There is no Close call here on purpose: leaving the inner block has to complete the file
        // before it is read. A header left unfinished would make the reader refuse it or report
        // other values.
        CAppletTree1DataFile t1;
        ASSERT_TRUE(t1.Create(dir.File("t.dat")));
        // A first node at depth 3 is allowed, with no parents above it, and the depth is stored as
        // given.
        t1.AddNode(3, "http://a/", "A");
    }
    test::Tree1File tree;
    std::string error;
    ASSERT_TRUE(test::ReadTree1(test::ReadFile(dir.File("t.dat")), tree, error)) << error;
    ASSERT_EQ(tree.nodes.size(), 1u);
    EXPECT_EQ(tree.maxDepth, 3u);
}

TEST(DataFileTest, CreateFailureTellsTheCause) {
    TempDir dir;
    CAppletIndex1DataFile i1;
    CFileException error;
    // The folder "missing" does not exist, so the file cannot be created. The cause reaches the
    // caller through the optional second argument, and the error names the full path.
    EXPECT_FALSE(i1.Create(dir.File("missing/x.dat"), &error));
    EXPECT_FALSE(i1.IsOpen());
    EXPECT_EQ(error.GetCause(), CFileException::fileNotFound);
    EXPECT_EQ(error.GetFileName(), dir.File("missing/x.dat"));
}

// A full disk: the error is kept and shown once, later writes are skipped, Close answers false.
TEST(DataFileTest, WriteErrorOnFullDiskIsShownOnceAndCloseFails) {
    std::vector<std::string> boxes;
    SetMessageBoxHandler([&](const std::string& text, const std::string&, unsigned) {
        boxes.push_back(text);
        return IDOK;
    });
    CAppletIndex1DataFile i1;
    // On Linux this device opens normally and fails each write with "no space left", so Create
    // succeeds and the error shows up only when data is written out.
    ASSERT_TRUE(i1.Create("/dev/full"));
    // So many keywords make far more data than a file buffer would usually hold, so the failure
    // comes during the loop and Failed() is already true before Close. The later rounds run on a
    // failed file and must stay silent.
    for (int k = 0; k < 20000; ++k) {
        i1.AddKeyword("keyword " + std::to_string(k));
        i1.AddKeywordUrl(static_cast<uint32_t>(k));
        i1.FlushKeywordUrls();
    }
    EXPECT_TRUE(i1.Failed());
    EXPECT_FALSE(i1.Close());
    // The handler refers to the local vector, so it is removed before the first check that can
    // leave the function.
    SetMessageBoxHandler(nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("/dev/full"), std::string::npos);
    EXPECT_NE(boxes[0].find("disk is full"), std::string::npos);
    // The error can still be asked for after Close.
    EXPECT_EQ(i1.Error().GetCause(), CFileException::diskFull);
}

// Unattended, the same error is logged once and shows no box.
TEST(DataFileTest, WriteErrorInAScheduledRunIsLogged) {
    std::vector<std::string> boxes, log;
    SetMessageBoxHandler([&](const std::string& text, const std::string&, unsigned) {
        boxes.push_back(text);
        return IDOK;
    });
    SetLogSink([&](int, const std::string& text) { log.push_back(text); });
    // This switch sends the error to the log instead of a box. It belongs to the whole process, so
    // it goes back to 0 before the checks, or later tests would run as unattended ones.
    RunState().scheduledRun = 1;
    {
        CAppletTree1DataFile t1;
        ASSERT_TRUE(t1.Create("/dev/full"));
        for (int i = 0; i < 5000; ++i) t1.AddNode(1, "http://example.com/a/page" + std::to_string(i), "T");
        EXPECT_FALSE(t1.Close());
    }
    RunState().scheduledRun = 0;
    SetLogSink(nullptr);
    SetMessageBoxHandler(nullptr);
    EXPECT_TRUE(boxes.empty());
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("/dev/full"), std::string::npos);
}

// Takes the time third, ahead of author and description, while the CUrlData constructor takes it
// last; the call below reorders them.
CUrlData Page(const std::string& url, const std::string& title, uint32_t modified = 0,
              const std::string& author = "", const std::string& description = "") {
    return CUrlData(url, title, author, description, modified);
}

TEST(CgiDataFileTest, LettersRunsGroupsAndOptionalRecords) {
    TempDir dir;
    std::string path = dir.File("s.dat");
    CCgiIndex1DataFile s1;
    ASSERT_TRUE(s1.Create(path));
    // The phrases form three runs: "1st" and "[x" begin with no letter and share entry 0, "apple"
    // and "Apple" share entry 1 whatever their case, and "banana" has entry 2.
    const std::vector<std::string> phrases = {"1st", "[x", "apple", "Apple", "banana"};
    for (const auto& p : phrases) s1.AddPhrase(p);
    s1.EndPhrases();
    CUrlData full = Page("http://h/a", "A page", 1700000000, "Ann", "About a");
    // Related phrases keep the order in which they were added, so number 4 is expected before
    // number 0 further down.
    full.AddRelatedPhrase("banana", 4);
    full.AddRelatedPhrase("1st", 0);
    // Phrase 2 with three pages, then phrase 0 with one: groups follow in any phrase order.
    s1.AddUrlRecord(2, "apple", full, true);
    // The last argument says whether another page of the same phrase follows. True leaves the
    // group open for the next call, and false ends it.
    s1.AddUrlRecord(2, "apple", Page("http://h/b", "B"), true);
    s1.AddUrlRecord(2, "apple", Page("http://h/c", ""), false);
    s1.AddUrlRecord(0, "1st", Page("http://h/d", "D", 5), false);
    ASSERT_TRUE(s1.Close());

    CCgiIndex1Reader reader;
    ASSERT_TRUE(reader.Open(path)) << reader.Error();
    ASSERT_EQ(reader.PhraseCount(), 5u);
    for (uint32_t n = 0; n < 5; ++n) EXPECT_EQ(reader.Phrase(n), phrases[n]);
    const auto& letters = reader.Letters().entries;
    EXPECT_EQ(letters[0].count, 2u);
    // The first run starts where the phrase area starts; the other runs start at the offset of
    // their first phrase, here phrases 2 and 4.
    EXPECT_EQ(letters[0].offset, CCgiIndex1DataFile::kPhraseArea);
    EXPECT_EQ(letters[1].count, 2u);
    EXPECT_EQ(letters[1].offset, reader.PhraseOffset(2));
    EXPECT_EQ(letters[2].count, 1u);
    EXPECT_EQ(letters[2].offset, reader.PhraseOffset(4));
    for (int i = 3; i < 27; ++i) EXPECT_EQ(letters[i].count, 0u) << i;
    // Phrase 1 got no pages, and offset 0 says so.
    EXPECT_EQ(reader.GroupOffset(1), 0u);

    std::vector<CCgiPage> pages;
    ASSERT_TRUE(reader.ReadPages(2, pages)) << reader.Error();
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].url, "http://h/a");
    EXPECT_EQ(pages[0].modified, 1700000000u);
    EXPECT_EQ(pages[0].author, "Ann");
    EXPECT_EQ(pages[0].description, "About a");
    ASSERT_EQ(pages[0].related.size(), 2u);
    EXPECT_EQ(pages[0].related[0].number, 4u);
    EXPECT_EQ(pages[0].related[1].phrase, "1st");
    EXPECT_EQ(pages[2].title, "");
    EXPECT_EQ(pages[2].modified, 0u);

    // The exact tag sequence of the first phrase's groups.
    std::string bytes = test::ReadFile(path);
    std::string tags;
    // Walks the records one by one: a tag byte, three length bytes with the high byte first, then
    // the contents, so each step is 4 plus the length. The '.' record ends the walk.
    for (size_t at = reader.GroupOffset(2);;) {
        char tag = bytes[at];
        // The casts come before the shifts because a char of 0x80 or more could be negative and
        // spread its sign over the higher bits.
        size_t length = (static_cast<uint8_t>(bytes[at + 1]) << 16) | (static_cast<uint8_t>(bytes[at + 2]) << 8) |
                        static_cast<uint8_t>(bytes[at + 3]);
        tags += tag;
        at += 4 + length;
        if (tag == '.') break;
    }
    // After P for the phrase, the first page has all its records, with an R K pair for each of its
    // two related phrases. U and T appear for each page, even for the empty title of the third,
    // whereas M, A and D are left out when the value is zero or empty. A comma parts two pages.
    EXPECT_EQ(tags, "PUTMADRKRK,UT,UT.");
}

TEST(CgiDataFileTest, LetterInTwoRunsKeepsItsLastRun) {
    TempDir dir;
    CCgiIndex1DataFile s1;
    ASSERT_TRUE(s1.Create(dir.File("s.dat")));
    for (const char* p : {"apple", "banana", "avocado", "axe"}) s1.AddPhrase(p);
    s1.EndPhrases();
    ASSERT_TRUE(s1.Close());
    CCgiIndex1Reader reader;
    ASSERT_TRUE(reader.Open(dir.File("s.dat"))) << reader.Error();
    // The letter a has the runs {apple} and {avocado, axe}. An entry has room for one offset and
    // one count, so the later run replaces the earlier: count 2, starting at phrase 2. A caller
    // who wants all phrases covered has to group them by letter first.
    EXPECT_EQ(reader.Letters().entries[1].count, 2u);
    EXPECT_EQ(reader.Letters().entries[1].offset, reader.PhraseOffset(2));
    EXPECT_EQ(reader.Letters().entries[2].count, 1u);
}

TEST(CgiDataFileTest, ReaderRefusesDamagedFiles) {
    TempDir dir;
    CCgiIndex1DataFile s1;
    ASSERT_TRUE(s1.Create(dir.File("s.dat")));
    s1.AddPhrase("alpha");
    s1.EndPhrases();
    s1.AddUrlRecord(0, "alpha", Page("http://h/", "T"), false);
    ASSERT_TRUE(s1.Close());
    std::string good = test::ReadFile(dir.File("s.dat"));
    CCgiIndex1Reader reader;
    ASSERT_TRUE(reader.Load(good));
    // A file that is just one byte short is refused as a whole.
    EXPECT_FALSE(reader.Load(good.substr(0, good.size() - 1)));
    std::string badLength = good;
    badLength[badLength.size() - 8] = '\x7F';  // inside the last record's length
    std::string badOffset = good;
    badOffset[good.size() - 30] = '\x7F';
    for (const std::string& bytes : {badLength, badOffset}) {
        // Being refused at this point is a good outcome as well, so neither result is asserted. A
        // damaged file that loads goes on to ReadPages, whose answer may be either too.
        if (!reader.Load(bytes)) continue;
        std::vector<CCgiPage> pages;
        // Either refused on load or on reading its groups; never read out of bounds.
        reader.ReadPages(0, pages);
    }
    std::string otherType = good;
    // Byte 5 is the second character of the type, so "S1" becomes "S2", which this reader does not
    // accept.
    otherType[5] = '2';
    EXPECT_FALSE(reader.Load(otherType));
}

// Random contents with multi-byte texts round-trip through the writers and the readers.
class RoundTripTest : public testing::Test {
protected:
    // Picks a target length from 0 to maxBytes and adds whole pieces until it is reached.
    // Characters of several bytes are therefore not cut, but the text can be up to three bytes
    // over the limit: 29 bytes plus a four-byte piece make 33 for a target of 30. The pieces hold
    // no control characters, which the I1 writer would turn into blanks and so spoil the
    // comparison.
    std::string RandomText(size_t maxBytes) {
        static const std::vector<std::string> pieces = {"a", "b", "z", "Q", " ", "/", "-", "\xC3\xA9", "\xE2\x82\xAC",
                                                        "\xF0\x9F\x98\x80", "1", "&", "<"};
        std::string out;
        size_t n = m_rng() % (maxBytes + 1);
        while (out.size() < n) out += pieces[m_rng() % pieces.size()];
        return out;
    }
    // The seed is fixed and the fixture is made anew for each test, so each test draws the same
    // sequence in each run, and a failure can be repeated.
    std::mt19937 m_rng{12345};
    TempDir dir;
};

TEST_F(RoundTripTest, Index1) {
    for (int round = 0; round < 20; ++round) {
        std::vector<test::Index1Keyword> keywords(m_rng() % 60);
        // At least one URL is needed, because the keywords draw their numbers modulo this count.
        // The keyword list itself may be empty.
        std::vector<test::Index1Url> urls(1 + m_rng() % 40);
        for (auto& u : urls) u = {"http://host/" + RandomText(80), RandomText(50)};
        for (auto& k : keywords) {
            k.keyword = RandomText(30);
            size_t count = m_rng() % 8;
            // These are positions in the URL list. They may repeat and stand in any order, and the
            // file has to keep them just so.
            for (size_t i = 0; i < count; ++i) k.urls.push_back(static_cast<uint32_t>(m_rng() % urls.size()));
        }
        std::string path = dir.File("i1.dat");
        CAppletIndex1DataFile file;
        ASSERT_TRUE(file.Create(path));
        for (const auto& k : keywords) {
            file.AddKeyword(k.keyword);
            for (uint32_t n : k.urls) file.AddKeywordUrl(n);
            // Called for keywords without URLs too, since these still need their count of zero.
            file.FlushKeywordUrls();
        }
        for (const auto& u : urls) file.AddUrl(u.url, u.title);
        // Taken before Close, yet expected to equal the final file size, so the running total
        // includes the header.
        int32_t total = file.GetTotalBytes();
        ASSERT_TRUE(file.Close());
        std::string bytes = test::ReadFile(path);
        EXPECT_EQ(static_cast<size_t>(total), bytes.size());
        test::Index1File read;
        std::string error;
        ASSERT_TRUE(test::ReadIndex1(bytes, read, error)) << error;
        ASSERT_EQ(read.keywords.size(), keywords.size());
        for (size_t i = 0; i < keywords.size(); ++i) {
            EXPECT_EQ(read.keywords[i].keyword, keywords[i].keyword);
            EXPECT_EQ(read.keywords[i].urls, keywords[i].urls);
        }
        ASSERT_EQ(read.urls.size(), urls.size());
        for (size_t i = 0; i < urls.size(); ++i) {
            EXPECT_EQ(read.urls[i].url, urls[i].url);
            EXPECT_EQ(read.urls[i].title, urls[i].title);
        }
    }
}

TEST_F(RoundTripTest, Tree1) {
    for (int round = 0; round < 20; ++round) {
        std::vector<test::Tree1Node> nodes(m_rng() % 80);
        // Depths run from 0 to 6 with no regard for the node before, so jumps of several levels in
        // both directions have to survive.
        for (auto& n : nodes) n = {static_cast<uint32_t>(m_rng() % 7), "http://host/" + RandomText(60), RandomText(40)};
        std::string path = dir.File("t1.dat");
        CAppletTree1DataFile file;
        ASSERT_TRUE(file.Create(path));
        for (const auto& n : nodes) file.AddNode(n.depth, n.url, n.title);
        int32_t total = file.GetTotalBytes();
        ASSERT_TRUE(file.Close());
        std::string bytes = test::ReadFile(path);
        EXPECT_EQ(static_cast<size_t>(total), bytes.size());
        test::Tree1File read;
        std::string error;
        ASSERT_TRUE(test::ReadTree1(bytes, read, error)) << error;
        ASSERT_EQ(read.nodes.size(), nodes.size());
        for (size_t i = 0; i < nodes.size(); ++i) {
            EXPECT_EQ(read.nodes[i].depth, nodes[i].depth);
            EXPECT_EQ(read.nodes[i].url, nodes[i].url);
            EXPECT_EQ(read.nodes[i].title, nodes[i].title);
        }
    }
}

TEST_F(RoundTripTest, Cgi1) {
    for (int round = 0; round < 20; ++round) {
        std::vector<std::string> phrases(m_rng() % 40);
        for (auto& p : phrases) p = RandomText(20);
        // Grouped by letter entry, as the generator groups them.
        std::sort(phrases.begin(), phrases.end(), [](const std::string& a, const std::string& b) {
            int la = CCgiIndex1DataFile::LetterIndex(a), lb = CCgiIndex1DataFile::LetterIndex(b);
            return la != lb ? la < lb : a < b;
        });
        struct Group {
            uint32_t phrase;
            std::vector<CUrlData> pages;
        };
        std::vector<Group> groups;
        for (uint32_t n = 0; n < phrases.size(); ++n) {
            if (m_rng() % 4 == 0) continue;  // a phrase without pages
            Group g{n, {}};
            size_t count = 1 + m_rng() % 4;
            for (size_t i = 0; i < count; ++i) {
                // Author, description and time are each left empty about half the time, so that
                // pages with and without the optional records are mixed in one group.
                CUrlData page("http://h/" + RandomText(40), RandomText(30), m_rng() % 2 ? RandomText(10) : "",
                              m_rng() % 2 ? RandomText(60) : "", m_rng() % 2 ? static_cast<uint32_t>(m_rng()) : 0);
                size_t related = m_rng() % 4;
                for (size_t r = 0; r < related; ++r) {
                    uint32_t other = static_cast<uint32_t>(m_rng() % phrases.size());
                    page.AddRelatedPhrase(phrases[other], other);
                }
                g.pages.push_back(std::move(page));
            }
            groups.push_back(std::move(g));
        }
        // Groups may be written in any phrase order, but the pages of one group have to follow
        // each other, so whole groups are shuffled and not single pages.
        std::shuffle(groups.begin(), groups.end(), m_rng);
        std::string path = dir.File("s1.dat");
        CCgiIndex1DataFile file;
        ASSERT_TRUE(file.Create(path));
        for (const auto& p : phrases) file.AddPhrase(p);
        file.EndPhrases();
        // The last argument is false just for the final page of a group; three pages pass true,
        // true, false.
        for (const auto& g : groups)
            for (size_t i = 0; i < g.pages.size(); ++i)
                file.AddUrlRecord(g.phrase, phrases[g.phrase], g.pages[i], i + 1 < g.pages.size());
        int32_t total = file.GetTotalBytes();
        ASSERT_TRUE(file.Close());
        EXPECT_EQ(static_cast<size_t>(total), test::ReadFile(path).size());

        CCgiIndex1Reader reader;
        ASSERT_TRUE(reader.Open(path)) << reader.Error();
        ASSERT_EQ(reader.PhraseCount(), phrases.size());
        uint32_t lettered = 0;
        for (uint32_t n = 0; n < phrases.size(); ++n) EXPECT_EQ(reader.Phrase(n), phrases[n]);
        for (const auto& e : reader.Letters().entries) lettered += e.count;
        // One run per letter entry, so the runs cover every phrase.
        EXPECT_EQ(lettered, phrases.size());
        std::vector<bool> hasPages(phrases.size(), false);
        for (const auto& g : groups) {
            hasPages[g.phrase] = true;
            std::vector<CCgiPage> pages;
            ASSERT_TRUE(reader.ReadPages(g.phrase, pages)) << reader.Error();
            ASSERT_EQ(pages.size(), g.pages.size());
            for (size_t i = 0; i < pages.size(); ++i) {
                const CUrlData& want = g.pages[i];
                EXPECT_EQ(pages[i].url, want.Url());
                EXPECT_EQ(pages[i].title, want.Title());
                EXPECT_EQ(pages[i].author, want.Author());
                EXPECT_EQ(pages[i].description, want.Description());
                EXPECT_EQ(pages[i].modified, want.LastModified());
                ASSERT_EQ(pages[i].related.size(), want.RelatedPhrases().size());
                for (size_t r = 0; r < pages[i].related.size(); ++r) {
                    EXPECT_EQ(pages[i].related[r].number, want.RelatedPhrases()[r].Position());
                    EXPECT_EQ(pages[i].related[r].phrase, want.RelatedPhrases()[r].Name());
                }
            }
        }
        // Offset 0 can stand for "no pages" because the header lies at the start of the file, so
        // no group can begin there.
        for (uint32_t n = 0; n < phrases.size(); ++n) {
            if (!hasPages[n]) {
                EXPECT_EQ(reader.GroupOffset(n), 0u);
            }
        }
    }
}

}  // namespace
}  // namespace pernoly
