// The program's one global state: the form being typed and the panel of
// recent lines. Every part of the program reads and writes these fields
// directly; only the program driver resets them.
#pragma once

#include <cstdint>

#include "base/byte_text.h"

// Where the copy of the finished lines goes.
struct CopyFile {
    int fd;                 // open descriptor, or -1 when none
    bool toStandardOutput;  // the empty path: the process's standard output
};

struct FormState {
    int16_t column;         // 1-based column of the typing row for the next character (COL. NO.)
    int16_t lineNumber;     // shown after "LINE NO. = "; one more for every Enter
    Text<255> currentLine;  // the line being typed; emptied when each line starts
    Text<255> lastLine;     // what the line editor left for the driver: the finished line, or empty
    bool quitRequested;     // Esc was pressed: the form ends after this line
    bool copyToFile;        // the answer to this form's copy-file question was Y
    CopyFile copyFile;      // receives a copy of every line of the form
    Text<255> copyFileName;  // the path as typed
    Text<80> amountWords;    // the words of the last amount
    // With fields: the paper and the boxes.
    int16_t linesSinceFormFeed;  // lines printed since the form's start or Ctrl-F
    int16_t tabLine;             // a Tab's field on a later paper line, still to reach; 0 for none
    int16_t tabColumn;           // that field's first column
    bool amountRemembered;       // an amount was worded at the prompt on this page
    double rememberedAmount;     // that amount, for the page's other amount boxes
};

constexpr int kHistorySlots = 7;

struct LineHistory {
    Text<80> historySlot[kHistorySlots];  // slot i (1-based) shows on row i + 4
    int16_t historyIndex;                 // slot of the line being typed, or the last filled; 0..7
};

extern FormState formState;
extern LineHistory lineHistory;

// Back to the state at program start: empty texts, zero integers, false flags.
void ResetProgramState();
