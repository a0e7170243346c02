/*
 * Checks the table that maps link status codes to a string id and a severity, and the functions
 * that turn exceptions and error numbers into one-line texts. The first test walks the rows by
 * index, looks each code up again and then tries codes that have no row. The second compares
 * finished messages, including the cleaning and shortening of long or multi-line ones.
 */
#include "backend/LinkStatus.h"

#include <gtest/gtest.h>

#include <set>

#include "backend/Exception.h"
#include "platform/InternetError.h"
#include "platform/StringTable.h"

using namespace pernoly;

TEST(LinkStatusTest, TableIntegrity) {
    const std::set<uint32_t> severities = {kSeverityNotChecked, kSeverityInProgress, kSeverityGood,
                                           kSeverityWarning,    kSeverityBadSyntax,  kSeverityNotAllowed,
                                           kSeverityError,      kSeverityNotFound};
    // Codes compare as signed numbers. As the first must exceed INT32_MIN, which is 0x80000000,
    // the fallback row cannot be among the indexed rows.
    int32_t previous = INT32_MIN;
    for (int i = 0; i < kLinkStatusRows; ++i) {
        const LinkStatusRow* row = GetLinkStatusRow(i);
        ASSERT_NE(row, nullptr);
        EXPECT_GT(static_cast<int32_t>(row->code), previous) << i;  // sorted and unique
        previous = static_cast<int32_t>(row->code);
        // Compares addresses: the lookup must return the table's own row, not an equal one.
        EXPECT_EQ(&LookupLinkStatus(row->code), row);
        EXPECT_TRUE(LoadStringId(row->stringId).has_value()) << row->stringId;
        EXPECT_EQ(severities.count(row->severity), 1u) << std::hex << row->code;
        const uint32_t area = (row->code >> 24) & 0xFF;
        EXPECT_TRUE(area >= 0x80 && area <= 0x85);
    }
    EXPECT_EQ(GetLinkStatusRow(-1), nullptr);
    EXPECT_EQ(GetLinkStatusRow(101), nullptr);

    // Codes without a row, even ones inside a used area such as 0x84000002, get the general row,
    // so callers need no null check.
    for (uint32_t code : {0u, 0x7FFFFFFFu, 0xFFFFFFFFu, 0x84000002u, 0x8400001Cu, 0x80000000u}) {
        const LinkStatusRow& row = LookupLinkStatus(code);
        EXPECT_EQ(row.code, 0x80000000u);
        EXPECT_EQ(row.stringId, 691u);
        EXPECT_EQ(row.severity, kSeverityError);
    }
    EXPECT_EQ(StringOf(691), "Problem: %1");

    const LinkStatusRow& notFound = LookupLinkStatus(0x84000021);
    EXPECT_EQ(notFound.stringId, 2404u);
    EXPECT_EQ(StringOf(2404), "404: Not Found");
    EXPECT_EQ(notFound.severity, kSeverityNotFound);
    // A revoked certificate counts as an error, as every certificate problem does.
    EXPECT_TRUE(IsErrorSeverity(LookupLinkStatus(0x8000001D).severity));
    EXPECT_EQ(LookupLinkStatus(0x85000005).severity, kSeverityNotAllowed);
    EXPECT_EQ(StringOf(726), "Sec. Cert. authority not trustworty");
}

TEST(LinkStatusTest, ExceptionTexts) {
    EXPECT_EQ(FormatExceptionText(CInternetException(12007)), "Host not found");
    // For this internet error the text belonging to the code wins over the one passed in.
    EXPECT_EQ(FormatExceptionText(CInternetException(12170, "ignored")), "Sec. Cert. has been revoked");
    EXPECT_EQ(FormatExceptionText(CFileException(5, "")), "Windows Error 5");
    // Control characters are replaced one for one, so CR LF leaves two blanks and the tab one.
    EXPECT_EQ(FormatExceptionText(CFileException(7, "line one\r\nline\ttwo")), "line one  line two");
    EXPECT_EQ(FormatExceptionText(CFileException(ENOENT)), "No such file or directory");
    std::string longText(300, 'x');
    // The two-byte character fills bytes 253 and 254. The shortened text ends before it, since 254
    // bytes would leave half a character.
    longText.replace(253, 2, "\xC3\xA9");
    EXPECT_EQ(FormatExceptionText(CFileException(1, longText)), std::string(253, 'x'));
    EXPECT_EQ(FormatErrorText(5, ""), "Windows Error 5");
    EXPECT_EQ(InternetErrorStringId(12002), 235u);
    // Zero means that the code has no string of its own.
    EXPECT_EQ(InternetErrorStringId(12003), 0u);

    // The literal is split because \x takes all hex digits that follow: \x01b would be one
    // character. 7F stays, as the last check shows.
    std::string s = "a\x01" "b\x20" "c\x7F";
    BlankControlChars(s);
    EXPECT_EQ(s, "a b c\x7F");
    EXPECT_EQ(GetBackendVersion(), "X532 (Oct 13 1999 15:19:33)");
}
