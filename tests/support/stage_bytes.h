// The bytes the front-end sends on an 80 x 25 pseudo-terminal for the steps
// a user takes first: the first draw of the form screen, a typed character,
// an Enter, F1 to the help screen and a key back; each beside the minimum
// that the terminal type's entry allows for the same change of screen.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "base/cp437.h"
#include "byte_minimum.h"
#include "pty_terminal.h"
#include "scenario.h"

struct StageBytes {
    const char* name;
    long bytes;      // sent by the front-end
    long minimum;    // byte_minimum::Minimum for the same two screens
    int wrongCells;  // cells whose glyph the terminal shows otherwise than the grid holds
};

// The console after each step, from scripted runs of the real program.
inline std::vector<ConsoleState> StageScreens() {
    const std::vector<std::vector<int>> steps = {
        Keys({"PAY TO THE ORDER OF"}), Keys({"X"}), Keys({kKeyEnter}), Keys({F(1)}), Keys({"q"}),
    };
    std::vector<ConsoleState> screens;
    std::vector<int> keys = FormWithoutCopy();
    for (const std::vector<int>& step : steps) {
        keys.insert(keys.end(), step.begin(), step.end());
        ResetScenario();
        RunScripted(keys);
        screens.push_back(console);
    }
    return screens;
}

// Presents each step on a fresh terminal of type term and counts.
inline std::vector<StageBytes> MeasureStages(const char* term) {
    static const char* const kNames[] = {"first draw", "typed character", "Enter", "F1 to help",
                                         "help back to the form"};
    std::vector<ConsoleState> screens = StageScreens();
    std::vector<StageBytes> stages;
    PtyTerminal pty(term, byte_minimum::kRows, byte_minimum::kColumns);
    if (!pty.started) return stages;
    pty.Drain();
    byte_minimum::Entry entry(pty.slave, byte_minimum::kColumns);
    byte_minimum::Frame before = byte_minimum::Capture(pty.vt);
    for (size_t i = 0; i < screens.size(); ++i) {
        byte_minimum::Look pen = byte_minimum::PenOf(pty.vt);
        std::memcpy(&console, &screens[i], sizeof console);
        PresentTerminal();
        long bytes = static_cast<long>(pty.Drain());
        byte_minimum::Frame after = byte_minimum::Capture(pty.vt);
        long minimum = std::min(byte_minimum::Minimum(entry, before, after, pen, false),
                                byte_minimum::Minimum(entry, before, after, pen, true));
        int wrong = 0;
        for (int row = 1; row <= kScreenRows; ++row) {
            for (int column = 1; column <= kScreenColumns; ++column) {
                char32_t glyph = cp437ToUnicode[console.grid[row - 1][column - 1].glyph];
                bool bad = pty.CharAt(column, row) != (glyph == 0xA0 ? U' ' : glyph);
                wrong += bad ? 1 : 0;
            }
        }
        stages.push_back({kNames[i], bytes, minimum, wrong});
        before = after;
    }
    return stages;
}
