// The one thread of a site database that gives out URL and key-phrase ids: a text not yet
// stored gets the table's high-water mark plus one and its row, one request after the other,
// so two workers never give one URL two ids. The directory server, used only on this thread,
// finds or inserts the folder rows of a new URL.
// Lock order: the info updater's thread takes this server's request lock; nothing this server
// does calls into the info updater.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "Database/QDBConnectoid.h"
#include "Database/SingleServer.h"

namespace pernoly {

class CQDBDirectoryServer {
public:
    explicit CQDBDirectoryServer(CQDBConnectoid* connection);
    // 0 for a folder longer than the database's text length.
    int32_t GetDirectoryId(const std::string& folder, const std::string& host);
    int32_t FindOrAddDirectory(int32_t domainId, const std::string& name, int depth, int32_t parentId);

private:
    CQDBConnectoid* m_connection;
    std::unique_ptr<CSqlStatement> m_selectDirectory;
    std::unique_ptr<CSqlStatement> m_insertDirectory;
};

// Scheme, host and path of a URL text, as the directory rows need them.
struct UrlParts {
    std::string scheme, host, path;
};
UrlParts SplitUrl(const std::string& url);

class CQDBIdServer : public CSingleServer {
public:
    enum RequestKind : uint32_t { kGetUrlId = 0, kGetCanonical = 1, kGetKeyId = 2, kGetPhrase = 3 };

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
};

}  // namespace pernoly
