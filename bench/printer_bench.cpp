// How long a printed line takes to reach the printer: from PrintLine to the
// last byte at a raw TCP printer on loopback, directly and through a
// private CUPS scheduler (its own job handling included), and the same
// line sent by libcups in this process on one connection, the floor that
// the program's request process is held to.
#include <benchmark/benchmark.h>
#include <cups/cups.h>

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

// A private scheduler with the raw queue "bench" whose device is printer;
// null, with the benchmark skipped, when there can be none.
std::unique_ptr<PrivateCupsd> StartScheduler(benchmark::State& state, LoopbackPrinter& printer) {
    if (!PrivateCupsd::Available()) {
        state.SkipWithError("cupsd is not installed");
        return nullptr;
    }
    auto cupsd = std::make_unique<PrivateCupsd>();
    if (!cupsd->Started() || !cupsd->AddRawQueue("bench", printer.Target())) {
        state.SkipWithError("the private scheduler did not start");
        return nullptr;
    }
    return cupsd;
}

// A line as one job on a raw CUPS queue: the goal is under 50 ms (median).
void BM_SpooledLineReachesThePrinter(benchmark::State& state) {
    LoopbackPrinter printer;
    std::unique_ptr<PrivateCupsd> cupsd = StartScheduler(state, printer);
    if (cupsd == nullptr) return;
    ResetScenario();
    ConfigurePrinter(SettingFor("cups:bench"));
    TimeLines(state, printer, 10000);
}
BENCHMARK(BM_SpooledLineReachesThePrinter)
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);

// The floor: the line as one raw job made by libcups here, on a connection
// kept open, as a client that needs no bound on its waits would send it.
double LibcupsLineSeconds(http_t* http, LoopbackPrinter& printer, size_t expected) {
    std::string bytes = kLine + "\r\n";
    auto start = std::chrono::steady_clock::now();
    int job = cupsCreateJob(http, "bench", "floor", 0, nullptr);
    if (job == 0 ||
        cupsStartDocument(http, "bench", job, "line", CUPS_FORMAT_RAW, 1) != HTTP_STATUS_CONTINUE ||
        cupsWriteRequestData(http, bytes.data(), bytes.size()) != HTTP_STATUS_CONTINUE ||
        cupsFinishDocument(http, "bench") > IPP_STATUS_OK_EVENTS_COMPLETE ||
        !printer.WaitForBytes(expected, 10000))
        return -1;
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return took.count();
}

// The program's line (through its request process) and the floor's, taken
// in turn on the same scheduler and queue; the goal is a program median
// within 1.1 times the floor's.
void BM_SpooledLineAgainstTheLibcupsFloor(benchmark::State& state) {
    LoopbackPrinter printer;
    std::unique_ptr<PrivateCupsd> cupsd = StartScheduler(state, printer);
    if (cupsd == nullptr) return;
    http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                5000, nullptr);
    ResetScenario();
    ConfigurePrinter(SettingFor("cups:bench"));
    std::vector<double> program;
    std::vector<double> floor;
    size_t expected = 0;
    Text255 line(kLine);
    try {
        OpenPrinter();
        for (auto _ : state) {
            expected += kLine.size() + 2;
            auto start = std::chrono::steady_clock::now();
            PrintLine(line);
            if (!printer.WaitForBytes(expected, 10000)) break;
            std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            program.push_back(took.count());
            expected += kLine.size() + 2;
            double direct = http != nullptr ? LibcupsLineSeconds(http, printer, expected) : -1;
            if (direct < 0) break;
            floor.push_back(direct);
            state.SetIterationTime(took.count());
        }
    } catch (const ProgramEnd& end) {
        state.SkipWithError(("the printer failed with " + std::to_string(end.status)).c_str());
    }
    if (http != nullptr) httpClose(http);
    if (program.size() != floor.size() || floor.empty()) {
        state.SkipWithError("a line did not arrive");
        return;
    }
    std::sort(program.begin(), program.end());
    std::sort(floor.begin(), floor.end());
    double programMedian = program[program.size() / 2] * 1000;
    double floorMedian = floor[floor.size() / 2] * 1000;
    state.counters["program_median_ms"] = programMedian;
    state.counters["floor_median_ms"] = floorMedian;
    state.counters["times_the_floor"] = programMedian / floorMedian;
}
BENCHMARK(BM_SpooledLineAgainstTheLibcupsFloor)
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);

}  // namespace
