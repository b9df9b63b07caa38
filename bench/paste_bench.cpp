// A paste into the real program on a pseudo-terminal: 10,000 characters
// with an Enter after every 50, against `cat > FILE` taking the same bytes
// on the same terminal in the same run. Counters: the milliseconds of each
// until the last line is out, their ratio, and the program's write() calls
// per key (from /proc/PID/io, printer writes included and apart).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

namespace {

constexpr int kLines = 200;
constexpr int kLineLength = 50;

using Clock = std::chrono::steady_clock;

// The terminal's other side: everything the programs send is read (so they
// never wait on it) and kept for the waits below.
struct PasteTerminal {
    int master = -1;
    pid_t child = -1;
    std::mutex lock;
    std::string received;
    std::atomic<bool> stop{false};
    std::thread reader;

    // Starts `cat > catFile`, then, on the same terminal, penwick.
    PasteTerminal(const std::string& catFile, const std::string& printout) {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        grantpt(master);
        unlockpt(master);
        std::string slaveName = ptsname(master);
        struct winsize size {};
        size.ws_row = 25;
        size.ws_col = 80;
        child = fork();
        if (child == 0) {
            setsid();
            int slave = open(slaveName.c_str(), O_RDWR);  // becomes the controlling terminal
            ioctl(slave, TIOCSWINSZ, &size);
            dup2(slave, 0);
            dup2(slave, 1);
            dup2(slave, 2);
            setenv("TERM", "xterm-256color", 1);
            setenv("LANG", "C.UTF-8", 1);
            unsetenv("NO_COLOR");
            execl("/bin/sh", "sh", "-c", "cat > \"$1\"; exec \"$2\" --printer \"$3\"", "sh",
                  catFile.c_str(), PENWICK_BINARY, printout.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        reader = std::thread([this] {
            char buffer[65536];
            while (!stop) {
                struct pollfd ready {
                    master, POLLIN, 0
                };
                if (poll(&ready, 1, 50) <= 0) continue;
                ssize_t n = read(master, buffer, sizeof buffer);
                if (n <= 0) break;
                std::lock_guard<std::mutex> hold(lock);
                received.append(buffer, static_cast<size_t>(n));
            }
        });
    }
    ~PasteTerminal() {
        if (child > 0) {
            kill(child, SIGTERM);
            waitpid(child, nullptr, 0);
        }
        stop = true;
        reader.join();
        close(master);
    }
    PasteTerminal(const PasteTerminal&) = delete;
    PasteTerminal& operator=(const PasteTerminal&) = delete;

    void Type(const std::string& bytes) const {
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = write(master, bytes.data() + done, bytes.size() - done);
            if (n <= 0) return;
            done += static_cast<size_t>(n);
        }
    }
    // Polls until text has arrived, for at most 20 seconds.
    bool WaitFor(const std::string& text) {
        auto deadline = Clock::now() + std::chrono::seconds(20);
        while (Clock::now() < deadline) {
            {
                std::lock_guard<std::mutex> hold(lock);
                if (received.find(text) != std::string::npos) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
};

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
        PasteTerminal pty(folder + "/cat.txt", folder + "/printout.txt");
        // cat first: the terminal in its own modes turns each CR into LF.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // cat to start reading
        Clock::time_point start = Clock::now();
        pty.Type(paste);
        catMs = MillisecondsUntilSize(folder + "/cat.txt", paste.size(), start);
        pty.Type("\x04");  // end of file: cat ends and penwick starts
        if (!pty.WaitFor("File?")) {
            state.SkipWithError("penwick did not ask for the copy file");
            break;
        }
        pty.Type("N");
        if (!pty.WaitFor("HELP")) {
            state.SkipWithError("no form screen");
            break;
        }
        pid_t program = pty.child;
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
