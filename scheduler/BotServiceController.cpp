/*
 * Asks a running service, from another process, to take a control code, and asks systemd what
 * state the service is in. SendControl writes the code as decimal text to the Unix socket that
 * ControlSocketPath names and waits for one answer byte. GetServiceState goes through systemctl
 * instead, so it also works when no service is listening.
 */
#include "scheduler/BotServiceController.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "scheduler/NTService.h"

namespace pernoly {

// The variable may list several folders separated by colons; the first one counts, so
// "/run/a:/run/b" gives "/run/a/control". The service binds the path this returns, so both
// processes must see the same value.
std::string CBotServiceController::ControlSocketPath() {
    const char* dir = getenv("RUNTIME_DIRECTORY");
    std::string base = dir && *dir ? std::string(dir) : std::string("/run/pernoly");
    size_t colon = base.find(':');
    if (colon != std::string::npos) base.resize(colon);
    return base + "/control";
}

int CBotServiceController::SendControl(uint32_t code) {
    const std::string path = ControlSocketPath();
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The path needs room for its terminating zero, so one exactly as long as the field is refused
    // too.
    if (path.size() >= sizeof addr.sun_path) return 0;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    struct timeval tv {
        5, 0
    };
    // A service that is busy between two waits cannot answer; the limits keep the caller from
    // blocking for good.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    int result = 0;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        std::string text = std::to_string(code) + "\n";
        char answer = 0;
        if (send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size()) &&
            recv(fd, &answer, 1, 0) == 1 && answer == '1')
            result = 1;
    }
    close(fd);
    return result;
}

bool CBotServiceController::IsInstalled() {
    return FileExistsAt(ServiceUnitPath(DefaultServiceSetup()));
}

int CBotServiceController::GetServiceState() {
    return GetServiceState(RunCommand);
}

// The runner stands in for running systemctl, so the parsing works on whatever text it supplies.
// "LoadState=loaded" with "ActiveState=active" gives 4.
int CBotServiceController::GetServiceState(const CommandRunner& runner) {
    std::string output;
    if (runner({kSystemctlProgram, "show", "-p", "LoadState", "-p", "ActiveState", CNTService::kUnitName},
               output) != 0)
        return -1;
    std::string load, active;
    size_t pos = 0;
    while (pos < output.size()) {
        size_t end = output.find('\n', pos);
        std::string line = output.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        if (line.rfind("LoadState=", 0) == 0) load = line.substr(10);
        if (line.rfind("ActiveState=", 0) == 0) active = line.substr(12);
        if (end == std::string::npos) break;
        pos = end + 1;
    }
    // A unit that systemd does not know is still shown as inactive; without this test it would
    // pass for a stopped service.
    if (load != "loaded") return -1;
    if (active == "inactive" || active == "failed") return SERVICE_STOPPED;
    if (active == "activating") return SERVICE_START_PENDING;
    if (active == "deactivating") return SERVICE_STOP_PENDING;
    if (active == "active" || active == "reloading") return SERVICE_RUNNING;
    return -1;
}

}  // namespace pernoly
