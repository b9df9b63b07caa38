// The real program's bytes on an 80 x 25 pseudo-terminal of each type, for
// the steps of a first line: from the title to the form screen with its
// question, the answer, a typed character, an Enter, F1 to the help screen
// and a key back. Every byte the program sends is rendered by libvterm; a
// step ends when the program has been quiet for a while, and its minimum
// (tests/support/byte_minimum.h) is counted from the renders before and
// after it. Counters: <step> and <step>Minimum, in bytes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "byte_minimum.h"
#include "program_pty.h"
// Last: its capability macros (columns, lines) would rename the members above.
#include <term.h>

namespace {

// penwick on a terminal of its own, its output rendered by libvterm.
struct ProgramTerminal {
    ProgramPty program;
    VTerm* vt = nullptr;
    size_t rendered = 0;  // of the bytes received

    ProgramTerminal(const char* term, const std::string& printout)
        : program({PENWICK_BINARY, "--printer", printout},
                  {std::string("TERM=") + term, "LANG=C.UTF-8", "NO_COLOR"}, byte_minimum::kRows,
                  byte_minimum::kColumns) {
        vt = vterm_new(byte_minimum::kRows, byte_minimum::kColumns);
        vterm_set_utf8(vt, 1);
        VTermScreen* screen = vterm_obtain_screen(vt);
        vterm_screen_enable_altscreen(screen, 1);
        vterm_screen_reset(screen, 1);
    }
    ~ProgramTerminal() { vterm_free(vt); }
    ProgramTerminal(const ProgramTerminal&) = delete;
    ProgramTerminal& operator=(const ProgramTerminal&) = delete;

    void Type(const std::string& bytes) const { program.Type(bytes); }
    // Waits until the program has sent nothing for quietMs; returns the bytes
    // since the last render, rendered.
    long Read(int quietMs) {
        size_t end = program.WaitForQuiet(quietMs);
        std::string received = program.Received();
        vterm_input_write(vt, received.data() + rendered, end - rendered);
        long count = static_cast<long>(end - rendered);
        rendered = end;
        return count;
    }
    // Waits until text has arrived (at most 20 s), then until quiet.
    long ReadUntil(const std::string& text, int quietMs) {
        program.WaitFor(text, 20000, rendered);
        return Read(quietMs);
    }
};

struct Step {
    const char* counter;
    const char* keys;     // typed to start the step
    const char* awaited;  // text the step's output holds, or null
};

void BM_RealProgramBytes(benchmark::State& state, const char* term) {
    constexpr int kQuietMs = 300;
    // The title hold ends on its own; the form and its question follow it.
    // The type's own entry, for its F1 and for the minimum.
    int error = 0;
    if (setupterm(const_cast<char*>(term), -1, &error) != OK) {
        state.SkipWithError("unknown terminal type");
        return;
    }
    const char* f1 = byte_minimum::Cap("kf1");
    const Step steps[] = {
        {"titleToForm", "", "File?"},
        {"answerN", "N", "HELP"},
        {nullptr, "PAY TO THE ORDER OF", nullptr},  // typed as a burst, not counted
        {"typedCharacter", "X", nullptr},
        {"enter", "\r", nullptr},
        {"f1ToHelp", f1 != nullptr ? f1 : "\x1bOP", nullptr},
        {"helpBackToTheForm", "q", nullptr},
    };
    char folderTemplate[] = "/tmp/penwick-bytes-XXXXXX";
    std::string folder = mkdtemp(folderTemplate);
    for (auto _ : state) {
        ProgramTerminal pty(term, folder + "/printout.txt");
        // The title screen: shown at once, then held.
        pty.ReadUntil("PENWICK", 1000);
        byte_minimum::Entry entry(pty.program.Master(), byte_minimum::kColumns);
        for (const Step& step : steps) {
            byte_minimum::Frame before = byte_minimum::Capture(pty.vt);
            byte_minimum::Look pen = byte_minimum::PenOf(pty.vt);
            pty.Type(step.keys);
            long bytes = step.awaited != nullptr ? pty.ReadUntil(step.awaited, kQuietMs)
                                                 : pty.Read(kQuietMs);
            if (step.counter == nullptr) continue;
            byte_minimum::Frame after = byte_minimum::Capture(pty.vt);
            long minimum = std::min(byte_minimum::Minimum(entry, before, after, pen, false),
                                    byte_minimum::Minimum(entry, before, after, pen, true));
            state.counters[step.counter] = static_cast<double>(bytes);
            state.counters[std::string(step.counter) + "Minimum"] = static_cast<double>(minimum);
        }
    }
    std::filesystem::remove_all(folder);
    del_curterm(cur_term);
}
BENCHMARK_CAPTURE(BM_RealProgramBytes, xterm_256color, "xterm-256color")->Iterations(1);
BENCHMARK_CAPTURE(BM_RealProgramBytes, tmux_256color, "tmux-256color")->Iterations(1);
BENCHMARK_CAPTURE(BM_RealProgramBytes, screen, "screen")->Iterations(1);
BENCHMARK_CAPTURE(BM_RealProgramBytes, linux, "linux")->Iterations(1);
BENCHMARK_CAPTURE(BM_RealProgramBytes, vt100, "vt100")->Iterations(1);

}  // namespace
