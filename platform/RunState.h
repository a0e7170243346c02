// The few program-wide values every subsystem reads. Start-up fills them on the GUI thread;
// other threads only read them.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace pernoly {

// Writer of the service object's event log: information event 107 "Debug: %1" and the rest
// of the message table.
class IEventLogWriter {
public:
    virtual ~IEventLogWriter() = default;
    virtual void LogEvent(uint32_t eventId, int priority, const std::string& insert) = 0;
};

struct CRunState {
    std::string programFolder;
    std::string longVersion = "Pernoly 1.0";
    std::string shortVersion = "Pernoly";
    std::string settingsFile = "pernoly.ini";
    std::atomic<uint32_t> scheduledRun{0};
    std::atomic<uint32_t> scanning{0};
    std::atomic<uint8_t> browserAvailable{1};
    // The service object's log writer; owned by the application.
    std::atomic<IEventLogWriter*> service{nullptr};
};

CRunState& RunState();

// Texts of the event-log message table (ids 100 to 108), empty for others.
std::string EventMessageText(uint32_t eventId);

// An event-log writer on syslog(3).
class CSyslogEventWriter : public IEventLogWriter {
public:
    void LogEvent(uint32_t eventId, int priority, const std::string& insert) override;
};

}  // namespace pernoly
