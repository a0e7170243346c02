#include "platform/PleaseWaitBox.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace pernoly;

TEST(ProgressModelTest, StepsWrapPastTheMaximum) {
    struct Row {
        int maximum, steps, expected;
        bool completeFirst;
    } rows[] = {{20, 20, 20, false}, {20, 21, 0, false}, {20, 1, 0, true}, {0, 5, 0, false}, {70000, 70000, 70000, false},
                {70000, 70001, 0, false}};
    for (const auto& r : rows) {
        CProgressModel m;
        m.SetRange(r.maximum, 1);
        if (r.completeFirst) m.Complete();
        for (int i = 0; i < r.steps; ++i) m.StepIt();
        EXPECT_EQ(m.Position(), r.expected) << r.maximum << " " << r.steps;
    }
}

TEST(PleaseWaitBoxTest, HeadlessBoxRunsWithoutADisplay) {
    unsetenv("DISPLAY");
    auto* box = new CPleaseWaitBox(nullptr, true, false);
    box->SetText("Removing previous scan information");
    EXPECT_TRUE(box->Create());
    box->SetRange(3, 1);
    box->StepIt();
    EXPECT_EQ(box->Progress().Position(), 1);
    EXPECT_EQ(box->Text(), "Removing previous scan information");
    EXPECT_FALSE(box->Cancelled());
    box->Close();
    // A box never created deletes itself on Close too (ASan would report the leak).
    (new CPleaseWaitBox(nullptr, false, false))->Close();
}
