// The service that starts scheduled runs: it keeps its own copy of the schedule, asks it every
// tick (10 s) whether a run is due and, when no child of its own is running, starts the
// program's executable as "-scheduled". It never saves the schedule.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "scheduler/NTService.h"
#include "scheduler/ScheduledOption.h"

namespace pernoly {

class CBotService : public CNTService {
public:
    static constexpr int64_t kTickMs = 10000;
    // A run that takes longer is taken for hung: it would block every later run.
    static constexpr int64_t kChildLimitMs = 12LL * 3600 * 1000;
    static constexpr int64_t kChildGraceMs = 60 * 1000;

    explicit CBotService(const char* name);
    ~CBotService() override;

    void Run() override;
    bool OnInit() override;
    bool OnUserControl(uint32_t code) override;
    // Writes Current into the service's "Status" key.
    void SaveStatus();

    int32_t GetStart() const { return m_start; }
    int32_t GetInc() const { return m_inc; }
    int32_t GetCurrent() const { return m_current; }
    bool IsReloading() const { return m_reloading != 0; }
    bool IsStarted() const { return m_started != 0; }
    bool IsLoggedOn() const { return m_loggedOn != 0; }
    CScheduledOption& Schedule() { return m_schedule; }

    // The service's keys in the machine store.
    std::string ParametersKey() const;
    std::string StatusKey() const;

private:
    void LoadSchedule();
    void Poll();
    void StartChild();
    void ReapChild();
    void WatchChildTime();

    int32_t m_start = 0;
    int32_t m_inc = 1;
    int32_t m_reloading = 0;
    int32_t m_current = 0;
    int32_t m_started = 0;
    int32_t m_loggedOn = 0;
    CScheduledOption m_schedule;

    std::string m_exe;
    pid_t m_child = -1;
    int64_t m_childStartMs = 0;
    int64_t m_termSentMs = 0;
    bool m_killSent = false;
    int64_t m_tickMs = kTickMs;
    int64_t m_childLimitMs = kChildLimitMs;
    int64_t m_childGraceMs = kChildGraceMs;
};

}  // namespace pernoly
