// The thread of a site database that writes checked pages: the page's row, its links, key
// phrases, anchors and meta data, one synchronous request at a time on its own connection.
// Lock order: while serving a request this thread takes the id server's request lock; the id
// server never calls into this one.
#pragma once

#include <memory>

#include "Database/QDBConnectoid.h"
#include "Database/SingleServer.h"

namespace pernoly {

class CQDBInfoUpdater : public CSingleServer {
public:
    explicit CQDBInfoUpdater(CQDBBaseServices* services);
    ~CQDBInfoUpdater() override;

protected:
    bool DoInit() override;
    void DoExit() override;

private:
    std::unique_ptr<CQDBConnectoid> m_connection;
};

}  // namespace pernoly
