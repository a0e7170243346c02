// Where the help viewer opens for a context id: the topic page of the program's help book, or
// the contents. Every Help button and help command of the program asks by context id.
#pragma once

#include <cstdint>
#include <string>

namespace pernoly {

// The help book's project file in the Helpers folder, and its contents page.
inline constexpr const char* kHelpBookFile = "pernoly.hhp";
inline constexpr const char* kHelpContentsPage = "help_contents.htm";

// The context ids of the Help command, by category (0 Welcome .. 5 Channels).
inline constexpr uint32_t kCategoryHelpContextBase = 65601;
// 65601 + category for 0..5; 0 (the contents) for any other category.
uint32_t HelpContextOfCategory(int category);

// The topic page (a file name in the Helpers folder) of the context id; empty for 0 and for an
// id the book has no topic for, which show the contents.
std::string HelpTopicOfContext(uint32_t contextId);

}  // namespace pernoly
