/*
 * Moves channel settings between a CChannelOption and the groups of values that are edited
 * together: general, logos and schedule. The ValuesOf functions copy a group out, the Apply
 * functions write one back into an option in memory, and StoreChannelEdits runs the Apply
 * functions on options loaded from the database and saves them.
 */
#include "generators/ChannelEdit.h"

#include "Database/QDB.h"
#include "Database/QDBParameterStore.h"
#include "generators/NewPages.h"

namespace pernoly {

namespace {

// Constructing a std::string from a null pointer is undefined, so null becomes an empty text.
std::string Text(const char* text) { return text ? text : ""; }

using IntGetter = int32_t (CChannelOption::*)() const;
using IntSetter = void (CChannelOption::*)(int32_t);
// One table serves both directions, so reading and applying cannot disagree on the order. An index
// into numbers is a row here: 0 to 2 interval, 3 to 5 start, 6 to 8 end, each as day, hour,
// minute; index 4 is the start hour. numbers must not have more entries than this table.
const std::array<std::pair<IntGetter, IntSetter>, 9>& ScheduleFields() {
    static const std::array<std::pair<IntGetter, IntSetter>, 9> fields{{
        {&CChannelOption::GetIntervalDay, &CChannelOption::SetIntervalDay},
        {&CChannelOption::GetIntervalHour, &CChannelOption::SetIntervalHour},
        {&CChannelOption::GetIntervalMin, &CChannelOption::SetIntervalMin},
        {&CChannelOption::GetStartDay, &CChannelOption::SetStartDay},
        {&CChannelOption::GetStartHour, &CChannelOption::SetStartHour},
        {&CChannelOption::GetStartMin, &CChannelOption::SetStartMin},
        {&CChannelOption::GetEndDay, &CChannelOption::SetEndDay},
        {&CChannelOption::GetEndHour, &CChannelOption::SetEndHour},
        {&CChannelOption::GetEndMin, &CChannelOption::SetEndMin},
    }};
    return fields;
}

// Applies the change to a freshly loaded option and saves that, so settings outside the edited
// group are written back as loaded.
template <class Apply>
bool StoreOver(CQDB& db, Apply apply) {
    CQDBParameterStore store(db);
    CChannelOption option;
    option.LoadFromDatabase(store);
    apply(option);
    return option.SaveToDatabase(store);
}

}  // namespace

std::string ChannelEditTitle(CQDB& db, const CChannelOption& option) {
    std::string title = Text(option.GetTitle());
    if (title.empty()) GetStartPageUrl(db, title);
    return title;
}

std::vector<std::string> ChannelPreviewItems(CQDB& db, int32_t dayLimit, PlatformTime openedAt) {
    std::vector<std::string> items;
    for (const CNewPage& page : SelectNewPages(db, dayLimit, openedAt).pages) items.push_back(page.pageTitle);
    return items;
}

// The values are matched by position, so their order must follow the members of
// CChannelLogosValues.
CChannelLogosValues LogosValuesOf(const CChannelOption& option) {
    return {Text(option.GetBaseUrl()), Text(option.GetIconImage()), Text(option.GetUrlImage()),
            Text(option.GetWideImage())};
}

CChannelScheduleValues ScheduleValuesOf(const CChannelOption& option) {
    CChannelScheduleValues values;
    for (size_t i = 0; i < values.numbers.size(); ++i) values.numbers[i] = (option.*ScheduleFields()[i].first)();
    return values;
}

void ApplyGeneralValues(CChannelOption& option, const CChannelGeneralValues& values) {
    option.SetTitle(values.title.c_str());
    option.SetDays(values.days);
}

void ApplyLogosValues(CChannelOption& option, const CChannelLogosValues& values) {
    option.SetBaseUrl(values.baseUrl.c_str());
    option.SetIconImage(values.iconImage.c_str());
    option.SetUrlImage(values.urlImage.c_str());
    option.SetWideImage(values.wideImage.c_str());
}

void ApplyScheduleValues(CChannelOption& option, const CChannelScheduleValues& values) {
    for (size_t i = 0; i < values.numbers.size(); ++i) (option.*ScheduleFields()[i].second)(values.numbers[i]);
}

bool StoreChannelEdits(CQDB& db, const CChannelEdits& edits) {
    bool ok = true;
    // The store stands left of "&& ok" so that it runs even after an earlier group failed; with ok
    // first, it would be skipped. One failure makes the result false, and no edits at all give
    // true.
    if (edits.general) ok = StoreOver(db, [&](CChannelOption& o) { ApplyGeneralValues(o, *edits.general); }) && ok;
    if (edits.logos) ok = StoreOver(db, [&](CChannelOption& o) { ApplyLogosValues(o, *edits.logos); }) && ok;
    if (edits.schedule) ok = StoreOver(db, [&](CChannelOption& o) { ApplyScheduleValues(o, *edits.schedule); }) && ok;
    return ok;
}

}  // namespace pernoly
