/*
 * Edits copies of a schedule's tasks; the schedule's own are replaced only by Store. m_tasks holds
 * the copies and m_lines the sorted display texts; a line's item is an index into m_tasks, and
 * each copy has one line. Adding puts the copy last, so existing indexes stay valid, while Delete
 * has to renumber them. m_current is such an index too, not a line number, so lines may move
 * around it.
 */
#include "scheduler/RunTaskList.h"

#include <algorithm>

#include "platform/Text.h"
#include "scheduler/ScheduledOption.h"

namespace pernoly {

std::string GetDataSourceName(const std::string& connect) {
    const size_t semicolon = connect.find(';');
    if (semicolon == std::string::npos) return connect;
    // "DSN=Sales;UID=x" is cut to "DSN=Sales" and then to "Sales".
    std::string first = connect.substr(0, semicolon);
    const size_t equals = first.find('=');
    if (equals != std::string::npos) first.erase(0, equals + 1);
    return first;
}

std::string StripOdbcPrefix(const std::string& connect) {
    // The match is exact in case. "ODBC;DSN=Sales;UID=x" becomes "DSN=Sales;UID=x".
    if (connect.size() >= 5 && connect.compare(0, 4, "ODBC") == 0 && (connect[4] == ';' || connect[4] == ','))
        return connect.substr(5);
    return connect;
}

void CRunTaskList::Load(CScheduledOption& schedule) {
    m_tasks.clear();
    m_lines.clear();
    m_current = -1;
    const int n = schedule.BeginTasks();
    for (int i = 0; i < n; ++i) {
        CScheduledTask* task = schedule.GetNextTask();
        if (!task) break;
        const std::string file = task->GetFile() ? task->GetFile() : "";
        // The copy is appended just below, so the present size is the index it will get. Equal
        // texts are not refused here, unlike in Append.
        InsertLine(task->GetType() == 2 ? GetDataSourceName(file) : file, static_cast<int>(m_tasks.size()));
        m_tasks.push_back(std::make_unique<CScheduledTask>(*task));
    }
}

void CRunTaskList::Store(CScheduledOption& schedule) const {
    schedule.RemoveAllTasks();
    // Copied again, so that the list keeps its own tasks and can be edited further.
    for (const auto& task : m_tasks) schedule.AddTask(std::make_unique<CScheduledTask>(*task));
}

size_t CRunTaskList::InsertLine(const std::string& text, int item) {
    const std::string key = AsciiLower(text);
    // Both sides are lowered: with "alpha" and "Beta" listed, "BETA" goes to position 2.
    auto at = std::upper_bound(m_lines.begin(), m_lines.end(), key,
                               [](const std::string& k, const Line& line) { return k < AsciiLower(line.text); });
    // Taken before the insert, which invalidates the iterator.
    const size_t position = static_cast<size_t>(at - m_lines.begin());
    m_lines.insert(at, Line{text, item});
    return position;
}

int CRunTaskList::FindLine(const std::string& text) const {
    for (size_t i = 0; i < m_lines.size(); ++i)
        if (m_lines[i].text == text) return static_cast<int>(i);
    return -1;
}

bool CRunTaskList::Append(int32_t type, const std::string& file, const std::string& text) {
    // The text is compared with case, though lines are sorted without it, so "a.txt" and "A.txt"
    // can both be listed. Two connect strings with the same display name count as one.
    if (file.empty() || FindLine(text) >= 0) return false;
    auto task = std::make_unique<CScheduledTask>();
    task->SetType(type);
    task->SetString(file.c_str());
    InsertLine(text, static_cast<int>(m_tasks.size()));
    m_tasks.push_back(std::move(task));
    return true;
}

bool CRunTaskList::AddFile(const std::string& path) { return Append(0, path, path); }

bool CRunTaskList::AddOdbc(const std::string& connect) { return Append(2, connect, GetDataSourceName(connect)); }

void CRunTaskList::Delete(size_t line) {
    if (line >= m_lines.size()) return;
    const int item = m_lines[line].item;
    m_tasks.erase(m_tasks.begin() + item);
    m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(line));
    // With items 2, 0, 1, deleting the line of item 0 leaves 2, 1, which become 1, 0.
    for (Line& other : m_lines)
        if (other.item > item) --other.item;
    m_current = -1;
}

void CRunTaskList::DeleteAll() {
    m_tasks.clear();
    m_lines.clear();
    m_current = -1;
}

void CRunTaskList::Select(int line) {
    m_current = line >= 0 && static_cast<size_t>(line) < m_lines.size() ? m_lines[static_cast<size_t>(line)].item : -1;
}

int32_t CRunTaskList::GetFlag(const CScheduledTask& task, Flag flag) {
    switch (flag) {
        case kIndex: return task.GetIndex();
        case kHtmIndex: return task.GetHtmIndex();
        case kCgiIndex: return task.GetCgiIndex();
        case kWhatNew: return task.GetTree();
        case kChannel: return task.GetChannel();
    }
    return 0;
}

void CRunTaskList::SetFlag(Flag flag, bool on) {
    CScheduledTask* task = Current();
    if (!task) return;
    const int32_t v = on ? 1 : 0;
    switch (flag) {
        case kIndex: task->SetIndex(v); break;
        case kHtmIndex: task->SetHtmIndex(v); break;
        case kCgiIndex: task->SetCgiIndex(v); break;
        case kWhatNew: task->SetTree(v); break;
        case kChannel: task->SetChannel(v); break;
    }
}

bool CRunTaskList::FindTickedWithoutTarget(int& line, Flag& flag) const {
    // Goes by the lines, not the copies, so the first hit is the topmost one in the list. line and
    // flag stay untouched when nothing is found.
    for (size_t i = 0; i < m_lines.size(); ++i) {
        CScheduledTask& task = *m_tasks[static_cast<size_t>(m_lines[i].item)];
        for (Flag f : kFlags)
            if (GetFlag(task, f) != 0 && !Target(task, f).HasTarget()) {
                line = static_cast<int>(i);
                flag = f;
                return true;
            }
    }
    return false;
}

CPublishOption& CRunTaskList::Target(CScheduledTask& task, Flag flag) {
    switch (flag) {
        case kIndex: return task.IndexTarget();
        case kHtmIndex: return task.HtmIndexTarget();
        case kCgiIndex: return task.CgiIndexTarget();
        case kWhatNew: return task.WhatNewTarget();
        // Leaves the switch, so that the last return also covers a value outside the enum.
        case kChannel: break;
    }
    return task.ChannelTarget();
}

}  // namespace pernoly
