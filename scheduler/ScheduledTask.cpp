/*
 * Holds one scheduled task and moves it between memory and its numbered section of the store. Two
 * tables of member pointers, one for the publish targets and one for the integer flags, drive
 * copying, saving and loading alike, so a field added to a table is covered by all three. The file
 * text is handled apart from them, because it may carry a password and then has to be protected
 * before it is written.
 */
#include "scheduler/ScheduledTask.h"

#include <array>

#include "platform/Registry.h"
#include "platform/Secret.h"
#include "platform/Text.h"

namespace pernoly {

using TargetList = std::array<std::pair<CPublishOption CScheduledTask::*, const char*>, 5>;
using FlagList = std::array<std::pair<int32_t CScheduledTask::*, const char*>, 6>;

// The targets in store order, with their subkeys.
const TargetList& CScheduledTask::Targets() {
    // The strings are appended to the task's section, so the index target of task 2 lies in
    // "ScheduledOption\2\Index".
    static const TargetList kTargets = {{
        {&CScheduledTask::m_indexTarget, "\\Index"},
        {&CScheduledTask::m_whatNewTarget, "\\WhatNew"},
        {&CScheduledTask::m_channelTarget, "\\Channel"},
        {&CScheduledTask::m_htmIndexTarget, "\\HtmIndex"},
        {&CScheduledTask::m_cgiIndexTarget, "\\CgiIndex"},
    }};
    return kTargets;
}

// The DWORD values after "File", in store order.
const FlagList& CScheduledTask::Flags() {
    // These names are values directly in the task's section. Some match a target's subkey, such as
    // "Index", but the two are separate items. Renaming one here would lose what is already
    // stored.
    static const FlagList kFlags = {{
        {&CScheduledTask::m_index, "Index"},
        {&CScheduledTask::m_cgiIndex, "CgiIndex"},
        {&CScheduledTask::m_tree, "Tree"},
        {&CScheduledTask::m_htmIndex, "HtmIndex"},
        {&CScheduledTask::m_channel, "Channel"},
        {&CScheduledTask::m_type, "Type"},
    }};
    return kFlags;
}

// Output kinds are not read from the store by this class, so they have to be in place before Load
// or Save uses the targets.
CScheduledTask::CScheduledTask() {
    m_indexTarget.SetKind(kIndexKind);
    m_htmIndexTarget.SetKind(kHtmIndexKind);
    m_cgiIndexTarget.SetKind(kCgiIndexKind);
    m_whatNewTarget.SetKind(kWhatNewKind);
    m_channelTarget.SetKind(kChannelKind);
}

// Delegates first so that the targets have their kinds, then lets the assignment copy the rest,
// leaving one list of copied fields to maintain.
CScheduledTask::CScheduledTask(const CScheduledTask& other) : CScheduledTask() {
    *this = other;
}

CScheduledTask& CScheduledTask::operator=(const CScheduledTask& other) {
    if (this == &other) return *this;
    m_file = other.m_file;
    for (const auto& [field, name] : Flags()) this->*field = other.*field;
    m_number = other.m_number;
    for (const auto& [target, subkey] : Targets()) CopyPublishOption(this->*target, other.*target);
    return *this;
}

void CScheduledTask::CopyPublishOption(CPublishOption& to, const CPublishOption& from) {
    to.SetType(from.GetType());
    to.SetKind(from.GetKind());
    for (int i = 0; i < 5; ++i) to.SetString(i, from.GetString(i));
}

// Only null clears the file; empty text is passed on to AssignString, unlike in
// CScheduledOption::SetString.
void CScheduledTask::SetString(const char* text) {
    if (text)
        AssignString(text, m_file);
    else
        m_file.reset();
}

void CScheduledTask::Save(int n) {
    // The number follows the position given by the caller, so a task that moved in the list is
    // stored under its new number.
    m_number = std::to_string(n);
    const std::string section = std::string(kScheduleSection) + "\\" + m_number;
    CRegistry::RunBatch(true, [&] {
        for (const auto& [target, subkey] : Targets()) (this->*target).SaveToRegistryKey(section + subkey);
        CRegistry reg(0);
        // A connect string's password is a password too.
        std::string file = m_file.value_or(""), current;
        // The stored text is read before it is overwritten, because SecretToStore takes it into
        // account; nullopt means none was read.
        const bool stored = reg.ReadString(section, "File", current);
        reg.WriteString(section, "File",
                        SecretToStore(file, HoldsConnectPassword(file), stored ? std::optional(current) : std::nullopt));
        for (const auto& [field, name] : Flags()) reg.WriteInt(section, name, this->*field);
    });
}

void CScheduledTask::Load(int n) {
    m_number = std::to_string(n);
    const std::string section = std::string(kScheduleSection) + "\\" + m_number;
    CRegistry::RunBatch(false, [&] {
        for (const auto& [target, subkey] : Targets()) (this->*target).LoadFromRegistryKey(section + subkey);
        CRegistry reg(0);
        std::string file;
        reg.ReadString(section, "File", file);
        // Older entries are read here as Plain, whereas the schedule's own passwords use Base64,
        // so the two forms must not be swapped.
        m_file = UnprotectSecret(file, LegacySecretForm::Plain);
        for (const auto& [field, name] : Flags()) reg.ReadInt(section, name, this->*field);
    });
}

}  // namespace pernoly
