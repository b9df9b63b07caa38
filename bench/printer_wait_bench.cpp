// How soon the real program ends when it is blocked on a stuck printer: a
// raw TCP printer that stops reading, and a CUPS scheduler stopped with
// SIGSTOP. The time is from the signal (or Ctrl-\ typed on the terminal)
// to the program's exit, with the terminal given back; the goal is under
// 100 ms.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "blocked_wait.h"
#include "child_process.h"
#include "printer_loopback.h"
#include "program_pty.h"
#include "scenario.h"

namespace {

// The real program on a pseudo-terminal of 80 x 25.
struct PtyProgram {
    pid_t pid = -1;
    int master = -1;
};

PtyProgram Start(const std::string& printer) {
    PtyProgram program;
    std::string terminal;
    program.master = OpenPseudoTerminal(25, 80, &terminal);
    if (program.master < 0) return program;
    program.pid = StartChild({.command = {PENWICK_BINARY, "--printer", printer},
                              .environment = {"TERM=xterm-256color", "LANG=C.UTF-8"},
                              .controllingTerminal = terminal});
    return program;
}

// Reads what the program draws, waiting at most limitMs for more; true
// once text has shown.
bool ReadUntil(int master, const std::string& text, int limitMs) {
    std::string seen;
    char buffer[4096];
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd ready{master, POLLIN, 0};
        if (poll(&ready, 1, 10) <= 0) continue;
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) return false;
        seen.append(buffer, static_cast<size_t>(n));
        if (!text.empty() && seen.find(text) != std::string::npos) return true;
    }
    return false;
}

// Past the title and the copy question to the form.
bool ReachTheForm(const PtyProgram& program) {
    // The title holds for 4.1 s of real time before the copy question.
    if (!ReadUntil(program.master, "File?", 10000)) return false;
    (void)!write(program.master, "n", 1);
    return ReadUntil(program.master, "HELP", 5000);
}

// Sends the end (a signal, or Ctrl-\ on the terminal when signalNumber is
// 0) and times it until the program has exited; the milliseconds, or -1.
double TimeTheEnd(const PtyProgram& program, int signalNumber) {
    auto start = std::chrono::steady_clock::now();
    if (signalNumber == 0) {
        (void)!write(program.master, "\x1c", 1);
    } else {
        kill(program.pid, signalNumber);
    }
    int status = 0;
    char buffer[4096];
    while (waitpid(program.pid, &status, WNOHANG) != program.pid) {
        // Its last drawing must not block on a full terminal.
        pollfd ready{program.master, POLLIN, 0};
        if (poll(&ready, 1, 1) > 0 && read(program.master, buffer, sizeof buffer) <= 0)
            poll(nullptr, 0, 1);
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(5)) {
            kill(program.pid, SIGKILL);
            waitpid(program.pid, &status, 0);
            return -1;
        }
    }
    std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    return took.count();
}

// Runs the timings, one program per iteration; the median and the worst
// go into the counters.
void Report(benchmark::State& state, const std::vector<double>& times) {
    if (times.empty()) return;
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    state.counters["median_ms"] = sorted[sorted.size() / 2];
    state.counters["worst_ms"] = sorted.back();
}

// A raw TCP printer that never reads: the program blocks waiting for the
// acknowledgement of a pasted line. Arguments: the signal, 0 for Ctrl-\;
// and 1 for a paste longer than the key queue.
void BM_EndWhileASocketPrinterStopsReading(benchmark::State& state) {
    int signalNumber = static_cast<int>(state.range(0));
    std::vector<double> times;
    for (auto _ : state) {
        LoopbackPrinter printer;
        printer.ReadNothing();
        PtyProgram program = Start(printer.Target());
        if (program.pid < 0 || !ReachTheForm(program)) {
            state.SkipWithError("the program did not reach the form");
            break;
        }
        // Arg 1 pastes more than the key queue holds, so that a Ctrl-\ comes
        // behind keys the program cannot take yet.
        std::string paste;
        for (int n = 0; n < (state.range(1) != 0 ? 12 : 4); ++n)
            paste += std::string(state.range(1) != 0 ? 56 : 30, '#') + "\r";
        (void)!write(program.master, paste.data(), paste.size());
        bool blocked = false;
        for (int tries = 0; tries < 100 && !blocked; ++tries) {
            ReadUntil(program.master, "", 5);
            blocked = WaitUntilPollingOn(program.pid, "socket:", 50) && printer.Unread() > 0;
        }
        double took = blocked ? TimeTheEnd(program, signalNumber) : -1;
        close(program.master);
        if (took < 0) {
            state.SkipWithError("the program did not block, or did not end");
            break;
        }
        state.SetIterationTime(took / 1000);
        times.push_back(took);
    }
    Report(state, times);
}
BENCHMARK(BM_EndWhileASocketPrinterStopsReading)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({SIGTERM, 0})
    ->Args({SIGHUP, 0})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A CUPS scheduler stopped while a line is sent: the program waits for
