// The core allocates nothing while a form is typed.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "forms/program_driver.h"
#include "scenario.h"

namespace {

std::atomic<bool> countingAllocations{false};
std::atomic<long> allocations{0};

}  // namespace

// Counts every allocation of the test binary while counting is on. The
// replacements pair malloc with free, which GCC cannot see through.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    if (countingAllocations.load(std::memory_order_relaxed)) ++allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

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
    ScriptKeys(keys);
    scripted.waits.reserve(64);
    scripted.waitKeyIndex.reserve(64);
    allocations = 0;
    countingAllocations = true;
    int status = RunProgram(&scriptedConsoleDevice);
    countingAllocations = false;
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(scripted.exhausted);
    EXPECT_EQ(allocations.load(), 0);
    EXPECT_FALSE(PrintedBytes().empty());
}

}  // namespace
