// The real terminal's costs: bytes sent for one typed character on the form
// screen, bytes of the first full draw, and the time for a key to reach the
// screen, on a pseudo-terminal.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <unistd.h>

#include <cstring>

#include "pty_terminal.h"
#include "scenario.h"

namespace {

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
        PtyTerminal pty("tmux-256color");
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
    PtyTerminal pty("tmux-256color");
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
    PtyTerminal pty("tmux-256color");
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
