// One key through the line editor on the scripted console.
#include <benchmark/benchmark.h>

#include "scenario.h"

namespace {

// A form of many lines of typing: the time per key is the time of the run
// divided by the keys in it.
void BM_KeyThroughEditLine(benchmark::State& state) {
    std::vector<int> keys = FormWithoutCopy();
    const int lines = 200;
    for (int l = 0; l < lines; ++l) {
        keys = keys + Keys({"PAY TO THE ORDER OF JOHN Q. PUBLIC", kKeyBackspace, kKeyEnter});
    }
    keys = keys + Keys({kKeyEsc, 'N'});
    for (auto _ : state) {
        ResetScenario();
        benchmark::DoNotOptimize(RunScripted(keys));
    }
    // Seconds per key, shown in the counter column.
    state.counters["per_key"] = benchmark::Counter(
        static_cast<double>(keys.size()),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_KeyThroughEditLine)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

}  // namespace
