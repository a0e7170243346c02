// The systemd unit of the service and the programs that installation runs.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace pernoly {

inline constexpr const char* kServiceUnitName = "pernoly.service";
inline constexpr const char* kSystemctlProgram = "/usr/bin/systemctl";
inline constexpr const char* kAdduserProgram = "/usr/sbin/adduser";

// Runs a program with an argv (never a shell) and answers its exit status (-1 when it could
// not run), with what it printed. The installation's systemctl and adduser go through it.
using CommandRunner = std::function<int(const std::vector<std::string>& argv, std::string& output)>;
int RunCommand(const std::vector<std::string>& argv, std::string& output);

// Where installation writes and whom the service runs as.
struct ServiceSetup {
    std::string unitDir;  // $PERNOLY_UNIT_DIR, else /etc/systemd/system
    std::string account = "pernoly";
    std::string executable;  // the running program's own file
    CommandRunner runner = RunCommand;
};
ServiceSetup DefaultServiceSetup();
// The unit file's text for that executable.
std::string ServiceUnitText(const std::string& executable, const std::string& account);

// The unit file in the setup's unit folder.
std::string ServiceUnitPath(const ServiceSetup& setup);
bool FileExistsAt(const std::string& path);

}  // namespace pernoly
