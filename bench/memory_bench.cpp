// Resident memory of the running program: the real binary on a
// pseudo-terminal, past the title and through a form of typed lines, its
// peak resident set read from /proc.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <sstream>
#include <string>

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

void BM_ResidentMemoryOfARunningForm(benchmark::State& state) {
    TempFolder folder;
    std::string printout = folder.File("printout.txt");
    long peak = -1;
    long anonymous = -1;
    long mapped = -1;
    for (auto _ : state) {
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        int master = -1;
        pid_t pid = forkpty(&master, nullptr, nullptr, &size);
        if (pid == 0) {
            setenv("TERM", "xterm-256color", 1);
            setenv("LANG", "C.UTF-8", 1);
            execl(PENWICK_BINARY, PENWICK_BINARY, "--printer", printout.c_str(), nullptr);
            _exit(127);
        }
        // The title holds for 4.1 s of real time before the copy question.
        if (pid < 0 || !ReadUntil(master, "File?", 10000)) {
            state.SkipWithError("the program did not reach the copy-file question");
            break;
        }
        (void)!write(master, "n", 1);
        for (int line = 0; line < 50; ++line) {
            const char typed[] = "PAY TO THE ORDER OF JOHN Q. PUBLIC\r";
            (void)!write(master, typed, sizeof typed - 1);
        }
        // Every line has reached the file printer once it holds 50 of them.
        for (int polls = 0; polls < 1000 && PrintedLines(printout) < 50; ++polls) {
            ReadUntil(master, "\a", 10);  // keeps the terminal's output drained meanwhile
        }
        peak = StatusKiB(pid, "VmHWM");
        anonymous = StatusKiB(pid, "RssAnon");
        mapped = StatusKiB(pid, "RssFile");
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        close(master);
    }
    state.counters["peak_resident_KiB"] = static_cast<double>(peak);
    state.counters["anonymous_KiB"] = static_cast<double>(anonymous);
    state.counters["file_KiB"] = static_cast<double>(mapped);
}
BENCHMARK(BM_ResidentMemoryOfARunningForm)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
