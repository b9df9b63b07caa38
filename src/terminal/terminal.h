// The real terminal behind the console: ncursesw on the controlling
// terminal. The only code that includes curses lives behind this header.
#pragma once

#include <string_view>

#include "platform/console.h"

extern const ConsoleDevice terminalConsoleDevice;

// Opens the controlling terminal (/dev/tty) and takes it over. On failure
// returns false with a message for standard error.
bool StartTerminal(const char** error);
// Gives the terminal back as the user had it (modes, cursor, screen), then
// shows farewell there as a line of its own, so that it stays readable in the
// shell. Safe to call more than once.
void StopTerminal(std::string_view farewell = {});
// Drops what was typed and not yet read, so that keys typed ahead of an
// early end (a failure, Ctrl-Break, a signal) never reach the shell after
// the program as commands.
void DropTypedAhead();
// True when standard output is the terminal the console draws on.
bool StandardOutputIsTerminal();
