#include "Database/QDBInfoUpdater.h"

namespace pernoly {

CQDBInfoUpdater::CQDBInfoUpdater(CQDBBaseServices* services)
    : m_connection(std::make_unique<CQDBConnectoid>(services)) {}

CQDBInfoUpdater::~CQDBInfoUpdater() {
    Stop(true);
}

bool CQDBInfoUpdater::DoInit() {
    m_connection->Init();
    return m_connection->Attach();
}

void CQDBInfoUpdater::DoExit() {
    m_connection->Detach();
}

}  // namespace pernoly
