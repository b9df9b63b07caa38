// The real terminal's costs: bytes sent for one typed character on the form
// screen, bytes of the first full draw, and the time for a key to reach the
// screen, on a pseudo-terminal.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "scenario.h"
#include "terminal/terminal_internal.h"

namespace {

// A pseudo-terminal whose program side the front-end takes over.
struct BenchTerminal {
    int master = -1;
    int slave = -1;
    bool started = false;
    explicit BenchTerminal(const char* term) {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        grantpt(master);
        unlockpt(master);
        slave = open(ptsname(master), O_RDWR | O_NOCTTY);
        struct winsize size {};
        size.ws_row = 25;
        size.ws_col = 80;
        ioctl(master, TIOCSWINSZ, &size);
        const char* error = nullptr;
        started = StartTerminalOn({slave, term, true}, &error);
    }
    ~BenchTerminal() {
        StopTerminal();
        Drain();
        close(slave);
        close(master);
    }
    // Bytes sent to the terminal so far, read off and counted.
    size_t Drain() const {
        static const char kMark[] = "\x1bP=bench-sync\x1b\\";
        size_t markLength = sizeof kMark - 1;
        if (write(slave, kMark, markLength) != static_cast<ssize_t>(markLength)) return 0;
        std::string chunk;
        char buffer[8192];
        while (chunk.size() < markLength ||
               chunk.compare(chunk.size() - markLength, markLength, kMark) != 0) {
            struct pollfd ready {
                master, POLLIN, 0
            };
            if (poll(&ready, 1, 10000) <= 0) break;
            ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0) break;
            chunk.append(buffer, static_cast<size_t>(n));
        }
        return chunk.size() - markLength;
    }
};

// The console's state on the form screen, and after one more character.
struct FormPictures {
    ConsoleState drawn;
    ConsoleState typed;
};

FormPictures TakeFormPictures() {
    FormPictures pictures{};
    ResetScenario();
    RunScripted(FormWithoutCopy() + Keys({"PAY TO THE ORDER OF"}));
    std::memcpy(&pictures.drawn, &console, sizeof console);
    ResetScenario();
    RunScripted(FormWithoutCopy() + Keys({"PAY TO THE ORDER OF", "X"}));
    std::memcpy(&pictures.typed, &console, sizeof console);
    return pictures;
}

void BM_FirstFullDrawOfTheFormScreen(benchmark::State& state) {
    FormPictures pictures = TakeFormPictures();
    size_t bytes = 0;
    size_t startBytes = 0;
    for (auto _ : state) {
        BenchTerminal pty("tmux-256color");
        if (!pty.started) {
            state.SkipWithError("no terminal");
            break;
        }
        startBytes = pty.Drain();
        std::memcpy(&console, &pictures.drawn, sizeof console);
        PresentTerminal();
        bytes = pty.Drain();
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["startBytes"] = static_cast<double>(startBytes);
}
BENCHMARK(BM_FirstFullDrawOfTheFormScreen)->Iterations(5);

void BM_BytesForOneTypedCharacter(benchmark::State& state) {
    FormPictures pictures = TakeFormPictures();
    BenchTerminal pty("tmux-256color");
    if (!pty.started) {
        state.SkipWithError("no terminal");
        return;
    }
    size_t bytes = 0;
    for (auto _ : state) {
        std::memcpy(&console, &pictures.drawn, sizeof console);
        PresentTerminal();
        pty.Drain();
        std::memcpy(&console, &pictures.typed, sizeof console);
        PresentTerminal();
        bytes = pty.Drain();
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_BytesForOneTypedCharacter)->Iterations(20);

// A key typed at the terminal, read by the console's device, echoed into
// the grid and shown: the program's part of the round trip.
void BM_KeyToScreen(benchmark::State& state) {
    FormPictures pictures = TakeFormPictures();
    BenchTerminal pty("tmux-256color");
    if (!pty.started) {
        state.SkipWithError("no terminal");
        return;
    }
    std::memcpy(&console, &pictures.drawn, sizeof console);
    console.device = &terminalConsoleDevice;
    PresentTerminal();
    pty.Drain();
    int column = 1;
    for (auto _ : state) {
        state.PauseTiming();
        if (write(pty.master, "X", 1) != 1) break;
        struct pollfd ready {
            pty.slave, POLLIN, 0
        };
        poll(&ready, 1, 10000);  // the key has arrived before the clock runs
        state.ResumeTiming();
        int errorNumber = 0;
        int code = terminalConsoleDevice.readCode(&errorNumber);
        MoveCursor(column, 16);
        WriteChar(static_cast<unsigned char>(code));
        PresentTerminal();
        state.PauseTiming();
        column = column % 79 + 1;
        pty.Drain();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_KeyToScreen)->Unit(benchmark::kMicrosecond);

}  // namespace
