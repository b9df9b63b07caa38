// A paste into the real program on a pseudo-terminal: 10,000 characters
// with an Enter after every 50, against `cat > FILE` taking the same bytes
// on the same terminal in the same run. Counters: the milliseconds of each
// until the last line is out, their ratio, and the program's write() calls
// per key (from /proc/PID/io, printer writes included and apart).
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "program_pty.h"

namespace {

constexpr int kLines = 200;
constexpr int kLineLength = 50;

using Clock = std::chrono::steady_clock;

// `cat > catFile`, then, on the same terminal, penwick.
std::vector<std::string> CatThenPenwick(const std::string& catFile, const std::string& printout) {
    return {"/bin/sh",      "-c",    "cat > \"$1\"; exec \"$2\" --printer \"$3\"", "sh", catFile,
            PENWICK_BINARY, printout};
}
const std::vector<std::string> kEnvironment = {"TERM=xterm-256color", "LANG=C.UTF-8", "NO_COLOR"};
constexpr int kWaitMs = 20000;

// Polls until the file holds size bytes; the time that took, or -1.
double MillisecondsUntilSize(const std::string& path, uintmax_t size, Clock::time_point start) {
    auto deadline = start + std::chrono::seconds(60);
    std::error_code error;
    while (Clock::now() < deadline) {
        if (std::filesystem::file_size(path, error) >= size && !error)
            return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return -1;
}

// A count of the process's /proc/PID/io: "syscw:" (write calls), "syscr:".
long IoCount(pid_t pid, const std::string& name) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    long value = 0;
    while (io >> key >> value) {
        if (key == name) return value;
    }
    return -1;
}

void BM_PasteIntoTheRealProgram(benchmark::State& state) {
    char folderTemplate[] = "/tmp/penwick-paste-XXXXXX";
    std::string folder = mkdtemp(folderTemplate);
    std::string paste;
    std::string printed;  // what the printer must receive: every character
    for (int line = 0; line < kLines; ++line) {
        std::string text;
        for (int i = 0; i < kLineLength; ++i)
            text.push_back(static_cast<char>('A' + (line + i) % 26));
        paste += text + "\r";
        printed += text + "\r\n";
    }
    double catMs = 0;
    double pasteMs = 0;
    long writes = 0;
    long reads = 0;
    for (auto _ : state) {
        std::filesystem::remove(folder + "/cat.txt");
        std::filesystem::remove(folder + "/printout.txt");
        ProgramPty pty(CatThenPenwick(folder + "/cat.txt", folder + "/printout.txt"), kEnvironment);
        // cat first: the terminal in its own modes turns each CR into LF.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // cat to start reading
        Clock::time_point start = Clock::now();
        pty.Type(paste);
        catMs = MillisecondsUntilSize(folder + "/cat.txt", paste.size(), start);
        pty.Type("\x04");  // end of file: cat ends and penwick starts
        if (!pty.WaitFor("File?", kWaitMs)) {
            state.SkipWithError("penwick did not ask for the copy file");
            break;
        }
        pty.Type("N");
        if (!pty.WaitFor("HELP", kWaitMs)) {
            state.SkipWithError("no form screen");
            break;
        }
        pid_t program = pty.Pid();
        long writesBefore = IoCount(program, "syscw:");
        long readsBefore = IoCount(program, "syscr:");
        start = Clock::now();
        pty.Type(paste);
        pasteMs = MillisecondsUntilSize(folder + "/printout.txt", printed.size(), start);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the last present
        writes = IoCount(program, "syscw:") - writesBefore;
        std::ifstream printout(folder + "/printout.txt", std::ios::binary);
        std::string received((std::istreambuf_iterator<char>(printout)),
                             std::istreambuf_iterator<char>());
        if (received != printed) {
            state.SkipWithError("the printer did not receive every character");
            break;
        }
        reads = IoCount(program, "syscr:") - readsBefore;
    }
    double keys = static_cast<double>(paste.size());
    state.counters["catMs"] = catMs;
    state.counters["pasteMs"] = pasteMs;
    state.counters["ratioToCat"] = catMs > 0 ? pasteMs / catMs : 0;
    state.counters["writesPerKey"] = static_cast<double>(writes) / keys;
    state.counters["readsPerKey"] = static_cast<double>(reads) / keys;
    state.counters["screenWritesPerKey"] = static_cast<double>(writes - kLines) / keys;
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_PasteIntoTheRealProgram)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
