// The channel sheet's rules without windows: the title the General page starts with, the rows
// of its preview, and the store of every opened page over the record as it is stored now, so
// that no page writes back another page's older values.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "generators/ChannelOption.h"
#include "platform/Time.h"

namespace pernoly {

class CQDB;

// The record's "Title", or when it is empty the title derived from page 1 as the channel file
// derives it (empty when page 1 is missing or not an HTML page).
std::string ChannelEditTitle(CQDB& db, const CChannelOption& option);

// The preview's page items: the title column of every row the channel file lists (the newest
// page included) at most dayLimit whole days older than openedAt, newest first.
std::vector<std::string> ChannelPreviewItems(CQDB& db, int32_t dayLimit, PlatformTime openedAt);

struct CChannelGeneralValues {
    std::string title;
    int32_t days = 30;
};
struct CChannelLogosValues {
    std::string baseUrl, iconImage, urlImage, wideImage;
};
// In box order: interval day, hour, minute; start day, hour, minute; end day, hour, minute.
struct CChannelScheduleValues {
    std::array<int32_t, 9> numbers{};
};

CChannelLogosValues LogosValuesOf(const CChannelOption& option);
CChannelScheduleValues ScheduleValuesOf(const CChannelOption& option);
void ApplyGeneralValues(CChannelOption& option, const CChannelGeneralValues& values);
void ApplyLogosValues(CChannelOption& option, const CChannelLogosValues& values);
void ApplyScheduleValues(CChannelOption& option, const CChannelScheduleValues& values);

// What the sheet's OK stores: one part per page that was opened.
struct CChannelEdits {
    std::optional<CChannelGeneralValues> general;
    std::optional<CChannelLogosValues> logos;
    std::optional<CChannelScheduleValues> schedule;
};
// Each part in page order reads the stored record, sets its own fields and saves it. False
// when a save failed (the database layer has reported it).
bool StoreChannelEdits(CQDB& db, const CChannelEdits& edits);

}  // namespace pernoly
