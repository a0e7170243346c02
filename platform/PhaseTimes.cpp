/*
 * Keeps finished spans in one process-wide list under a mutex; a reader takes the whole list and
 * leaves it empty, so a span is handed out once.
 */
#include "platform/PhaseTimes.h"

#include <mutex>
#include <utility>

namespace pernoly {

namespace {

std::mutex g_phaseLock;
std::vector<PhaseSpan> g_phases;

}  // namespace

void RecordPhase(std::string name, std::chrono::steady_clock::time_point start,
                 std::chrono::steady_clock::time_point end) {
    std::lock_guard<std::mutex> hold(g_phaseLock);
    g_phases.push_back({std::move(name), start, end});
}

std::vector<PhaseSpan> TakePhases() {
    std::lock_guard<std::mutex> hold(g_phaseLock);
    return std::exchange(g_phases, {});
}

}  // namespace pernoly
