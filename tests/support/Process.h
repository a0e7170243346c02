// Runs a program of a test to its end: an argument array (no shell), its output and error
// captured together, killed when it outlives a wide hang guard.
#pragma once

#include <string>
#include <vector>

namespace pernoly::test {

struct ProcessResult {
    int exitCode = -1;  // -1 when it could not start, was killed or died on a signal
    bool timedOut = false;
    std::string output;  // standard output and standard error
};

// stdoutOnly keeps standard error out of the output (it is then discarded).
ProcessResult RunProcess(const std::vector<std::string>& argv, int timeoutSeconds = 120, bool stdoutOnly = false);

}  // namespace pernoly::test
