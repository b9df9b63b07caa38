// The core allocates nothing while a form is typed.
#include <gtest/gtest.h>

#include <string>

#include "allocation_count.h"
#include "forms/program_driver.h"
#include "scenario.h"

namespace {

// Guards the test below against passing because nothing is counted.
TEST(NoHeap, TheCounterSeesAnAllocation) {
    StartCountingAllocations();
    // The string object itself comes from the heap, and 100 characters usually need a second block
    // for the text, hence at least 1 and not an exact count.
    auto* probe = new std::string(100, 'x');
    long allocations = StopCountingAllocations();
    delete probe;
    EXPECT_GE(allocations, 1);
}

TEST(NoHeap, AScriptedFormAllocatesNothing) {
    TempFolder folder;
    std::string path = folder.File("copy.txt");
    ResetScenario();
    std::vector<int> keys = Keys({'Y', path.c_str(), kKeyEnter});
    for (int line = 0; line < 30; ++line) {
        keys = keys + Keys({"PAY TO THE ORDER OF", F(4), "JOHN Q. PUBLIC", kKeyBackspace, F(1), 'x',
                            kKeyEnter, kKeyCtrlF});
    }
    keys = keys + Keys({"LAST", kKeyEsc, kKeyEnter, 'N'});
    // The script is loaded and the two records get room for 64 entries before counting starts,
    // because growth of the harness would otherwise count against the program.
    ScriptKeys(keys);
    scripted.waits.reserve(64);
    scripted.waitKeyIndex.reserve(64);
    StartCountingAllocations();
    int status = RunProgram(&scriptedConsoleDevice);
    long allocations = StopCountingAllocations();
    EXPECT_EQ(status, 0);
    // A run cut short would count too little, so the script must have lasted to the end and
    // something must have been printed.
    EXPECT_FALSE(scripted.exhausted);
    EXPECT_EQ(allocations, 0);
    EXPECT_FALSE(PrintedBytes().empty());
}

}  // namespace
