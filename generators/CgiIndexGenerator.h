// The data file of the CGI keyword index (type "S1", <site>_cgi.dat): every key phrase with
// its pages, and for each page its URL, title, date, author, description and all its phrases.
// The search page "cgi_index.htm" beside it is a fixed support file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "generators/AppletFiles.h"
#include "generators/CgiIndex1DataFile.h"
#include "generators/KeyPhraseInfo.h"
#include "generators/UrlData.h"

namespace pernoly {

class CCgiIndexGenerator : public CAppletFiles {
public:
    explicit CCgiIndexGenerator(CQDB* db);
    ~CCgiIndexGenerator() override;

    // Writes the data file; answers its path, or an empty text when it cannot be created.
    void Generate(std::string& result, const std::string& outputPath, bool interactive) override;
    // The search page; the data file is written first when it does not exist.
    void GetOutputPath(std::string& path) override;
    void GetDefaultFileName(std::string& path) override;
    void GetDataFileName(std::string& path);
    // Maps the data file alone, under its own name in the remote folder.
    bool BuildUploadMap(std::string& tempFile, const std::string& remotePath, UploadMap& map,
                        bool includeSupportFiles, bool regenerate) override;

    bool LoadKeyPhrases();
    bool LoadUrls();
    std::string BuildSql(int mask, int query, bool count) const;
    void FreeMaps();

    const std::unordered_map<int32_t, std::unique_ptr<CKeyPhraseInfo>>& PhraseMap() const { return m_phrases; }
    const std::unordered_map<int32_t, std::unique_ptr<CUrlData>>& UrlMap() const { return m_urls; }

private:
    std::unordered_map<int32_t, std::unique_ptr<CKeyPhraseInfo>> m_phrases;
    std::unordered_map<int32_t, std::unique_ptr<CUrlData>> m_urls;
    int32_t m_urlRowCount = 0;
    int32_t m_phraseRowCount = 0;
    int32_t m_phraseCount = 0;
    CCgiIndex1DataFile m_dataFile;
    // The phrase ids in phrase-number order, so the groups are written deterministically.
    std::vector<int32_t> m_phraseOrder;
    // The ids of rows merged into another phrase (same case folding), with that phrase's id.
    std::unordered_map<int32_t, int32_t> m_aliases;
    // By phrase number: the phrase's place in alphabetical order.
    std::vector<uint32_t> m_rankOfNumber;
    const CKeyPhraseInfo* FindPhrase(int32_t id) const;
};

}  // namespace pernoly
