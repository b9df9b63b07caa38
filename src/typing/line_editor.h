// The line editor: owns the keyboard while one line is typed and prints it
// on Enter.
#pragma once

#include <cstdint>

// Types one line on the typing row. limit is how many characters the line
// may hold before printable keys are refused (the line takes limit + 1, and
// every Backspace that removes a character raises it by one for this call).
// Comes back in one of three ways:
//  - Enter: the line is printed (or a line feed alone when empty), lastLine
//    holds it, column is 1 and lineNumber one higher;
//  - Esc in column 1: quitRequested set, lastLine empty, nothing printed;
//  - Ctrl-F: a form feed printed, lastLine empty, counters unchanged.
// Esc in mid-line only sets quitRequested; the form ends after the return.
void EditLine(int16_t limit);
