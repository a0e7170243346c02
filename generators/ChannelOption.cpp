/*
 * Ties each settings field to its stored key and default in one list, and hands the mode, the ini
 * name and the database on unchanged to the exchange helpers. Whatever the mode, a field keeps the
 * same key.
 */
#include "generators/ChannelOption.h"

namespace pernoly {

void CChannelOption::Exchange(int mode, const std::string& ini, IParameterStore* db) {
    const std::string s = kSection;
    ExchangeString(s, "Title", m_title, "", mode, ini, db);
    // The default has to match the member's initial value of 30 in the class, so that a record
    // never loaded and one without this key agree.
    ExchangeInt(s, "Days", m_days, 30, mode, ini, db);
    ExchangeString(s, "BaseUrl", m_baseUrl, "", mode, ini, db);
    ExchangeString(s, "IconImage", m_iconImage, "", mode, ini, db);
    // The misspelt key is what existing site databases hold.
    ExchangeString(s, "UrlIamge", m_urlImage, "", mode, ini, db);
    ExchangeString(s, "WideImage", m_wideImage, "", mode, ini, db);
    ExchangeInt(s, "StartDay", m_startDay, 0, mode, ini, db);
    ExchangeInt(s, "StartHour", m_startHour, 0, mode, ini, db);
    ExchangeInt(s, "StartMin", m_startMin, 0, mode, ini, db);
    ExchangeInt(s, "IntervalDay", m_intervalDay, 0, mode, ini, db);
    ExchangeInt(s, "IntervalHour", m_intervalHour, 0, mode, ini, db);
    ExchangeInt(s, "IntervalMin", m_intervalMin, 0, mode, ini, db);
    ExchangeInt(s, "EndDay", m_endDay, 0, mode, ini, db);
    ExchangeInt(s, "EndHour", m_endHour, 0, mode, ini, db);
    ExchangeInt(s, "EndMin", m_endMin, 0, mode, ini, db);
}

}  // namespace pernoly
