/*
 * Keeps the one run state of the process and turns event ids into log lines. LogEvent looks up the
 * text by id, passes it with the insert to FormatMessageText, and hands the result to SystemLog
 * with the caller's priority.
 */
#include "platform/RunState.h"

#include "platform/MessageBox.h"
#include "platform/StringTable.h"

namespace pernoly {

CRunState& RunState() {
    // Built on the first call, once even when several threads call together.
    static CRunState state;
    return state;
}

std::string EventMessageText(uint32_t eventId) {
    switch (eventId) {
        case 100: return "The %1 service was installed";
        case 101: return "The %1 service was removed";
        case 102: return "The %1 service could not be removed";
        case 103: return "The control handler could not be installed";
        case 104: return "The initialization process failed";
        case 105: return "The service was started";
        case 106: return "The service received an unsupported request";
        case 107: return "Debug: %1";
        case 108: return "The service was stopped";
        default: return {};
    }
}

void CSyslogEventWriter::LogEvent(uint32_t eventId, int priority, const std::string& insert) {
    SystemLog(priority, FormatMessageText(EventMessageText(eventId), {insert}));
}

}  // namespace pernoly
