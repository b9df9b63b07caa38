// Long runs of the real program, in their own binary (penwick_soak_bench)
// because they take minutes of real time: 100,000 lines typed on a pty to
// a socket printer that drops idle connections, and how fast a stuck
// printer gives way to Ctrl-Break and the termination signals.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "program_pty.h"
#include "scenario.h"

#ifndef PENWICK_SOAK_LINES
#define PENWICK_SOAK_LINES 100000
#endif

namespace {

using Clock = std::chrono::steady_clock;

// A raw TCP printer on 127.0.0.1 that closes a connection after idleMs
// without a byte, as many network printers do, and keeps every byte.
class IdleClosingPrinter {
  public:
    explicit IdleClosingPrinter(int idleMs) : idleMs_(idleMs) {
        listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(listenFd_, reinterpret_cast<sockaddr*>(&address), length);
        listen(listenFd_, 4);
        getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Run(); });
    }
    ~IdleClosingPrinter() {
        stop_ = true;
        thread_.join();
        close(listenFd_);
    }
    std::string Target() const { return "socket://127.0.0.1:" + std::to_string(port_); }
    size_t ReceivedSize() {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_.size();
    }
    std::string Received() {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }
    int Connections() const { return connections_; }

  private:
    void Run() {
        int connection = -1;
        auto lastByte = Clock::now();
        char buffer[65536];
        while (!stop_) {
            pollfd watched[2] = {{listenFd_, POLLIN, 0}, {connection, POLLIN, 0}};
            poll(watched, 2, 5);
            if (connection < 0 && (watched[0].revents & POLLIN) != 0) {
                connection = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
                if (connection >= 0) ++connections_;
                lastByte = Clock::now();
                continue;
            }
            if (connection >= 0 && (watched[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                ssize_t n = recv(connection, buffer, sizeof buffer, 0);
                if (n > 0) {
                    std::lock_guard<std::mutex> lock(mutex_);
                    received_.append(buffer, static_cast<size_t>(n));
                    lastByte = Clock::now();
                    continue;
                }
                close(connection);
                connection = -1;
                continue;
            }
            if (connection >= 0 && Clock::now() - lastByte >= std::chrono::milliseconds(idleMs_)) {
                close(connection);
                connection = -1;
            }
        }
        if (connection >= 0) close(connection);
    }

    int idleMs_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::mutex mutex_;
    std::string received_;
    std::thread thread_;
};

// The real program on a pty of 80 x 25.
struct RunningProgram {
    ProgramPty pty;

    explicit RunningProgram(const std::string& printer)
        : pty({PENWICK_BINARY, "--printer", printer}, {"TERM=xterm-256color", "LANG=C.UTF-8"}) {}
    pid_t Pid() const { return pty.Pid(); }
    // Waits until text shows, for at most limitMs.
    bool DrainUntil(const std::string& text, int limitMs) { return pty.WaitFor(text, limitMs); }
    void Type(const std::string& keys) const { pty.Type(keys); }
    // Waits for the program's end; its exit status (-1 for a signal).
    int Wait() {
        int status = pty.Wait();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

// A field of /proc/PID/status in KiB, or -1.
long StatusKiB(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0)
            return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
    }
    return -1;
}

// How many descriptors the process has open.
int OpenDescriptors(pid_t pid) {
    DIR* folder = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
    if (folder == nullptr) return -1;
    int count = 0;
    while (dirent* entry = readdir(folder))
        count += entry->d_name[0] != '.';
    closedir(folder);
    return count;
}

// Line n as typed: fixed width, so the printer's byte count tells the lines.
std::string NumberedLine(int n) {
    char text[32];
    std::snprintf(text, sizeof text, "SOAK LINE %06d", n);
    return text;
}
constexpr size_t kLineBytes = 16 + 2;  // the text and CR LF

void BM_SoakOnAnIdleClosingSocket(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    constexpr int kBatch = 100;
    constexpr int kPauseMs = 100;
    constexpr int kIdleCloseMs = 50;
    constexpr int kEarlyLines = 1000;
    long peakEarly = -1, peakEnd = -1;
    int fdsEarly = -1, fdsEnd = -1;
    int connections = 0;
    bool inOrder = false;
    for (auto _ : state) {
        IdleClosingPrinter printer(kIdleCloseMs);
        RunningProgram program(printer.Target());
        // The title holds for 4.1 s of real time before the copy question.
        if (program.Pid() < 0 || !program.DrainUntil("File?", 15000)) {
            state.SkipWithError("the program did not reach the copy-file question");
            return;
        }
        program.Type("n");
        // Words come one by one between colour changes.
        if (!program.DrainUntil("HELP", 5000)) {
            state.SkipWithError("no form screen");
            return;
        }
        auto typingStarted = Clock::now();
        for (int done = 0; done < lines;) {
            std::string batch;
            for (int i = 0; i < kBatch && done + i < lines; ++i)
                batch += NumberedLine(done + i + 1) + "\r";
            program.Type(batch);
            done += kBatch;
            if (done > lines) done = lines;
            // Every line of the batch reaches the printer before the pause.
            auto deadline = Clock::now() + std::chrono::seconds(30);
            while (printer.ReceivedSize() < static_cast<size_t>(done) * kLineBytes &&
                   Clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (printer.ReceivedSize() < static_cast<size_t>(done) * kLineBytes) {
                state.SkipWithError("lines stopped arriving");
                return;
            }
            if (done == kEarlyLines) {
                peakEarly = StatusKiB(program.Pid(), "VmHWM");
                fdsEarly = OpenDescriptors(program.Pid());
            }
            // What it drew is not looked at again.
            program.pty.Forget();
            // The pause, long enough for the printer to drop the connection.
            std::this_thread::sleep_for(std::chrono::milliseconds(kPauseMs));
        }
        state.counters["typing_s"] =
            std::chrono::duration<double>(Clock::now() - typingStarted).count();
        peakEnd = StatusKiB(program.Pid(), "VmHWM");
        fdsEnd = OpenDescriptors(program.Pid());
        program.Type("\x1b");  // Esc in column 1 ends the form
        if (!program.DrainUntil("ANOTHER", 5000)) {
            state.SkipWithError("no another-form question");
            return;
        }
        program.Type("n");
        int status = program.Wait();
        if (status != 0) {
            state.SkipWithError(("exit status " + std::to_string(status)).c_str());
            return;
        }
        std::string expected;
        expected.reserve(static_cast<size_t>(lines) * kLineBytes + 2);
        for (int n = 1; n <= lines; ++n)
            expected += NumberedLine(n) + "\r\n";
        inOrder = printer.Received() == expected;
        connections = printer.Connections();
    }
    if (!inOrder) state.SkipWithError("the printer did not get every line once and in order");
    state.counters["lines"] = lines;
    state.counters["connections"] = connections;
    state.counters["VmHWM_KiB_at_1000"] = static_cast<double>(peakEarly);
    state.counters["VmHWM_KiB_at_end"] = static_cast<double>(peakEnd);
    state.counters["fds_at_1000"] = fdsEarly;
    state.counters["fds_at_end"] = fdsEnd;
}
BENCHMARK(BM_SoakOnAnIdleClosingSocket)
    ->Arg(PENWICK_SOAK_LINES)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// A FIFO printer whose reader never reads, filled to the brim.
struct StuckFifo {
    TempFolder folder;
    std::string path = folder.File("lp0");
    int reader = -1;
    StuckFifo() {
        mkfifo(path.c_str(), 0600);
        reader = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        char block[4096];
        std::memset(block, 'x', sizeof block);
        while (write(writer, block, sizeof block) > 0) {
        }
        while (write(writer, block, 1) > 0) {
        }
        close(writer);
    }
    ~StuckFifo() { close(reader); }
};

// Lines of 60 characters typed ahead, count of them or (0) just over 1 MiB.
std::string TypedAheadLines(int count) {
    std::string typed;
    for (int n = 1; count != 0 ? n <= count : typed.size() < (size_t{1} << 20); ++n)
        typed += NumberedLine(n) + std::string(44, '#') + "\r";
    return typed;
}

// From a Ctrl-Break or signal to the end of a program stuck on its printer
// (the terminal restored and the process gone): range 0 is the Ctrl-\ key,
// else the signal number; range 1 the lines typed ahead into the stuck
// printer before it (0: 1 MiB of them; -1: none), timed from the Ctrl-\.
void BM_StuckPrinterEndsAt(benchmark::State& state) {
    const int how = static_cast<int>(state.range(0));
    const bool typedAhead = state.range(1) >= 0;
    const std::string ahead = typedAhead ? TypedAheadLines(static_cast<int>(state.range(1))) : "";
    double worstMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        StuckFifo fifo;
        RunningProgram program(fifo.path);
        if (program.Pid() < 0 || !program.DrainUntil("File?", 15000)) {
            state.SkipWithError("the program did not reach the copy-file question");
            return;
        }
        program.Type("n");
        program.DrainUntil("HELP", 5000);
        program.Type("STUCK\r");
        // Blocked once it has drawn the empty typing row and waits in ppoll.
        for (int looks = 0; looks < 5000; ++looks) {
            std::ifstream syscall("/proc/" + std::to_string(program.Pid()) + "/syscall");
            long number = -1;
            if (syscall >> number && number == SYS_ppoll) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The paste is read on while the printer holds the program.
        if (typedAhead) program.Type(ahead);
        state.ResumeTiming();
        auto start = Clock::now();
        if (how == 0) {
            program.Type("\x1c");
        } else {
            kill(program.Pid(), how);
        }
        int status = program.Wait();
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (ms > worstMs) worstMs = ms;
        int expected = how == 0 || how == SIGINT ? 255 : 128 + how;
        if (status != expected) {
            state.SkipWithError(("exit status " + std::to_string(status)).c_str());
            return;
        }
    }
    state.counters["worst_ms"] = worstMs;
}
BENCHMARK(BM_StuckPrinterEndsAt)
    ->Args({0, -1})
    ->Args({SIGINT, -1})
    ->Args({SIGTERM, -1})
    ->Args({SIGHUP, -1})
    ->Args({0, 900})
    ->Args({0, 0})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
