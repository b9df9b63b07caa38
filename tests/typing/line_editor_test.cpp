// The line editor through the whole program on the scripted console.
#include "typing/line_editor.h"

#include <gtest/gtest.h>

#include "forms/form_state.h"
#include "scenario.h"

namespace {

TEST(LineEditor, EnterPrintsTheLineWithCrLf) {
    ResetScenario();
    int status = RunScripted(FormWithoutCopy() + Keys({"PAY TO", kKeyEnter, kKeyEsc, 'N'}));
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(scripted.exhausted);
    EXPECT_EQ(PrintedBytes(), "PAY TO\r\n");
}

}  // namespace
