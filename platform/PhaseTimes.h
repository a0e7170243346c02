// Wall-clock spans of a run's phases (crawl, writer catch-up, post-scan, each output), kept for
// the scan tool's timing lines. Recording is cheap and thread-safe; phases that run side by side
// each keep their own span.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace pernoly {

struct PhaseSpan {
    std::string name;
    std::chrono::steady_clock::time_point start, end;
};

void RecordPhase(std::string name, std::chrono::steady_clock::time_point start,
                 std::chrono::steady_clock::time_point end);
// The spans recorded so far, in the order they ended; the record is emptied.
std::vector<PhaseSpan> TakePhases();

// Records the span from its construction to its destruction.
class CPhaseTimer {
public:
    explicit CPhaseTimer(std::string name) : m_name(std::move(name)), m_start(std::chrono::steady_clock::now()) {}
    ~CPhaseTimer() { RecordPhase(std::move(m_name), m_start, std::chrono::steady_clock::now()); }
    CPhaseTimer(const CPhaseTimer&) = delete;
    CPhaseTimer& operator=(const CPhaseTimer&) = delete;

private:
    std::string m_name;
    std::chrono::steady_clock::time_point m_start;
};

}  // namespace pernoly
