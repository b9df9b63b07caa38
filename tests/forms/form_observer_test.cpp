// The driver's observer hooks: a harness that watches the forms loop sees
// every line once it is done, and the copy file right after its creation
// and right before its close, in the order the program makes them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms/form_state.h"
#include "forms/program_driver.h"
#include "guards.h"
#include "scenario.h"

namespace {

std::vector<std::string> seen;
std::string copyPath;

// What the copy file holds at a hook, or "-" when there is none yet.
std::string CopyNow() {
    bool found = false;
    std::string text = FileText(copyPath, &found);
    return found ? text : "-";
}

void LineDone() {
    seen.push_back("line " + std::string(formState.lastLine.View()) + " | " + CopyNow());
}
void CopyCreated() {
    seen.push_back("created | " + CopyNow());
}
void CopyClosing() {
    seen.push_back("closing | " + CopyNow());
}

class FormObserverHooks : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetScenario();
        seen.clear();
        copyPath = folder.File("copy.txt");
    }
    TempFolder folder;
    ValueGuard<FormObserver> hooks{formObserver,
                                   {
                                       .lineDone = LineDone,
                                       .copyCreated = CopyCreated,
                                       .copyClosing = CopyClosing,
                                   }};
};

TEST_F(FormObserverHooks, SeeEveryLineAndTheCopyFileOfEachFormInOrder) {
    std::vector<int> keys =
        Keys({'Y', copyPath.c_str(), kKeyEnter, "ONE", kKeyEnter, kKeyCtrlF, kKeyEsc, 'Y', 'Y',
              copyPath.c_str(), kKeyEnter, "TWO", kKeyEnter, kKeyEsc, 'N'});
    EXPECT_EQ(RunScripted(keys), 0);
    const std::vector<std::string> expected = {
        "created | ",
        "line ONE | ONE\r\n",
        "line  | ONE\r\n\r\n",
        "line  | ONE\r\n\r\n\r\n",
        "closing | ONE\r\n\r\n\r\n",
        "created | ",
        "line TWO | TWO\r\n",
        "line  | TWO\r\n\r\n",
        "closing | TWO\r\n\r\n",
    };
    EXPECT_EQ(seen, expected);
}

TEST_F(FormObserverHooks, AFormWithoutACopySeesOnlyItsLines) {
    EXPECT_EQ(RunScripted(FormWithoutCopy() + Keys({"A", kKeyEnter, "B", kKeyEnter, kKeyEsc, 'N'})),
              0);
    const std::vector<std::string> expected = {"line A | -", "line B | -", "line  | -"};
    EXPECT_EQ(seen, expected);
}

TEST_F(FormObserverHooks, UnsetHooksAreSkipped) {
    formObserver.copyCreated = nullptr;
    formObserver.lineDone = nullptr;
    EXPECT_EQ(RunScripted(Keys({'Y', copyPath.c_str(), kKeyEnter, "A", kKeyEnter, kKeyEsc, 'N'})),
              0);
    const std::vector<std::string> expected = {"closing | A\r\n\r\n"};
    EXPECT_EQ(seen, expected);
}

}  // namespace
