// The front-end's bytes for the first steps on every terminal type stay
// within 1.15 times the fewest that the type's entry allows.
#include <gtest/gtest.h>

#include "guards.h"
#include "stage_bytes.h"
#include "terminal_types.h"

namespace {

class TerminalBytes : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override { unsetenv("NO_COLOR"); }
    AlarmGuard hangLimit{60};
};

TEST_P(TerminalBytes, EveryStepIsNearItsMinimum) {
    std::vector<StageBytes> stages = MeasureStages(GetParam());
    ASSERT_EQ(stages.size(), 5u);
    for (const StageBytes& stage : stages) {
        EXPECT_GT(stage.minimum, 0) << stage.name;
        EXPECT_EQ(stage.wrongCells, 0) << stage.name;
        EXPECT_LE(stage.bytes * 100, stage.minimum * 115)
            << stage.name << ": " << stage.bytes << " bytes against a minimum of " << stage.minimum;
    }
}

INSTANTIATE_TEST_SUITE_P(TerminalTypes, TerminalBytes, TerminalTypes(), TerminalTypeName());

}  // namespace
