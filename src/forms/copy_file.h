// The copy file: every finished line of a form, also written to a text
// file (or standard output for the empty path), one write per line so a
// crash or a kill loses no finished line.
#pragma once

#include "base/byte_text.h"

// Where the empty path writes, and whether that is the terminal the
// console draws on (then the copy goes through the console at the cursor).
struct StandardOutput {
    int fd;          // 1, unless a test redirects it
    bool isConsole;  // standard output is the controlling terminal
};

extern StandardOutput standardOutput;

// Creates formState.copyFile at formState.copyFileName, emptying an
// existing file. A failure ends the program.
void CreateCopyFile();
// Writes line and CR LF to the copy file.
void WriteCopyLine(const Text<255>& line);
// Closes the copy file; standard output stays open.
void CloseCopyFile();
