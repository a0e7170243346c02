#include "backend/LinkStatus.h"

#include "backend/CharSet.h"
#include "backend/Exception.h"
#include "platform/InternetError.h"
#include "platform/StringTable.h"
#include "platform/Text.h"

namespace pernoly {

namespace {

// Sorted by code as signed 32-bit numbers (every code has its top bit set).
constexpr LinkStatusRow kRows[kLinkStatusRows] = {
    {0x80000001u, 700, 0x1000000},
    {0x80000002u, 701, 1},
    {0x80000003u, 702, 2},
    {0x80000004u, 703, 0x10000},
    {0x80000005u, 704, 0x10000},
    {0x80000006u, 705, 0x3000000},
    {0x80000007u, 706, 0x10000},
    {0x80000008u, 707, 1},
    {0x80000009u, 708, 0x3000000},
    {0x8000000Au, 709, 0x3000000},
    {0x8000000Bu, 710, 0x3000000},
    {0x8000000Cu, 711, 0x3000000},
    {0x8000000Du, 712, 0x3000000},
    {0x8000000Eu, 713, 0x3000000},
    {0x8000000Fu, 714, 0x3000000},
    {0x80000010u, 715, 0x10000},
    {0x80000011u, 716, 0x3000000},
    {0x80000012u, 717, 0x3000000},
    {0x80000013u, 718, 0x3000000},
    {0x80000014u, 719, 0x3000000},
    {0x80000015u, 720, 0x3000000},
    {0x80000016u, 721, 0x3000000},
    {0x80000017u, 722, 0x3000000},
    {0x80000018u, 723, 0x3000000},
    {0x80000019u, 724, 0x3000000},
    {0x8000001Au, 725, 0x3000000},
    {0x8000001Bu, 726, 0x3000000},
    {0x8000001Cu, 727, 0x3000000},
    {0x8000001Du, 728, 0x3000000},  // a revoked certificate is as bad as any other certificate error
    {0x8000001Eu, 692, 0x10000},
    {0x8000001Fu, 203, 0x3000000},
    {0x81000001u, 750, 3},
    {0x81000002u, 751, 0x10000},
    {0x81000003u, 752, 0x10000},
    {0x81000004u, 753, 0x10000},
    {0x81000005u, 754, 0x10000},
    {0x81000006u, 755, 0x3000000},
    {0x81000007u, 756, 0x3000000},
    {0x81000008u, 757, 0x10000},
    {0x82000001u, 800, 3},
    {0x82000002u, 801, 0x10000},
    {0x82000003u, 802, 0x3000000},
    {0x82000004u, 803, 0x3000000},
    {0x82000005u, 804, 0x3000000},
    {0x82000006u, 805, 0x3000000},
    {0x83000001u, 850, 3},
    {0x83000002u, 851, 0x3000000},
    {0x83000003u, 852, 0x3000000},
    {0x84000001u, 901, 3},
    {0x84000003u, 903, 0x3000000},
    {0x84000004u, 904, 0x3000000},
    {0x84000005u, 905, 0x10000},
    {0x84000006u, 906, 0x10000},
    {0x84000007u, 907, 0x3000000},
    {0x84000008u, 908, 2},
    {0x84000009u, 909, 0x10000},
    {0x8400000Au, 910, 2},
    {0x8400000Bu, 911, 0x3000000},
    {0x8400000Cu, 912, 0x3000000},
    {0x8400000Du, 913, 0x10000},
    {0x8400000Eu, 914, 0x10000},
    {0x8400000Fu, 915, 0x10000},
    {0x84000010u, 916, 2},
    {0x84000011u, 917, 0x3000000},
    {0x84000012u, 918, 0x10000},
    {0x84000013u, 919, 0x3000000},
    {0x84000014u, 920, 2},
    {0x84000015u, 921, 2},
    {0x84000016u, 922, 2},
    {0x84000017u, 923, 2},
    {0x84000018u, 924, 2},
    {0x84000019u, 925, 0x3000000},
    {0x8400001Au, 926, 0x3000000},
    {0x8400001Bu, 927, 2},
    {0x8400001Du, 2400, 0x3000000},
    {0x8400001Eu, 2401, 0x3000000},
    {0x8400001Fu, 2402, 0x3000000},
    {0x84000020u, 2403, 0x3000000},
    {0x84000021u, 2404, 0x4000000},
    {0x84000022u, 2405, 0x3000000},
    {0x84000023u, 2406, 0x3000000},
    {0x84000024u, 2407, 0x3000000},
    {0x84000025u, 2408, 0x3000000},
    {0x84000026u, 2409, 0x3000000},
    {0x84000027u, 2410, 0x3000000},
    {0x84000028u, 2411, 0x3000000},
    {0x84000029u, 2412, 0x3000000},
    {0x8400002Au, 2413, 0x3000000},
    {0x8400002Bu, 2414, 0x3000000},
    {0x8400002Cu, 2415, 0x3000000},
    {0x8400002Du, 2500, 0x3000000},
    {0x8400002Eu, 2501, 0x3000000},
    {0x8400002Fu, 2502, 0x3000000},
    {0x84000030u, 2503, 0x3000000},
    {0x84000031u, 2504, 0x3000000},
    {0x84000032u, 2505, 0x3000000},
    {0x85000001u, 990, 3},
    {0x85000002u, 991, 3},
    {0x85000003u, 992, 0x3000000},
    {0x85000004u, 993, 0x10000},
    {0x85000005u, 994, 0x2000000},
};

constexpr LinkStatusRow kDefaultRow = {0x80000000u, 691, kSeverityError};

struct InternetErrorText {
    uint32_t error;
    uint32_t stringId;
};

constexpr InternetErrorText kInternetErrors[] = {
    {12002, 235},
    {12005, 236},
    {12006, 237},
    {12007, 238},
    {12008, 239},
    {12013, 240},
    {12014, 241},
    {12015, 242},
    {12029, 243},
    {12030, 244},
    {12031, 245},
    {12037, 246},
    {12038, 247},
    {12045, 248},
    {12169, 249},
    {12170, 250},
};

constexpr uint32_t kIdsWindowsError = 234;

}  // namespace

const LinkStatusRow& LookupLinkStatus(uint32_t code) {
    // Codes compare as signed values, never by their difference, which can overflow.
    const int32_t key = static_cast<int32_t>(code);
    int lo = 0, hi = kLinkStatusRows - 1;
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        int32_t probe = static_cast<int32_t>(kRows[mid].code);
        if (probe == key) return kRows[mid];
        if (probe < key)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return kDefaultRow;
}

const LinkStatusRow* GetLinkStatusRow(int index) {
    return (index >= 0 && index < kLinkStatusRows) ? &kRows[index] : nullptr;
}

uint32_t InternetErrorStringId(uint32_t error) {
    for (const auto& e : kInternetErrors)
        if (e.error == error) return e.stringId;
    return 0;
}

void BlankControlChars(std::string& text) {
    for (char& c : text)
        if (ControlCharSet.Contains(static_cast<unsigned char>(c))) c = ' ';
}

std::string FormatErrorText(uint32_t code, const std::string& message) {
    if (uint32_t id = InternetErrorStringId(code)) return StringOf(id);
    std::string text = Utf8Cut(message, 254);
    if (text.empty()) return FormatMessageId(kIdsWindowsError, {MsgArg(code)});
    BlankControlChars(text);
    return text;
}

std::string FormatExceptionText(const CInternetException& exception) {
    return FormatErrorText(exception.GetErrorCode(), exception.GetErrorMessage(1023));
}

std::string FormatExceptionText(const CFileException& exception) {
    return FormatErrorText(static_cast<uint32_t>(exception.GetOsError()), exception.GetErrorMessage());
}

std::string GetBackendVersion() { return "X532 (Oct 13 1999 15:19:33)"; }

}  // namespace pernoly
