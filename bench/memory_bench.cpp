// Resident memory of the running program: the real binary on a
// pseudo-terminal, past the title and through a form of typed lines, its
// peak resident set read from /proc.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>

#include "child_process.h"
#include "printer_loopback.h"
#include "program_pty.h"
#include "scenario.h"

namespace {

// Reads what the program draws until text shows or limitMs pass.
bool ReadUntil(int master, const std::string& text, int limitMs) {
    std::string seen;
    char buffer[4096];
    for (int waited = 0; waited < limitMs;) {
        pollfd ready{master, POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0) {
            waited += 100;
            continue;
        }
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) return false;
        seen.append(buffer, static_cast<size_t>(n));
        if (seen.find(text) != std::string::npos) return true;
    }
    return false;
}

// A field of /proc/PID/status in KiB, or -1.
long StatusKiB(pid_t pid, const std::string& field) {
    std::istringstream status(FileText("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0)
            return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
    }
    return -1;
}

// How many lines the printout holds.
int PrintedLines(const std::string& path) {
    std::string text = FileText(path);
    int lines = 0;
    for (char c : text)
        lines += c == '\n';
    return lines;
}

// What /proc says of the program's memory once a form has printed.
struct Resident {
    long peak = -1;       // VmHWM
    long anonymous = -1;  // RssAnon
    long mapped = -1;     // RssFile
};

// Runs the real program on a pseudo-terminal with the printer target, types
// a form of 50 lines and reads its memory once printedLines() says all of
// them arrived; false when it never gets there.
bool MeasureAForm(const std::string& target, const std::function<int()>& printedLines,
                  Resident* resident) {
    std::string terminal;
    int master = OpenPseudoTerminal(25, 80, &terminal);
    if (master < 0) return false;
    pid_t pid = StartChild({.command = {PENWICK_BINARY, "--printer", target},
                            .environment = {"TERM=xterm-256color", "LANG=C.UTF-8"},
                            .controllingTerminal = terminal});
    // The title holds for 4.1 s of real time before the copy question.
    if (pid < 0 || !ReadUntil(master, "File?", 10000)) return false;
    (void)!write(master, "n", 1);
    for (int line = 0; line < 50; ++line) {
        const char typed[] = "PAY TO THE ORDER OF JOHN Q. PUBLIC\r";
        (void)!write(master, typed, sizeof typed - 1);
    }
    // Every line has reached the printer once it holds 50 of them.
    for (int polls = 0; polls < 3000 && printedLines() < 50; ++polls) {
        ReadUntil(master, "\a", 10);  // keeps the terminal's output drained meanwhile
    }
    bool printed = printedLines() >= 50;
    resident->peak = StatusKiB(pid, "VmHWM");
    resident->anonymous = StatusKiB(pid, "RssAnon");
    resident->mapped = StatusKiB(pid, "RssFile");
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    return printed;
}

void BM_ResidentMemoryOfARunningForm(benchmark::State& state) {
    TempFolder folder;
    std::string printout = folder.File("printout.txt");
    Resident resident;
    for (auto _ : state) {
        if (!MeasureAForm(
                printout, [&] { return PrintedLines(printout); }, &resident)) {
            state.SkipWithError("the program did not print the form");
            break;
        }
    }
    state.counters["peak_resident_KiB"] = static_cast<double>(resident.peak);
    state.counters["anonymous_KiB"] = static_cast<double>(resident.anonymous);
    state.counters["file_KiB"] = static_cast<double>(resident.mapped);
}
BENCHMARK(BM_ResidentMemoryOfARunningForm)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same form on a raw CUPS queue of a private scheduler against a file:
// the program's own peak (its request process, which holds libcups, is
// apart). The goal is at most 512 KiB over the file printer's.
void BM_ResidentMemoryWithASpoolerPrinter(benchmark::State& state) {
    if (!PrivateCupsd::Available()) {
        state.SkipWithError("cupsd is not installed");
        return;
    }
    TempFolder folder;
    std::string printout = folder.File("printout.txt");
    LoopbackPrinter device;
    PrivateCupsd cupsd;  // sets CUPS_SERVER, which the program inherits
    if (!cupsd.Started() || !cupsd.AddRawQueue("impact", device.Target())) {
        state.SkipWithError("the private scheduler did not start");
        return;
    }
    auto spooled = [&] {
        std::string received = device.Received();
        return static_cast<int>(std::count(received.begin(), received.end(), '\n'));
    };
    Resident file;
    Resident spooler;
    for (auto _ : state) {
        if (!MeasureAForm(
                printout, [&] { return PrintedLines(printout); }, &file) ||
            !MeasureAForm("cups:impact", spooled, &spooler)) {
            state.SkipWithError("the program did not print the form");
            break;
        }
    }
    state.counters["file_peak_KiB"] = static_cast<double>(file.peak);
    state.counters["spooler_peak_KiB"] = static_cast<double>(spooler.peak);
    state.counters["over_file_KiB"] = static_cast<double>(spooler.peak - file.peak);
}
BENCHMARK(BM_ResidentMemoryWithASpoolerPrinter)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
