// How long a printed line takes to reach the printer: from PrintLine to the
// last byte at a raw TCP printer on loopback, directly and through a
// private CUPS scheduler (its own job handling included), and the same
// line sent by libcups in this process on one connection, the floor that
// the program's request process is held to.
#include <benchmark/benchmark.h>
#include <cups/cups.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/failure.h"
#include "platform/printer.h"
#include "printer/printer_backends.h"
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

// The median loopback round trip of a line-sized message: sent on one TCP
// connection, echoed back by a thread, as a printer's ack comes back from
// the thread that reads it. In milliseconds, or -1.
double LoopbackRoundTripMs(size_t size, int trips) {
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(listener);
        return -1;
    }
    int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(client);
        close(listener);
        return -1;
    }
    int server = accept(listener, nullptr, nullptr);
    close(listener);
    int on = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    std::thread echo([server, size] {
        std::vector<char> buffer(size);
        for (;;) {
            ssize_t got = recv(server, buffer.data(), buffer.size(), MSG_WAITALL);
            if (got <= 0 || send(server, buffer.data(), static_cast<size_t>(got), 0) != got) return;
        }
    });
    std::vector<char> message(size, 'R');
    std::vector<double> ms;
    for (int trip = 0; trip < trips; ++trip) {
        auto start = std::chrono::steady_clock::now();
        if (send(client, message.data(), size, 0) != static_cast<ssize_t>(size) ||
            recv(client, message.data(), size, MSG_WAITALL) != static_cast<ssize_t>(size))
            break;
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    shutdown(client, SHUT_RDWR);
    echo.join();
    close(client);
    close(server);
    if (ms.empty()) return -1;
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

// Pastes lines of 60 characters to a raw TCP printer on loopback, as a
// typist's paste reaches PrintLine; the milliseconds a line, until the form
// has ended and the printer has every byte, or -1.
double PasteMsPerLine(int lines) {
    LoopbackPrinter printer;
    ResetScenario();
    ConfigurePrinter(SettingFor(printer.Target()));
    Text255 line(std::string(60, 'P'));
    try {
        OpenPrinter();
        if (QueryPrinterStatus(0) != kStatusReady) return -1;
        auto start = std::chrono::steady_clock::now();
        for (int n = 0; n < lines; ++n)
            PrintLine(line);
        EndPrinterForm();
        if (!printer.WaitForBytes(static_cast<size_t>(lines) * 62, 10000)) return -1;
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                   .count() /
               lines;
    } catch (const ProgramEnd&) {
        return -1;
    }
}

// The middle value of what was measured.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A 1,000-line paste to a raw TCP printer, each line waiting for the
// printer's ack of the one before: with the kernel's acknowledgement events
// and with the polling left for kernels that refuse them, each against the
// loopback round trip measured just before and after it, interleaved in
// one run; medians of the rounds. Goal: at most 1.5 round trips a line
// with the events.
void BM_SocketPasteInRoundTrips(benchmark::State& state) {
    constexpr int kLines = 1000;
    std::vector<double> roundTrips, events, polling, eventTrips, pollingTrips;
    for (auto _ : state) {
        double before = LoopbackRoundTripMs(62, 1000);
        socketAckEventsAllowed = true;
        double withEvents = PasteMsPerLine(kLines);
        double between = LoopbackRoundTripMs(62, 1000);
        socketAckEventsAllowed = false;
        double withPolling = PasteMsPerLine(kLines);
        socketAckEventsAllowed = true;
        double after = LoopbackRoundTripMs(62, 1000);
        if (before <= 0 || between <= 0 || after <= 0 || withEvents <= 0 || withPolling <= 0) {
            state.SkipWithError("the loopback printer did not take the paste");
            return;
        }
        roundTrips.push_back(between);
        events.push_back(withEvents);
        polling.push_back(withPolling);
        eventTrips.push_back(withEvents * 2 / (before + between));
        pollingTrips.push_back(withPolling * 2 / (between + after));
    }
    state.counters["round_trip_ms"] = Median(roundTrips);
    state.counters["events_ms_per_line"] = Median(events);
    state.counters["polling_ms_per_line"] = Median(polling);
    state.counters["events_round_trips"] = Median(eventTrips);
    state.counters["polling_round_trips"] = Median(pollingTrips);
}
BENCHMARK(BM_SocketPasteInRoundTrips)->Iterations(9)->Unit(benchmark::kMillisecond);

}  // namespace
