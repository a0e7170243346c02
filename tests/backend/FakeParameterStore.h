// An in-memory option table with batches, and a way to make one write fail.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "backend/ParameterStore.h"
#include "platform/Text.h"

namespace pernoly::test {

// Rows are found by folded names, while the write log keeps the caller's spelling and order. A row
// may exist without text.
class FakeParameterStore : public IParameterStore {
public:
    using Key = std::pair<std::string, std::string>;

    bool SetParameter(const std::string& section, const std::string& key, const char* value) override {
        // Logged before the failure check, so a refused write still shows up in the log.
        writes.emplace_back(section, key);
        // Compares the exact spelling, unlike row lookup; an empty failKey refuses nothing.
        if (!failKey.empty() && key == failKey) return false;
        rows[Fold(section, key)] = value ? std::optional<std::string>(value) : std::nullopt;
        return true;
    }
    std::optional<std::string> GetParameter(const std::string& section, const std::string& key,
                                            const char* defaultText) override {
        auto it = rows.find(Fold(section, key));
        // A row without text reads like a missing one: both give the default, or nothing when that
        // is null.
        if (it == rows.end() || !it->second) return defaultText ? std::optional<std::string>(defaultText) : std::nullopt;
        return it->second;
    }
    bool BeginParameterBatch() override {
        // There is one snapshot, so a second begin replaces the first.
        saved = rows;
        inBatch = true;
        return true;
    }
    bool EndParameterBatch(bool commit) override {
        // Rolls back the rows only; the write log keeps the undone calls.
        if (!commit) rows = saved;
        inBatch = false;
        return true;
    }

    // Section and key compare without regard to case, as the option table's columns do.
    static Key Fold(const std::string& s, const std::string& k) { return {AsciiLower(s), AsciiLower(k)}; }

    std::map<Key, std::optional<std::string>> rows, saved;
    std::vector<Key> writes;
    std::string failKey;
    bool inBatch = false;
};

}  // namespace pernoly::test
