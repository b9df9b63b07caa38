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

// The keys of each step, after those that reach the form.
inline std::vector<std::vector<int>> StageKeys() {
    return {Keys({"PAY TO THE ORDER OF"}), Keys({"X"}), Keys({kKeyEnter}), Keys({F(1)}),
            Keys({"q"})};
}

// The console after each step, from scripted runs of the real program.
inline std::vector<ConsoleState> StageScreens() {
    std::vector<ConsoleState> screens;
    std::vector<int> keys = FormWithoutCopy();
    for (const std::vector<int>& step : StageKeys()) {
        keys.insert(keys.end(), step.begin(), step.end());
        ResetScenario();
        RunScripted(keys);
        screens.push_back(console);
    }
    return screens;
}

// One run of the program through every step, each present of the screen
// sent to the terminal and counted for the step it falls in: a step that
// presents twice pays for both.
struct StageRun {
    PtyTerminal* pty = nullptr;
    std::vector<size_t> ends;                // script items read when each step is done
    std::vector<long> bytes;                 // sent during each step
    std::vector<byte_minimum::Frame> after;  // the terminal at each step's last present
    std::vector<byte_minimum::Look> pens;    // its pen then
    std::vector<int> wrong;                  // its cells that show otherwise than the grid
};
inline StageRun* stageRun = nullptr;

// Cells whose glyph the terminal shows otherwise than the screen holds.
inline int WrongCells(const PtyTerminal& pty, const ConsoleState& screen) {
    int wrong = 0;
    for (int row = 1; row <= kScreenRows; ++row) {
        for (int column = 1; column <= kScreenColumns; ++column) {
            char32_t glyph = cp437ToUnicode[screen.grid[row - 1][column - 1].glyph];
            wrong += pty.CharAt(column, row) != (glyph == 0xA0 ? U' ' : glyph) ? 1 : 0;
        }
    }
    return wrong;
}

// The present of that run: to the terminal, counted for its step.
inline void PresentStageOnTerminal() {
    StageRun& run = *stageRun;
    PresentTerminal();
    long sent = static_cast<long>(run.pty->Drain());
    for (size_t step = 0; step < run.ends.size(); ++step) {
        if (scripted.next > run.ends[step]) continue;
        run.bytes[step] += sent;
        run.after[step] = byte_minimum::Capture(run.pty->vt);
        run.pens[step] = byte_minimum::PenOf(run.pty->vt);
        run.wrong[step] = WrongCells(*run.pty, console);
        return;
    }
}

// The fewest bytes from one frame to the next that the entry allows.
inline long StageMinimum(const byte_minimum::Entry& entry, const byte_minimum::Frame& before,
                         const byte_minimum::Frame& after, byte_minimum::Look pen) {
    return std::min(byte_minimum::Minimum(entry, before, after, pen, false),
                    byte_minimum::Minimum(entry, before, after, pen, true));
}

// The first draw on a fresh terminal of type term, then every step after it
// as the program runs it, all its presents counted.
inline std::vector<StageBytes> MeasureStages(const char* term) {
    static const char* const kNames[] = {"first draw", "typed character", "Enter", "F1 to help",
                                         "help back to the form"};
    std::vector<StageBytes> stages;
    {
        std::vector<int> keys = FormWithoutCopy() + StageKeys()[0];
        ResetScenario();
        RunScripted(keys);
        PtyTerminal pty(term, byte_minimum::kRows, byte_minimum::kColumns);
        if (!pty.started) return stages;
        pty.Drain();
        byte_minimum::Entry entry(pty.slave, byte_minimum::kColumns);
        byte_minimum::Frame before = byte_minimum::Capture(pty.vt);
        byte_minimum::Look pen = byte_minimum::PenOf(pty.vt);
        PresentTerminal();
        long bytes = static_cast<long>(pty.Drain());
        long minimum = StageMinimum(entry, before, byte_minimum::Capture(pty.vt), pen);
        stages.push_back({kNames[0], bytes, minimum, WrongCells(pty, console)});
    }
    PtyTerminal pty(term, byte_minimum::kRows, byte_minimum::kColumns);
    if (!pty.started) return stages;
    pty.Drain();
    byte_minimum::Entry entry(pty.slave, byte_minimum::kColumns);
    StageRun run;
    run.pty = &pty;
    std::vector<int> keys = FormWithoutCopy();
    for (const std::vector<int>& step : StageKeys()) {
        keys.insert(keys.end(), step.begin(), step.end());
        run.ends.push_back(keys.size());
    }
    run.bytes.assign(run.ends.size(), 0);
    run.after.resize(run.ends.size());
    run.pens.resize(run.ends.size());
    run.wrong.assign(run.ends.size(), 0);
    ConsoleDevice device = scriptedConsoleDevice;
    device.present = PresentStageOnTerminal;
    stageRun = &run;
    ResetScenario();
    RunScripted(keys, &device);
    stageRun = nullptr;
    for (size_t step = 1; step < run.ends.size(); ++step) {
        long minimum =
            StageMinimum(entry, run.after[step - 1], run.after[step], run.pens[step - 1]);
        stages.push_back({kNames[step], run.bytes[step], minimum, run.wrong[step]});
    }
    return stages;
}
