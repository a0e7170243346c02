/*
 * Fills a new record's include patterns with the two defaults and lists the settings that persist,
 * one Exchange step per key in the section "ScanOptions". The pattern lists, the robots switch and
 * the m_store flags have no step here, so saving skips them and loading leaves them as they are.
 */
#include "backend/ScanOptions.h"

#include <algorithm>

namespace pernoly {

namespace {
const char* const kDefaultIncludes[] = {
    ".*\\.(html?|gif|jpe?g|png|bmp|zip|exe|asp|pl|pdf)(\\?.*)?",
    ".*\\.dll\\?.*",
};
}  // namespace

CScanOptions::CScanOptions() {
    // The second pattern goes in first, so the first ends up at the head.
    for (int i = 1; i >= 0; --i) {
        const std::string pattern = kDefaultIncludes[i];
        // The search keeps a pattern already in the list from going in twice.
        if (std::find(m_includePatterns.begin(), m_includePatterns.end(), pattern) == m_includePatterns.end())
            m_includePatterns.insert(m_includePatterns.begin(), pattern);
    }
}

void CScanOptions::Exchange(int mode, const std::string& ini, IParameterStore* db) {
    const std::string s = "ScanOptions";
    // The default must equal kNoDepthLimit, so that a missing key loads as no limit.
    ExchangeDword(s, "MaxSubDirDepth", m_maxSubDirDepth, 2147483647u, mode, ini, db);
    ExchangeBool(s, "UsingFrontPage", m_usingFrontPage, false, mode, ini, db);
    ExchangeDword(s, "ExtractorBeta1000", m_extractorBeta1000, 1000, mode, ini, db);
    ExchangeBool(s, "AutoInclude", m_autoInclude, true, mode, ini, db);
    ExchangeBool(s, "AutoLowercase", m_autoLowercase, true, mode, ini, db);
    ExchangeString(s, "AutoStrip", m_autoStrip, nullptr, mode, ini, db);
    ExchangeBool(s, "DisabledAccessibility", m_disabledAccessibility, true, mode, ini, db);
    ExchangeBool(s, "JavaScript", m_javaScript, false, mode, ini, db);
    ExchangeBool(s, "VBScript", m_vbScript, false, mode, ini, db);
}

}  // namespace pernoly
