// The service base on systemd. The process runs as a Type=notify unit: its status goes to the
// notify socket, stop is SIGTERM, reload SIGHUP, and the user control codes come over a Unix
// socket whose peers are checked. One thread waits on a signalfd, that socket and its open
// connections; control requests are handled on it between the derived class's steps, so nothing
// runs concurrently. Each connection is read as it arrives and has a whole-message deadline, so
// a slow or silent peer delays no other peer, no tick and no stop.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/RunState.h"
#include "scheduler/ServiceUnit.h"

namespace pernoly {

// Service states as reported.
enum : uint32_t {
    SERVICE_STOPPED = 1,
    SERVICE_START_PENDING = 2,
    SERVICE_STOP_PENDING = 3,
    SERVICE_RUNNING = 4,
};
// Control codes.
enum : uint32_t {
    SERVICE_CONTROL_STOP = 1,
    SERVICE_CONTROL_PAUSE = 2,
    SERVICE_CONTROL_CONTINUE = 3,
    SERVICE_CONTROL_INTERROGATE = 4,
    SERVICE_CONTROL_SHUTDOWN = 5,
};
// Event types, mapped to syslog priorities.
enum class EventType : uint16_t { Error = 1, Warning = 2, Information = 4 };

struct SERVICE_STATUS {
    uint32_t dwServiceType = 0x10;  // own process
    uint32_t dwCurrentState = SERVICE_STOPPED;
    uint32_t dwControlsAccepted = 1;  // stop
    uint32_t dwWin32ExitCode = 0;
    uint32_t dwServiceSpecificExitCode = 0;
    uint32_t dwCheckPoint = 0;
    uint32_t dwWaitHint = 0;
};

class CNTService : public IEventLogWriter {
public:
    static constexpr const char* kUnitName = kServiceUnitName;

    explicit CNTService(const char* name);
    ~CNTService() override;
    CNTService(const CNTService&) = delete;
    CNTService& operator=(const CNTService&) = delete;

    // The one service object of the process.
    static CNTService* Instance();

    virtual void Run();
    virtual bool OnInit();
    virtual void OnStop();
    virtual void OnInterrogate();
    virtual void OnPause();
    virtual void OnContinue();
    virtual void OnShutdown();
    virtual bool OnUserControl(uint32_t code);

    // Writes and enables the unit (not started), after making the account, the machine root and
    // the machine key when they are missing. Only root can; false leaves the reason in LastError.
    bool InstallService();
    // Stops and disables the unit and removes it.
    bool RemoveService();
    const std::string& LastError() const { return m_lastError; }
    void SetSetup(ServiceSetup setup) { m_setup = std::move(setup); }
    const ServiceSetup& Setup() const { return m_setup; }

    // Runs the service on the calling thread until it stops; true when the run loop ran.
    bool StartDispatcher();
    void ServiceMain();
    // A control request: 1 and 5 stop, 2 to 4 call their slots, 128 and up the user slot.
    // Answers whether it was handled.
    bool Handler(uint32_t code);
    bool Initialize();
    void LogEvent(EventType type, uint32_t eventId, const char* s1 = nullptr, const char* s2 = nullptr,
                  const char* s3 = nullptr);
    void SetStatus(uint32_t state);
    void DebugTrace(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // IEventLogWriter: the service log of the shared functions.
    void LogEvent(uint32_t eventId, int priority, const std::string& insert) override;

    const std::string& Name() const { return m_name; }
    const SERVICE_STATUS& Status() const { return m_status; }
    bool IsRunning() const { return m_running.load() != 0; }
    // Exit status of the process after StartDispatcher.
    int ExitCode() const { return m_exitCode; }

protected:
    enum : unsigned { kWakeTimeout = 0, kWakeChild = 1, kWakeControl = 2 };
    // Waits until the deadline (monotonic ms) or an event, handling control requests and
    // signals; answers what woke it. Stops early when running is cleared.
    unsigned WaitForEvents(int64_t deadlineMs);
    static int64_t MonotonicMs();

    std::string m_name;
    int32_t m_majorVersion = 1;
    int32_t m_minorVersion = 0;
    SERVICE_STATUS m_status;
    std::atomic<int> m_running{0};

private:
    bool OpenControlChannels();
    void CloseControlChannels();
    // A control connection being read; its message must be whole by the deadline.
    struct ControlPeer {
        int fd;
        int64_t deadlineMs;
        char buf[16];
        size_t got;
    };
    static constexpr int64_t kControlMessageMs = 500;
    static constexpr size_t kMaxControlPeers = 32;
    void AcceptControlConnections();
    // Reads what the peer sent; a whole message is answered and the connection closed.
    void ReadControlPeer(ControlPeer& peer);
    void AnswerControlMessage(ControlPeer& peer);
    void DropControlPeers(int64_t nowMs);
    bool PeerMayControl(int fd);
    void Notify(const char* state);

    ServiceSetup m_setup;
    std::string m_lastError;
    int m_signalFd = -1;
    int m_controlFd = -1;
    std::vector<ControlPeer> m_peers;
    std::string m_controlPath;
    int m_exitCode = 0;
    bool m_ranLoop = false;
};

}  // namespace pernoly
