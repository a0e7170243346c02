// The site's channel settings: title, day limit, the logos and the update schedule. Stored in
// the site database under "ChannelOptions". Only the title, the day limit and the interval hours
// reach the channel file; the rest is kept for the channel sheet.
#pragma once

#include <cstdint>
#include <string>

#include "settings/Options.h"

namespace pernoly {

class CChannelOption : public CSaveOptions {
    PERNOLY_OPTION_RECORD(CChannelOption)

public:
    static constexpr const char* kSection = "ChannelOptions";

    CChannelOption() = default;
    CChannelOption(const CChannelOption&) = default;
    CChannelOption& operator=(const CChannelOption&) = default;

    void Exchange(int mode, const std::string& iniFile, IParameterStore* database) override;

    const char* GetTitle() const { return TextOf(m_title); }
    void SetTitle(const char* text) { AssignString(text, m_title); }
    int32_t GetDays() const { return m_days; }
    void SetDays(int32_t days) { m_days = days; }
    const char* GetBaseUrl() const { return TextOf(m_baseUrl); }
    void SetBaseUrl(const char* text) { AssignString(text, m_baseUrl); }
    const char* GetIconImage() const { return TextOf(m_iconImage); }
    void SetIconImage(const char* text) { AssignString(text, m_iconImage); }
    const char* GetUrlImage() const { return TextOf(m_urlImage); }
    void SetUrlImage(const char* text) { AssignString(text, m_urlImage); }
    const char* GetWideImage() const { return TextOf(m_wideImage); }
    void SetWideImage(const char* text) { AssignString(text, m_wideImage); }

    int32_t GetStartDay() const { return m_startDay; }
    void SetStartDay(int32_t v) { m_startDay = v; }
    int32_t GetStartHour() const { return m_startHour; }
    void SetStartHour(int32_t v) { m_startHour = v; }
    int32_t GetStartMin() const { return m_startMin; }
    void SetStartMin(int32_t v) { m_startMin = v; }
    int32_t GetIntervalDay() const { return m_intervalDay; }
    void SetIntervalDay(int32_t v) { m_intervalDay = v; }
    int32_t GetIntervalHour() const { return m_intervalHour; }
    void SetIntervalHour(int32_t v) { m_intervalHour = v; }
    int32_t GetIntervalMin() const { return m_intervalMin; }
    void SetIntervalMin(int32_t v) { m_intervalMin = v; }
    int32_t GetEndDay() const { return m_endDay; }
    void SetEndDay(int32_t v) { m_endDay = v; }
    int32_t GetEndHour() const { return m_endHour; }
    void SetEndHour(int32_t v) { m_endHour = v; }
    int32_t GetEndMin() const { return m_endMin; }
    void SetEndMin(int32_t v) { m_endMin = v; }

private:
    // Numbers start at their stored defaults, so a record used before its first load is sound.
    OptionText m_title;
    int32_t m_days = 30;
    OptionText m_baseUrl;
    OptionText m_iconImage;
    OptionText m_urlImage;
    OptionText m_wideImage;
    int32_t m_startDay = 0;
    int32_t m_startHour = 0;
    int32_t m_startMin = 0;
    int32_t m_intervalDay = 0;
    int32_t m_intervalHour = 0;
    int32_t m_intervalMin = 0;
    int32_t m_endDay = 0;
    int32_t m_endHour = 0;
    int32_t m_endMin = 0;
};

}  // namespace pernoly
