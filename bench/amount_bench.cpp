// AmountToWords for valid amounts, and a count of heap allocations made
// while it runs.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "amount/amount_wording.h"
#include "forms/form_state.h"
#include "scripted_console.h"

namespace {

std::atomic<bool> countingAllocations{false};
std::atomic<long> allocations{0};

}  // namespace

// Counts every allocation of the benchmark binary while counting is on. The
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

// A spread of valid amounts: every length of the integer part, zero groups,
// rounding into the next place, and the longest wording.
constexpr double kAmounts[] = {1.00,      45.10,     123.45,    1005,      99.999,
                               10100.5,   120005.50, 373373.73, 999999.99, 2.675,
                               100000.01, 7.05,      54321.987, 880088.08, 3.14159};

void BM_AmountToWords(benchmark::State& state) {
    ResetScriptedConsole();
    StartConsole(&scriptedConsoleDevice);
    ResetProgramState();
    size_t next = 0;
    allocations = 0;
    countingAllocations = true;
    for (auto _ : state) {
        AmountToWords(kAmounts[next]);
        benchmark::DoNotOptimize(formState.amountWords);
        next = next + 1 == std::size(kAmounts) ? 0 : next + 1;
    }
    countingAllocations = false;
    state.counters["heap_allocations"] = static_cast<double>(allocations.load());
    if (allocations.load() != 0) state.SkipWithError("AmountToWords allocated");
}
BENCHMARK(BM_AmountToWords)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace
