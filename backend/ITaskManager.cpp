/*
 * Default reporting for a checker's findings: a string id and argument become a finished message,
 * and a redirect becomes a warning plus a link to its target. Text passes through either report
 * method until it reaches the one an implementation overrides.
 */
#include "backend/ITaskManager.h"

#include "backend/LinkStatus.h"
#include "platform/StringTable.h"

namespace pernoly {

void ITaskManager::ReportStatusText(uint32_t urlId, uint32_t severity, const std::string& message, uint32_t code) {
    ReportStatus(urlId, severity, code, 0, message.c_str(), 0);
}

void ITaskManager::ReportStatus(uint32_t urlId, uint32_t severity, uint32_t code, uint32_t stringId,
                                const char* argument, uint32_t /*value*/) {
    std::string message;
    // String id 0 marks the argument as the finished message; a null argument then gives an empty
    // one.
    if (stringId == 0)
        message = argument ? argument : "";
    else if (argument)
        message = FormatMessageId(stringId, {MsgArg(argument)});
    else
        message = StringOf(stringId);
    ReportStatusText(urlId, severity, message, code);
}

void ITaskManager::Redirect(uint32_t urlId, uint32_t httpStatus, const std::string& target) {
    switch (httpStatus) {
        case 300:
            ReportStatus(urlId, kSeverityWarning, kStatusHttpRedirect300, 927, target.c_str(), 0);
            break;
        case 301:
            ReportStatus(urlId, kSeverityWarning, kStatusHttpRedirect301, 915, target.c_str(), 0);
            break;
        case 302:
            ReportStatus(urlId, kSeverityWarning, kStatusHttpRedirect302, 914, target.c_str(), 0);
            break;
        // 303, 307 and 308 arrive here. They share string 692, so the status is put into the
        // argument, as in "307 -> target".
        default: {
            std::string text = std::to_string(httpStatus) + " -> " + target;
            ReportStatus(urlId, kSeverityWarning, kStatusWarningText, 692, text.c_str(), 0);
        }
    }
    AddLink(urlId, target, StringPrintf("(%u Redirect)", httpStatus), kLinkNoTag, kLinkSpecial, -1, -1);
}

}  // namespace pernoly
