// The crawl's scan settings: directory depth, script parsing, the key-phrase setting, which page
// details are recorded, and the include and exclude patterns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "backend/SaveOptions.h"

namespace pernoly {

// Plain storage with getters and setters: setters store what they are given without range checks,
// and Exchange persists part of the fields. Copying is memberwise, so a copy owns its own texts
// and pattern lists.
class CScanOptions : public CSaveOptions {
public:
    // Puts the two default include patterns in place; the other fields take the initial values
    // given below.
    CScanOptions();
    CScanOptions(const CScanOptions&) = default;
    CScanOptions& operator=(const CScanOptions&) = default;

    // The depth that sets no limit, the default.
    static constexpr int kNoDepthLimit = 2147483647;
    int GetMaxSubDirDepth() const { return static_cast<int>(m_maxSubDirDepth); }
    // A negative depth is kept as a large unsigned value and comes back unchanged: -1 is held as
    // 4294967295 and read as -1.
    void SetMaxSubDirDepth(int depth) { m_maxSubDirDepth = static_cast<uint32_t>(depth); }
    // Goes through int32_t so that a negative setting keeps its sign; 1500 reads as 1.5.
    double GetExtractorBeta() const { return static_cast<int32_t>(m_extractorBeta1000) / 1000.0; }
    // Stored in thousandths, cut toward zero.
    void SetExtractorBeta(double beta) { m_extractorBeta1000 = static_cast<uint32_t>(static_cast<int32_t>(beta * 1000)); }

    bool GetUsingFrontPage() const { return m_usingFrontPage; }
    void SetUsingFrontPage(bool on) { m_usingFrontPage = on; }
    bool GetAutoInclude() const { return m_autoInclude; }
    void SetAutoInclude(bool on) { m_autoInclude = on; }
    bool GetAutoLowercase() const { return m_autoLowercase; }
    void SetAutoLowercase(bool on) { m_autoLowercase = on; }
    // Null when there is no text; otherwise a pointer into this record, good until the text is
    // changed or the record is gone.
    const char* GetAutoStrip() const { return TextOf(m_autoStrip); }
    void SetAutoStrip(const char* text) { AssignString(text, m_autoStrip); }
    bool GetDisabledAccessibility() const { return m_disabledAccessibility; }
    void SetDisabledAccessibility(bool on) { m_disabledAccessibility = on; }
    bool GetJavaScript() const { return m_javaScript; }
    void SetJavaScript(bool on) { m_javaScript = on; }
    bool GetVBScript() const { return m_vbScript; }
    void SetVBScript(bool on) { m_vbScript = on; }

    // Each server's robots.txt is read and the URLs it excludes are left out. The site's search
    // record stores the switch; the crawl's stored settings do not.
    bool GetObeyRobots() const { return m_obeyRobots; }
    void SetObeyRobots(bool on) { m_obeyRobots = on; }

    // These five switches have no setter and no Exchange step, so the initial values below are
    // what they give.
    bool GetStoreAnchors() const { return m_storeAnchors; }
    bool GetStoreKeyPhrases() const { return m_storeKeyPhrases; }
    bool GetStoreMetaTags() const { return m_storeMetaTags; }
    bool GetStoreDescription() const { return m_storeDescription; }
    bool GetTreatFilesAsHtml() const { return m_treatFilesAsHtml; }
    // Refers to the record's own list, so a later set or a copy assignment changes what the caller
    // sees.
    const std::vector<std::string>& GetIncludePatterns() const { return m_includePatterns; }
    const std::vector<std::string>& GetExcludePatterns() const { return m_excludePatterns; }
    void SetIncludePatterns(const std::vector<std::string>& list) { CopyStringList(m_includePatterns, list); }
    void SetExcludePatterns(const std::vector<std::string>& list) { CopyStringList(m_excludePatterns, list); }

    void Exchange(int mode, const std::string& iniFile, IParameterStore* database) override;

private:
    // Repeats the default Exchange loads for a missing key, so a fresh record and one loaded from
    // an empty store agree.
    uint32_t m_maxSubDirDepth = kNoDepthLimit;
    bool m_usingFrontPage = false;
    // In thousandths: 1000 stands for 1.0.
    uint32_t m_extractorBeta1000 = 1000;
    bool m_autoInclude = true;
    bool m_autoLowercase = true;
    OptionText m_autoStrip;
    bool m_disabledAccessibility = true;
    bool m_javaScript = false;
    bool m_vbScript = false;
    bool m_obeyRobots = false;

    bool m_storeAnchors = false;
    bool m_storeKeyPhrases = true;
    bool m_storeMetaTags = false;
    bool m_storeDescription = true;
    bool m_treatFilesAsHtml = false;
    std::vector<std::string> m_includePatterns;
    std::vector<std::string> m_excludePatterns;
};

}  // namespace pernoly
