/*
 * Passes option values to and from one CQDB connection and can group writes into a transaction.
 * BeginParameterBatch clears the failure mark, SetParameter raises it when a write fails, and
 * EndParameterBatch commits only if it is still clear. Outside a batch, writes go straight
 * through.
 */
#include "Database/QDBParameterStore.h"

namespace pernoly {

bool CQDBParameterStore::SetParameter(const std::string& section, const std::string& key, const char* value) {
    // After a failure the engine may have abandoned the transaction; nothing more is written.
    if (m_inBatch && m_failed) return false;
    // The copy only provides an address; a null value is still passed on as null.
    std::string text = value ? value : "";
    bool ok = m_db.SetParameter(section, key, value ? &text : nullptr);
    if (!ok) m_failed = true;
    return ok;
}

std::optional<std::string> CQDBParameterStore::GetParameter(const std::string& section,
                                                            const std::string& key, const char* defaultText) {
    auto set = m_db.Select(
        "SELECT ZOL_KeyValue FROM ZOL_OPT_PARAMETER_203 WHERE ZOL_Section = ? AND ZOL_Keyname = ?", "ss",
        section.c_str(), key.c_str());
    std::string value;
    if (!set->IsEOF() && set->GetString(1, value)) return value;
    if (!defaultText) return std::nullopt;
    return std::string(defaultText);
}

// Selects the key name, so a row counts as held even when its value cannot be read and
// GetParameter would give the default.
bool CQDBParameterStore::HoldsParameter(const std::string& section, const std::string& key) {
    auto set = m_db.Select(
        "SELECT ZOL_Keyname FROM ZOL_OPT_PARAMETER_203 WHERE ZOL_Section = ? AND ZOL_Keyname = ?", "ss",
        section.c_str(), key.c_str());
    return !set->IsEOF();
}

bool CQDBParameterStore::BeginParameterBatch() {
    m_failed = false;
    // If no transaction starts, EndParameterBatch returns false without touching the connection.
    m_inBatch = m_db.BeginTrans();
    return m_inBatch;
}

bool CQDBParameterStore::EndParameterBatch(bool commit) {
    if (!m_inBatch) return false;
    m_inBatch = false;
    if (commit && !m_failed) return m_db.CommitTrans();
    // Reached for a requested rollback as well as a forced one, and both answer false.
    m_db.Rollback();
    return false;
}

}  // namespace pernoly
