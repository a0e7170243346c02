// The scheduler sheet's task page without windows: working copies of the schedule's tasks and
// the list's lines, each tied to its copy by the copy's index. Lines are kept in text order,
// case ignored; the copies keep the order in which they were added, which is the order OK
// writes them in.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "scheduler/ScheduledTask.h"

namespace pernoly {

class CScheduledOption;

// The line of an ODBC task: a connect string without ";" whole; else the part before the
// first ";", and of that only what follows its first "=" when it holds one.
std::string GetDataSourceName(const std::string& connect);
// The connect string without a leading "ODBC;" or "ODBC,".
std::string StripOdbcPrefix(const std::string& connect);

class CRunTaskList {
public:
    struct Line {
        std::string text;
        int item = 0;  // index of the task copy
    };
    // The five output flags, in the order of the page's check boxes.
    enum Flag { kIndex, kHtmIndex, kCgiIndex, kWhatNew, kChannel };
    static constexpr Flag kFlags[] = {kIndex, kHtmIndex, kCgiIndex, kWhatNew, kChannel};

    // Copies of the schedule's tasks and their lines; nothing is current.
    void Load(CScheduledOption& schedule);
    // The schedule's tasks replaced by copies of the working copies, in their order.
    void Store(CScheduledOption& schedule) const;

    // A document file (Type 0). False, and nothing added, when a line equals the path.
    bool AddFile(const std::string& path);
    // An ODBC source (Type 2) by its completed connect string. False, and nothing added, when a
    // line equals its display text.
    bool AddOdbc(const std::string& connect);
    // Removes the line's copy and the line; later copies' lines are re-indexed. No task is
    // current afterwards.
    void Delete(size_t line);
    void DeleteAll();

    // The line's task becomes current (a line out of range: none).
    void Select(int line);
    CScheduledTask* Current() const { return m_current < 0 ? nullptr : m_tasks[static_cast<size_t>(m_current)].get(); }
    // Sets a flag of the current task; nothing without one.
    void SetFlag(Flag flag, bool on);
    static int32_t GetFlag(const CScheduledTask& task, Flag flag);
    // The publish target of a flag's output.
    static CPublishOption& Target(CScheduledTask& task, Flag flag);
    // The first line, in the list's order, whose task has an output ticked without a target
    // (CPublishOption::HasTarget), and that output; false when every ticked output has one.
    bool FindTickedWithoutTarget(int& line, Flag& flag) const;

    const std::vector<Line>& Lines() const { return m_lines; }
    // The first line whose text equals text exactly, or -1.
    int FindLine(const std::string& text) const;
    size_t TaskCount() const { return m_tasks.size(); }
    CScheduledTask& Task(size_t i) const { return *m_tasks.at(i); }

private:
    // Inserts the line at its place in text order (after equal texts); answers its position.
    size_t InsertLine(const std::string& text, int item);
    // A new task of the type with every flag 0 and default targets, unless its text is listed.
    bool Append(int32_t type, const std::string& file, const std::string& text);

    std::vector<std::unique_ptr<CScheduledTask>> m_tasks;
    std::vector<Line> m_lines;
    int m_current = -1;
};

}  // namespace pernoly
