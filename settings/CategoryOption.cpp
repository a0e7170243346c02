/*
 * Passes the twelve output switches one by one through ExchangeInt under the same section name,
 * handing on the caller's mode, ini name and store unchanged.
 */
#include "settings/CategoryOption.h"

namespace pernoly {

void CCategoryOption::Exchange(int mode, const std::string& ini, IParameterStore* db) {
    // The quoted key is the name a stored value is found by, so renaming one loses the setting of
    // existing sites.
    ExchangeInt(kSection, "Index", m_Index, 1, mode, ini, db);
    ExchangeInt(kSection, "Tree", m_Tree, 1, mode, ini, db);
    ExchangeInt(kSection, "New", m_New, 1, mode, ini, db);
    ExchangeInt(kSection, "DB", m_DB, 1, mode, ini, db);
    ExchangeInt(kSection, "Welcome", m_Welcome, 1, mode, ini, db);
    ExchangeInt(kSection, "Channel", m_Channel, 1, mode, ini, db);
    ExchangeInt(kSection, "IndexHtm", m_IndexHtm, 1, mode, ini, db);
    ExchangeInt(kSection, "IndexJava", m_IndexJava, 1, mode, ini, db);
    // Sites of earlier versions had no CGI index: without the key it stays off.
    ExchangeInt(kSection, "IndexCgi", m_IndexCgi, 0, mode, ini, db);
    ExchangeInt(kSection, "TreeRdf", m_TreeRdf, 1, mode, ini, db);
    ExchangeInt(kSection, "TreeHtm", m_TreeHtm, 1, mode, ini, db);
    ExchangeInt(kSection, "TreeJava", m_TreeJava, 1, mode, ini, db);
}

}  // namespace pernoly
