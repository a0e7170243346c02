// The texts of the channel output: the channel definition file (XML, CR LF line ends) and the
// fixed instructions page whose link adds the channel.
#pragma once

#include <cstdint>
#include <string>

namespace pernoly {

// The declaration and the CHANNEL start tag; its last line gets its line end from the item or
// end line that follows.
void AppendChannelHeader(std::string& out, const std::string& title, const std::string& self, int32_t frequency);
void AppendChannelItem(std::string& out, const std::string& title, const std::string& url);
// The end line, without a line end after it.
void AppendChannelEnd(std::string& out);

// The instructions page, linking to channelFileUrl (a file: URL).
std::string ChannelInstructionsPage(const std::string& channelFileUrl);

}  // namespace pernoly