// the request's child. Argument: the signal, 0 for Ctrl-\.
void BM_EndWhileTheSchedulerIsFrozen(benchmark::State& state) {
    if (!PrivateCupsd::Available()) {
        state.SkipWithError("cupsd is not installed");
        return;
    }
    int signalNumber = static_cast<int>(state.range(0));
    LoopbackPrinter device;
    PrivateCupsd cupsd;  // sets CUPS_SERVER, which the program inherits
    if (!cupsd.Started() || !cupsd.AddRawQueue("impact", device.Target())) {
        state.SkipWithError("the private scheduler did not start");
        return;
    }
    std::vector<double> times;
    for (auto _ : state) {
        PtyProgram program = Start("cups:impact");
        if (program.pid < 0 || !ReachTheForm(program)) {
            state.SkipWithError("the program did not reach the form");
            break;
        }
        (void)!write(program.master, "FROZEN", 6);
        ReadUntil(program.master, "FROZEN", 2000);
        cupsd.Freeze();
        (void)!write(program.master, "\r", 1);
        bool blocked = false;
        for (int tries = 0; tries < 100 && !blocked; ++tries) {
            ReadUntil(program.master, "", 5);
            blocked = WaitUntilPollingOn(program.pid, "pipe:", 50);
        }
        double took = blocked ? TimeTheEnd(program, signalNumber) : -1;
        cupsd.Thaw();
        close(program.master);
        if (took < 0) {
            state.SkipWithError("the program did not block, or did not end");
            break;
        }
        state.SetIterationTime(took / 1000);
        times.push_back(took);
    }
    Report(state, times);
}
BENCHMARK(BM_EndWhileTheSchedulerIsFrozen)
    ->Arg(0)
    ->Arg(SIGTERM)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A terminal whose output is never read: keys typed one by one as the
// program waits, each line followed by the help screen and back, until the
// screen it draws fills what the terminal holds and it waits to write. The
// time is from the signal to the exit, the terminal still not read.
// Argument: the signal.
void BM_EndWhileTheTerminalIsNotRead(benchmark::State& state) {
    int signalNumber = static_cast<int>(state.range(0));
    std::vector<double> times;
    for (auto _ : state) {
        TempFolder folder;
        PtyProgram program = Start(folder.File("printout"));
        if (program.pid < 0 || !ReachTheForm(program)) {
            state.SkipWithError("the program did not reach the form");
            break;
        }
        const std::string strokes[] = {"NOT READ\r", "\x1bOP", "q"};
        for (int n = 0; n < 300; ++n) {
            WaitUntilPollingOn(program.pid, "/dev/tty", 2000);
            const std::string& stroke = strokes[n % 3];
            (void)!write(program.master, stroke.data(), stroke.size());
        }
        auto start = std::chrono::steady_clock::now();
        kill(program.pid, signalNumber);
        int status = 0;
        while (waitpid(program.pid, &status, WNOHANG) != program.pid) {
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(5)) {
                kill(program.pid, SIGKILL);
                waitpid(program.pid, &status, 0);
                status = -1;
                break;
            }
            poll(nullptr, 0, 0);
        }
        std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        close(program.master);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 128 + signalNumber) {
            state.SkipWithError("the program did not end with the signal's status");
            break;
        }
        state.SetIterationTime(took.count() / 1000);
        times.push_back(took.count());
    }
    Report(state, times);
}
BENCHMARK(BM_EndWhileTheTerminalIsNotRead)
    ->Arg(SIGTERM)
    ->Arg(SIGHUP)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
