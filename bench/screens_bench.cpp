// The rebuild of the whole form screen after the help screen.
#include <benchmark/benchmark.h>

#include "forms/form_screen.h"
#include "forms/form_state.h"
#include "forms/line_history.h"
#include "scenario.h"

namespace {

// A full panel and a typed line: the most the rebuild ever writes.
void BM_RedrawFormScreen(benchmark::State& state) {
    StartConsoleScenario();
    ClearLineHistory();
    Text255 line(std::string(80, 'A'));
    for (int n = 1; n < 7; ++n) {
        NextHistorySlot();
        RecordHistoryLine(line);
    }
    NextHistorySlot();
    formState.currentLine = line;
    formState.lineNumber = 7;
    formState.column = 81;
    for (auto _ : state) {
        RedrawFormScreen();
        benchmark::DoNotOptimize(console.grid);
    }
}
BENCHMARK(BM_RedrawFormScreen)->Unit(benchmark::kMicrosecond);

}  // namespace
