// One scheduled task: a document file or an ODBC source, the outputs to regenerate from it
// and where each is published.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "backend/SaveOptions.h"
#include "settings/Options.h"

namespace pernoly {

// The schedule's section of the product key; task n lives in "ScheduledOption\<n>".
inline constexpr const char* kScheduleSection = "ScheduledOption";

class CScheduledTask {
public:
    // Output kinds of the five targets, fixed here and never stored.
    static constexpr int kIndexKind = 0, kHtmIndexKind = 5, kCgiIndexKind = 7, kWhatNewKind = 3,
                         kChannelKind = 2;

    CScheduledTask();
    CScheduledTask(const CScheduledTask& other);
    CScheduledTask& operator=(const CScheduledTask& other);
    virtual ~CScheduledTask() = default;
    virtual const char* GetRuntimeClass() const { return "CScheduledTask"; }

    // Publish type, output kind and the five texts.
    static void CopyPublishOption(CPublishOption& to, const CPublishOption& from);

    // Writes or reads the task as number n (its position in the list) under
    // "ScheduledOption\<n>". A File holding a connect-string password is stored protected.
    void Save(int n);
    void Load(int n);

    const char* GetFile() const { return TextOf(m_file); }
    // Replaces File (null stays null).
    void SetString(const char* text);
    const std::string& GetNumberText() const { return m_number; }

    int32_t GetHtmIndex() const { return m_htmIndex; }
    void SetHtmIndex(int32_t v) { m_htmIndex = v; }
    int32_t GetIndex() const { return m_index; }
    void SetIndex(int32_t v) { m_index = v; }
    int32_t GetCgiIndex() const { return m_cgiIndex; }
    void SetCgiIndex(int32_t v) { m_cgiIndex = v; }
    // The What's New page; stored as "Tree".
    int32_t GetTree() const { return m_tree; }
    void SetTree(int32_t v) { m_tree = v; }
    int32_t GetChannel() const { return m_channel; }
    void SetChannel(int32_t v) { m_channel = v; }
    // 0 document file, 2 ODBC data source.
    int32_t GetType() const { return m_type; }
    void SetType(int32_t v) { m_type = v; }

    CPublishOption& IndexTarget() { return m_indexTarget; }
    CPublishOption& HtmIndexTarget() { return m_htmIndexTarget; }
    CPublishOption& CgiIndexTarget() { return m_cgiIndexTarget; }
    CPublishOption& WhatNewTarget() { return m_whatNewTarget; }
    CPublishOption& ChannelTarget() { return m_channelTarget; }
    const CPublishOption& IndexTarget() const { return m_indexTarget; }
    const CPublishOption& HtmIndexTarget() const { return m_htmIndexTarget; }
    const CPublishOption& CgiIndexTarget() const { return m_cgiIndexTarget; }
    const CPublishOption& WhatNewTarget() const { return m_whatNewTarget; }
    const CPublishOption& ChannelTarget() const { return m_channelTarget; }

private:
    static const std::array<std::pair<CPublishOption CScheduledTask::*, const char*>, 5>& Targets();
    static const std::array<std::pair<int32_t CScheduledTask::*, const char*>, 6>& Flags();

    OptionText m_file;
    CPublishOption m_indexTarget;
    CPublishOption m_htmIndexTarget;
    CPublishOption m_cgiIndexTarget;
    CPublishOption m_whatNewTarget;
    CPublishOption m_channelTarget;
    int32_t m_htmIndex = 0;
    int32_t m_index = 0;
    int32_t m_cgiIndex = 0;
    int32_t m_tree = 0;
    int32_t m_channel = 0;
    int32_t m_type = 0;
    std::string m_number;
};

}  // namespace pernoly
