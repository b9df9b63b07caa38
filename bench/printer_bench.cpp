// How long a printed line takes to reach the printer: from PrintLine to the
// last byte at a raw TCP printer on loopback, directly and through a
// private CUPS scheduler (its own job handling included).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/printer.h"
#include "printer_loopback.h"
#include "scenario.h"

namespace {

const std::string kLine = "PAY TO THE ORDER OF ONE HUNDRED TWENTYTHREE & 45/100";

// Sends lines to the configured printer, timing each until the listener has
// it all; the median goes into the counters, the times into the report.
void TimeLines(benchmark::State& state, LoopbackPrinter& printer, int arrivalLimitMs) {
    Text255 line(kLine);
    size_t expected = printer.Received().size();
    std::vector<double> seconds;
    try {
        OpenPrinter();
        if (QueryPrinterStatus(0) != kStatusReady) {
            state.SkipWithError("the printer is not ready");
            return;
        }
        for (auto _ : state) {
            expected += kLine.size() + 2;
            auto start = std::chrono::steady_clock::now();
            PrintLine(line);
            if (!printer.WaitForBytes(expected, arrivalLimitMs)) {
                state.SkipWithError("a line did not arrive");
                return;
            }
            std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            state.SetIterationTime(took.count());
            seconds.push_back(took.count());
        }
    } catch (const ProgramEnd& end) {
        state.SkipWithError(("the printer failed with " + std::to_string(end.status)).c_str());
        return;
    }
    std::sort(seconds.begin(), seconds.end());
    if (!seconds.empty()) state.counters["median_ms"] = seconds[seconds.size() / 2] * 1000;
}

// A line on a raw TCP printer: the goal is under 1 ms (median).
void BM_SocketLineReachesThePrinter(benchmark::State& state) {
    LoopbackPrinter printer;
    ResetScenario();
    ConfigurePrinter(SettingFor(printer.Target()));
    TimeLines(state, printer, 1000);
}
BENCHMARK(BM_SocketLineReachesThePrinter)
    ->UseManualTime()
    ->Iterations(2000)
    ->Unit(benchmark::kMicrosecond);

// A line as one job on a raw CUPS queue: the goal is under 50 ms (median).
void BM_SpooledLineReachesThePrinter(benchmark::State& state) {
    if (!PrivateCupsd::Available()) {
        state.SkipWithError("cupsd is not installed");
        return;
    }
    LoopbackPrinter printer;
    auto cupsd = std::make_unique<PrivateCupsd>();
    if (!cupsd->Started() || !cupsd->AddRawQueue("bench", printer.Target())) {
        state.SkipWithError("the private scheduler did not start");
        return;
    }
    ResetScenario();
    ConfigurePrinter(SettingFor("cups:bench"));
    TimeLines(state, printer, 10000);
}
BENCHMARK(BM_SpooledLineReachesThePrinter)
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);

}  // namespace
