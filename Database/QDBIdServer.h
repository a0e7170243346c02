// The one thread of a site database that gives out URL and key-phrase ids: a text not yet
// stored gets the table's high-water mark plus one and its row, one request after the other,
// so two workers never give one URL two ids. The directory server finds or inserts the folder
// rows of a new URL.
// During a scan the ids come from a map of every URL and phrase of the document instead, on the
// asking thread: a new text takes the next id at once, and its row waits in a list that the
// info updater writes inside its next group, so a committed page never refers to an id without
// its row.
// Lock order: the info updater's thread takes this server's request lock; nothing this server
// does calls into the info updater.
#pragma once

#include <atomic>
#include <climits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Database/QDBConnectoid.h"
#include "Database/QDBIdMap.h"
#include "Database/QDBSpellings.h"
#include "Database/SingleServer.h"

namespace pernoly {

// Scheme, host and path of a URL text, as the directory rows need them.
struct UrlParts {
    std::string scheme, host, path;
};
UrlParts SplitUrl(const std::string& url);

class CQDBDirectoryServer {
public:
    explicit CQDBDirectoryServer(CQDBConnectoid* connection);
    // 0 for a folder longer than the database's text length.
    int32_t GetDirectoryId(const std::string& folder, const std::string& host);
    int32_t FindOrAddDirectory(int32_t domainId, const std::string& name, int depth, int32_t parentId);
    // The folder row of a URL's path (its last segment dropped); 0 without a host or a path.
    int32_t GetUrlDirectoryId(const UrlParts& parts);

private:
    CQDBConnectoid* m_connection;
    std::unique_ptr<CSqlStatement> m_selectDirectory;
    std::unique_ptr<CSqlStatement> m_insertDirectory;
};

class CQDBIdServer : public CSingleServer {
public:
    enum RequestKind : uint32_t {
        kGetUrlId = 0,
        kGetCanonical = 1,
        kGetKeyId = 2,
        kGetPhrase = 3,
        kLoadMaps = 4
    };
    // A row of a new id, not yet written.
    struct NewRow {
        int32_t id;
        std::string text;
    };

    explicit CQDBIdServer(CQDBBaseServices* services);
    ~CQDBIdServer() override;

    // 0 when the lookup failed or no server thread runs.
    int32_t GetUrlId(const std::string& url);
    std::string GetCanonical(int32_t id);
    int32_t GetKeyId(const std::string& phrase);
    std::string GetPhrase(int32_t id);
    // Held around every write of this server and around the info updater's page transaction:
    // SQLite lets one connection write at a time and answers the other only after a 10 ms
    // sleep, so the two wait for each other here instead. Never held while asking this server.
    std::mutex& WriteMutex() { return m_writeMutex; }

    // Loads every URL and phrase of the document into the maps and answers from them until the
    // server stops; new rows then wait for the info updater. False (the server answering as
    // before) when the tables could not be read.
    bool UseMaps();
    bool UsesMaps() const { return m_mapsInUse.load(); }
    // The highest URL id of the document when the maps were loaded: a larger one is new.
    int32_t MapBaseUrlId() const { return m_mapBaseUrlId.load(); }
    // The info updater takes the waiting rows into its group (false: none). Once it closes the
    // list (its thread ends), new texts get their rows here again, one request each.
    bool TakeNewRows(std::vector<NewRow>& urls, std::vector<NewRow>& phrases);
    // Called after the last take: a row asked for later is written by this server.
    void CloseNewRows();
    // After the scan: the phrases whose row is to show another spelling, the one most of the
    // scan's occurrences have, each once; the counts are emptied.
    std::vector<std::pair<int32_t, std::string>> TakeMajoritySpellings();

protected:
    void DoWork(uint32_t request) override;
    bool DoInit() override;
    void DoExit() override;

private:
    enum Statement {
        kInsertUrl,
        kSelectUrlId,
        kSelectCanonical,
        kInsertKey,
        kSelectKeyId,
        kSelectPhrase,
        kCount
    };
    int32_t AskId(uint32_t request, const std::string& text);
    // From the map, under key (the text itself, or a phrase's case folding); a new text gets
    // its id and a waiting row of the text. With spellings, the text is counted as one
    // occurrence of its id.
    int32_t MapId(CQDBIdMap& map, HighWaterMark mark, std::vector<NewRow>& pending, uint32_t request,
                  const std::string& key, const std::string& text, CQDBSpellings* spellings);
    void DoLoadMaps();
    bool LoadMap(const char* sql, CQDBIdMap& map, int32_t& maxId, bool fold);
    bool TooLong(const std::string& text) const;
    std::string AskText(uint32_t request, int32_t id);
    void DoGetUrlId();
    void DoGetKeyId();
    // Runs a prepared select of one text; true with the id (0: no row) unless it failed.
    bool SelectId(SQLHSTMT hstmt, const std::string& text, int32_t& id, bool report);

    std::unique_ptr<CQDBConnectoid> m_connection;
    std::unique_ptr<CQDBDirectoryServer> m_directoryServer;
    SQLHSTMT m_statements[kCount] = {};
    const std::string* m_requestText = nullptr;
    std::string m_resultText;
    int32_t m_requestId = 0;
    int32_t m_resultId = 0;
    std::mutex m_writeMutex;

    CQDBIdMap m_urlMap, m_phraseMap;
    std::atomic<bool> m_mapsInUse{false};
    std::atomic<int32_t> m_mapBaseUrlId{INT32_MAX};
    std::atomic<int32_t> m_mapBasePhraseId{INT32_MAX};
    CQDBSpellings m_spellings;
    std::mutex m_mapLoadLock;
    // Rows of new ids, in the order of their ids, until the info updater takes them.
    std::mutex m_newRowsLock;
    std::vector<NewRow> m_newUrls, m_newPhrases;
    bool m_newRowsOpen = false;
};

}  // namespace pernoly
