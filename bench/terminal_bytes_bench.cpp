// The front-end's bytes on an 80 x 25 pseudo-terminal for the first steps
// of a form, beside the fewest that each terminal type's entry allows
// (tests/support/byte_minimum.h): counters <step> and <step>Minimum.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "stage_bytes.h"

namespace {

// A counter name from a step's name: "F1 to help" becomes "F1ToHelp".
std::string CounterName(const char* name) {
    std::string counter;
    bool upper = false;
    for (const char* c = name; *c != '\0'; ++c) {
        if (*c == ' ') {
            upper = true;
            continue;
        }
        counter.push_back(upper ? static_cast<char>(std::toupper(*c)) : *c);
        upper = false;
    }
    return counter;
}

void BM_TerminalBytes(benchmark::State& state, const char* term) {
    unsetenv("NO_COLOR");
    std::vector<StageBytes> stages;
    for (auto _ : state)
        stages = MeasureStages(term);
    if (stages.empty()) {
        state.SkipWithError("no terminal");
        return;
    }
    for (const StageBytes& stage : stages) {
        std::string name = CounterName(stage.name);
        state.counters[name] = static_cast<double>(stage.bytes);
        state.counters[name + "Minimum"] = static_cast<double>(stage.minimum);
    }
}
BENCHMARK_CAPTURE(BM_TerminalBytes, xterm_256color, "xterm-256color")->Iterations(1);
BENCHMARK_CAPTURE(BM_TerminalBytes, tmux_256color, "tmux-256color")->Iterations(1);
BENCHMARK_CAPTURE(BM_TerminalBytes, screen, "screen")->Iterations(1);
BENCHMARK_CAPTURE(BM_TerminalBytes, linux, "linux")->Iterations(1);
BENCHMARK_CAPTURE(BM_TerminalBytes, vt100, "vt100")->Iterations(1);

}  // namespace
