// Tab to a box three lines down against the same move by hand, on the real
// program on an 80 x 25 pseudo-terminal of each type: "X" then Tab, against
// "X", three Enters and the blanks of F10 and F9 up to column 20. Both runs
// have the same settings file with the box; every byte the program sends
// after the first key of the move is counted until it is quiet. Counters:
// tab, byHand and tabOverByHand (at most 1: Tab costs no more).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "byte_minimum.h"
#include "program_pty.h"
// Last: its capability macros (columns, lines) would rename the members above.
#include <term.h>

namespace {

constexpr int kQuietMs = 300;

// The bytes penwick sends for the keys, typed one step at a time, from the
// first line of a form with the box: each step waits until it is quiet.
long BytesOfSteps(const char* term, const std::string& folder,
                  const std::vector<std::string>& steps) {
    ProgramPty program(
        {PENWICK_BINARY, "--printer", folder + "/printout.txt"},
        {std::string("TERM=") + term, "LANG=C.UTF-8", "NO_COLOR", "XDG_CONFIG_HOME=" + folder},
        byte_minimum::kRows, byte_minimum::kColumns);
    program.WaitFor("File?", 20000);
    program.WaitForQuiet(kQuietMs);
    program.Type("N");
    program.WaitFor("FORM LINE 1", 20000);
    size_t start = program.WaitForQuiet(kQuietMs);
    program.Type("X");
    start = program.WaitForQuiet(kQuietMs);
    for (const std::string& keys : steps) {
        program.Type(keys);
        program.WaitForQuiet(kQuietMs);
    }
    return static_cast<long>(program.WaitForQuiet(kQuietMs) - start);
}

void BM_TabThreeLinesDown(benchmark::State& state, const char* term) {
    int error = 0;
    if (setupterm(const_cast<char*>(term), -1, &error) != OK) {
        state.SkipWithError("unknown terminal type");
        return;
    }
    const char* f9 = byte_minimum::Cap("kf9");
    const char* f10 = byte_minimum::Cap("kf10");
    if (f9 == nullptr || f10 == nullptr) {
        state.SkipWithError("the terminal type has no F9 or F10");
        del_curterm(cur_term);
        return;
    }
    char folderTemplate[] = "/tmp/penwick-boxes-XXXXXX";
    std::string folder = mkdtemp(folderTemplate);
    std::filesystem::create_directories(folder + "/penwick");
    std::ofstream(folder + "/penwick/penwick.conf") << "field = PAYEE, 4, 20, 30\n";
    for (auto _ : state) {
        // (term.h names a capability "tab": the counts have other names.)
        long tabBytes = BytesOfSteps(term, folder, {"\t"});
        long handBytes = BytesOfSteps(term, folder, {"\r", "\r", "\r", f10, f9});
        state.counters["tab"] = static_cast<double>(tabBytes);
        state.counters["byHand"] = static_cast<double>(handBytes);
        state.counters["tabOverByHand"] =
            static_cast<double>(tabBytes) / static_cast<double>(handBytes);
        if (tabBytes > handBytes) state.SkipWithError("Tab sent more bytes than the move by hand");
    }
    std::filesystem::remove_all(folder);
    del_curterm(cur_term);
}
BENCHMARK_CAPTURE(BM_TabThreeLinesDown, xterm_256color, "xterm-256color")->Iterations(1);
BENCHMARK_CAPTURE(BM_TabThreeLinesDown, tmux_256color, "tmux-256color")->Iterations(1);
BENCHMARK_CAPTURE(BM_TabThreeLinesDown, screen, "screen")->Iterations(1);
BENCHMARK_CAPTURE(BM_TabThreeLinesDown, linux, "linux")->Iterations(1);
BENCHMARK_CAPTURE(BM_TabThreeLinesDown, vt100, "vt100")->Iterations(1);

}  // namespace
