// When the no-new-pages warning is shown, and what its answer does to the switch.
#include <gtest/gtest.h>

#include "generators/NoNewPagesWarning.h"

namespace pernoly {
namespace {

class WarningHook {
public:
    explicit WarningHook(WhatsnewWarningAnswer answer) {
        SetWhatsnewWarningHandler([this, answer] {
            ++calls;
            return answer;
        });
    }
    ~WarningHook() { SetWhatsnewWarningHandler({}); }
    int calls = 0;
};

TEST(NoNewPagesWarning, ShownOnlyForAnInteractiveEmptyListWithTheSwitchOn) {
    for (bool interactive : {false, true})
        for (int32_t on : {0, 1})
            for (size_t listed : {size_t(0), size_t(1), size_t(3)}) {
                WarningHook hook({true, true});
                const int32_t after = ApplyNoNewPagesWarning(on, listed, interactive);
                const bool shown = interactive && on && listed == 0;
                EXPECT_EQ(hook.calls, shown ? 1 : 0) << interactive << on << listed;
                EXPECT_EQ(after, shown ? 0 : on) << interactive << on << listed;
            }
}

TEST(NoNewPagesWarning, OkTakesTheOppositeOfTheBoxAndCancelLeavesTheSwitch) {
    struct Case {
        WhatsnewWarningAnswer answer;
        int32_t after;
    } cases[] = {{{true, true}, 0}, {{true, false}, 1}, {{false, true}, 1}, {{false, false}, 1}};
    for (const auto& c : cases) {
        WarningHook hook(c.answer);
        EXPECT_EQ(ApplyNoNewPagesWarning(1, 0, true), c.after);
        EXPECT_EQ(hook.calls, 1);
    }
    // A stored switch other than 1 counts as on, and OK without a tick turns it into 1.
    WarningHook hook({true, false});
    EXPECT_EQ(ApplyNoNewPagesWarning(-1, 0, true), 1);
}

TEST(NoNewPagesWarning, NoHandlerShowsNothing) {
    SetWhatsnewWarningHandler({});
    EXPECT_EQ(ApplyNoNewPagesWarning(1, 0, true), 1);
}

}  // namespace
}  // namespace pernoly
