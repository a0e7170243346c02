// The option records' database store on a site database's option table: the records write and
// read (section, key) values through this, on the caller's connection.
#pragma once

#include "Database/QDB.h"
#include "backend/ParameterStore.h"

namespace pernoly {

class CQDBParameterStore : public IParameterStore {
public:
    explicit CQDBParameterStore(CQDB& db) : m_db(db) {}

    bool SetParameter(const std::string& section, const std::string& key, const char* value) override;
    std::optional<std::string> GetParameter(const std::string& section, const std::string& key,
                                            const char* defaultText) override;
    bool HoldsParameter(const std::string& section, const std::string& key) override;
    // One transaction: a failed write ends the batch's writes, and the batch then rolls back.
    bool BeginParameterBatch() override;
    bool EndParameterBatch(bool commit) override;

private:
    CQDB& m_db;
    bool m_inBatch = false;
    bool m_failed = false;
};

}  // namespace pernoly
