#include "app/HelpTopics.h"

namespace pernoly {

namespace {

struct Topic {
    uint32_t context;
    const char* page;
};

// The book groups the dialogs' topics with the category they belong to.
const Topic kTopics[] = {
    {65601, "we_help.htm"},       // Welcome
    {65602, "db_help.htm"},       // Database
    {65603, "in_help.htm"},       // Index
    {65604, "tr_help.htm"},       // Site Map
    {65605, "wh_help.htm"},       // What's New
    {65606, "help_channels.htm"}, // Channels
    {65619, "we_help.htm"},       // File New
    {65636, "we_help.htm"},       // Add/Remove Sites
    {65633, "in_help.htm"},       // index editor: Keywords
    {65634, "in_help.htm"},       // index editor: URLs
    {65608, "in_help.htm"},       // index editor: Options
    {65593, "in_help.htm"},       // keyword substitution
    {65591, "tr_help.htm"},       // site-map editor
    {65639, "tr_help.htm"},       // site-map palette: Directory
    {65609, "tr_help.htm"},       // Customize Site Map
    {65607, "wh_help.htm"},       // What's New pages
    {65624, "wh_help.htm"},       // no new pages warning
    {65616, "help_channels.htm"}, // channel sheet: General
    {65617, "help_channels.htm"}, // channel sheet: Logos
    {65618, "help_channels.htm"}, // channel sheet: Schedule
    {65552, "help_options.htm"},  // Options: Search
    {65584, "help_options.htm"},  // Options: Include
    {65573, "help_options.htm"},  // Options: Exclude
    {65572, "help_options.htm"},  // Options: Connection
    {65560, "help_options.htm"},  // Options: Proxies
    {65576, "help_options.htm"},  // proxy settings dialog
    {65590, "help_options.htm"},  // Options: Category
    {65632, "help_options.htm"},  // Options: ODBC
    {65600, "help_publish.htm"},  // publish target
    {65638, "help_publish.htm"},  // service log-in
};

}  // namespace

uint32_t HelpContextOfCategory(int category) {
    if (category < 0 || category > 5) return 0;
    return kCategoryHelpContextBase + static_cast<uint32_t>(category);
}

std::string HelpTopicOfContext(uint32_t contextId) {
    for (const Topic& topic : kTopics)
        if (topic.context == contextId) return topic.page;
    return {};
}

}  // namespace pernoly
