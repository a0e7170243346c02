// The service seen from other processes: its state, its control socket, its unit.
#pragma once

#include <cstdint>
#include <string>

#include "scheduler/ServiceUnit.h"

namespace pernoly {

// The service control operations, used by other processes.
class CBotServiceController {
public:
    // 1 stopped, 2 start pending, 3 stop pending, 4 running; -1 when unknown.
    static int GetServiceState();
    static int GetServiceState(const CommandRunner& runner);
    // 1 when the running service took the code, else 0.
    static int SendControl(uint32_t code);
    static bool IsInstalled();
    // The control socket: $RUNTIME_DIRECTORY/control, else /run/pernoly/control.
    static std::string ControlSocketPath();
};

}  // namespace pernoly
