// AmountToWords for valid amounts, and a count of heap allocations made
// while it runs.
#include <benchmark/benchmark.h>

#include <vector>

#include "allocation_count.h"
#include "amount/amount_wording.h"
#include "random_amounts.h"

namespace {

// Random valid amounts in turn, so that neither the lengths of the words nor
// the number of digits can be learnt by the branch predictor from a short cycle.
void BM_AmountToWords(benchmark::State& state) {
    std::vector<double> amounts;
    for (int64_t cents : RandomAmountCents())
        amounts.push_back(AmountOfCents(cents));
    size_t next = 0;
    StartCountingAllocations();
    for (auto _ : state) {
        AmountWording wording = AmountToWords(amounts[next]);
        benchmark::DoNotOptimize(wording);
        next = next + 1 == amounts.size() ? 0 : next + 1;
    }
    long allocations = StopCountingAllocations();
    state.counters["heap_allocations"] = static_cast<double>(allocations);
    if (allocations != 0) state.SkipWithError("AmountToWords allocated");
}
BENCHMARK(BM_AmountToWords)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace
