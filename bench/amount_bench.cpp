// AmountToWords for valid amounts, and a count of heap allocations made
// while it runs.
#include <benchmark/benchmark.h>

#include "allocation_count.h"
#include "amount/amount_wording.h"
#include "forms/form_state.h"
#include "scenario.h"

namespace {

// A spread of valid amounts: every length of the integer part, zero groups,
// rounding into the next place, and the longest wording.
constexpr double kAmounts[] = {1.00,      45.10,     123.45,    1005,      99.999,
                               10100.5,   120005.50, 373373.73, 999999.99, 2.675,
                               100000.01, 7.05,      54321.987, 880088.08, 3.14159};

void BM_AmountToWords(benchmark::State& state) {
    StartConsoleScenario(ConsoleStart::kConsoleOnly);
    size_t next = 0;
    StartCountingAllocations();
    for (auto _ : state) {
        AmountToWords(kAmounts[next]);
        benchmark::DoNotOptimize(formState.amountWords);
        next = next + 1 == std::size(kAmounts) ? 0 : next + 1;
    }
    long allocations = StopCountingAllocations();
    state.counters["heap_allocations"] = static_cast<double>(allocations);
    if (allocations != 0) state.SkipWithError("AmountToWords allocated");
}
BENCHMARK(BM_AmountToWords)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace
