// The real terminal behind the console: ncursesw on the controlling
// terminal. The only code that includes curses lives behind this header.
#pragma once

#include "platform/console.h"

extern const ConsoleDevice terminalConsoleDevice;

// Opens the controlling terminal and takes it over. On failure returns
// false with a message for standard error.
bool StartTerminal(const char** error);
// Gives the terminal back as the user had it; safe to call more than once.
void StopTerminal();
// True when standard output is the terminal the console draws on.
bool StandardOutputIsTerminal();
