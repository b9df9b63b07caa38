// The pieces of the terminal front-end shared by its files (screen, keys,
// signals) and by its tests. Includes curses: only terminal*.cpp and the
// terminal tests may include this header.
#pragma once

#include <curses.h>
#include <termios.h>

#include <clocale>
#include <cstdint>

#include "keys/key_decoder.h"
#include "terminal/terminal.h"
#include "terminal/terminal_terminfo.h"

// How StartTerminalOn takes over a terminal.
struct TerminalOptions {
    int fd;                // the terminal, read and written; StartTerminalOn keeps a copy
    const char* termName;  // terminal type; nullptr takes $TERM
    bool allowUnicode;     // false draws with ACS and ASCII even in a UTF-8 locale
};

// The front-end's whole state.
struct TerminalState {
    int fd = -1;          // our copy of the terminal, -1 when not started
    FILE* output;         // curses writes here (fd)
    FILE* input;          // curses reads here (a second copy of fd)
    SCREEN* screen;       // the curses screen, nullptr when not started
    bool unicode;         // glyphs as Unicode; else ACS lines and nearest ASCII
    bool colour;          // colours drawn; else bold, reverse and blink only
    int foregroundCount;  // 16: bright colours 8..15; 8: bright as A_BOLD
    bool tooSmall;        // the size notice shows instead of the grid
    bool presenting;      // a present is under way (it may wait for the terminal to take bytes)
    bool stopping;        // being given back: writes wait at most until stopDeadlineMs
    long long stopDeadlineMs;
    bool dropped;     // a write while stopping gave up: the terminal takes nothing
    cc_t eraseChar;   // the termios erase character, or _POSIX_VDISABLE
    char error[160];  // the reason a start was refused
};

extern TerminalState terminal;

// Takes over the terminal at options.fd (StartTerminal uses /dev/tty).
bool StartTerminalOn(const TerminalOptions& options, const char** error);

// Start-up (terminal_type.cpp).
// False, with the reason in *error, for a terminal type that is unknown here
// or cannot place the cursor or clear the screen. Sends nothing to fd.
bool TerminalTypeUsable(const char* termName, int fd, const char** error);
// Why a start fails when the process has no descriptor left.
inline constexpr char kNoDescriptorLeft[] = "cannot use the terminal: too many open files";
// True for an errno that says no descriptor can be had (EMFILE, ENFILE).
bool OutOfDescriptors(int error);
// True when not one more descriptor can be had now (a copy of fd is tried).
bool NoDescriptorLeft(int fd);
// Why termName could not be loaded: not known here, or no descriptor was
// left to read its entry.
const char* UnknownTypeReason(const char* termName, int fd);

// Screen (terminal.cpp).
void PresentTerminal();
// Writes bytes to the terminal's descriptor, which does not block: while the
// program runs, room is waited for with the notes (Ctrl-Break and the
// signals end the wait); while the terminal is given back, at most until
// the stop's deadline, and what it does not take then is dropped.
void WriteToTerminal(int fd, const char* bytes, int count);
// Acts on a noted change of the terminal's size, repainting everything.
void ApplyTerminalResize();
// The curses colour of a PC colour 0..7.
short CursesColour(int pcColour);
// The glyph drawn for a code page 437 byte when the terminal cannot show Unicode.
chtype FallbackGlyph(unsigned char glyph);

// Drawing on the real terminal (terminal_render_present.cpp; the pure
// renderer is terminal_render.h).
// Reads what the terminal's entry offers; call once curses has started.
void StartTerminalRender();
// Takes the terminal as blank in its own colours, cursor at home, modes plain.
void TrustClearedTerminalScreen();
// Takes the terminal's contents as unknown: the next present clears first.
void ForgetTerminalScreen();
// Sends the bytes that make a terminal of rows x columns show the grid and
// cursor; nothing when neither changed since the last time.
void RenderGrid(int rows, int columns);
// Shows text alone on a cleared screen of rows x columns in the terminal's
// own colours, its words wrapped to the width.
void RenderNotice(const char* text, int rows, int columns);
// Sounds the terminal's bell.
void RenderBell();
// Gives the terminal back its own modes and colours (before curses ends).
void RenderStop();

// Keys (terminal_keys.cpp).
// Empties the key queue and loads the key strings of the current terminal
// type (after newterm or setupterm).
void ResetTerminalKeys();
int TerminalReadCode(int* errorNumber);
// True when a key is queued or can be taken from the terminal without waiting.
bool TerminalKeyWaiting();
void TerminalWait(int milliseconds);
// Takes what has arrived; the terminal while more keys fit in the queue, else -1.
int TerminalWatchKeys();
// Reads and decodes what the terminal has, without blocking, as far as the
// queue of PC codes has room; true when any byte was decoded.
bool TakeTerminalKeys();

// Signals (terminal_signals.cpp).
extern volatile sig_atomic_t terminalResizeNoted;
extern volatile sig_atomic_t terminalResumeNoted;  // continued after a stop
void InstallTerminalSignals();
void RestoreTerminalSignals();
// Keeps, for the signal handlers, what giving the terminal back takes: the
// user's modes and ours, and the current terminal type's strings that leave
// our screen (attributes, colours, cursor, keypad, alternate screen) and
// enter it again after a stop.
void ArmTerminalRestore(int fd, const struct termios& shellModes,
                        const struct termios& programModes);
// Adds the front-end's own strings: exitBytes are sent before the type's
// leave, enterBytes after its enter. Either may be nullptr.
void AddTerminalRestoreBytes(const char* exitBytes, const char* enterBytes);
// The terminal is given back the ordinary way from now on.
void DisarmTerminalRestore();
// Sets the user's modes on fd at once, without waiting for output to drain.
void RestoreShellModes(int fd);
// Gives the terminal back with tcsetattr and write alone: safe in a handler.
void RestoreTerminalModesAndScreen();
// After a stop: our modes and screen entered again; true when they were,
// so the whole picture must be sent again.
bool ResumeTerminal();
bool ConsoleNotesPending();
enum class InputWait { kReady, kInterrupted, kTimeout, kHungUp };
// Blocks until fd has input, a note arrives or timeoutMs pass (-1: no
// limit; fd -1: no input watched). No note can slip in before the wait.
InputWait WaitForTerminalInput(int fd, int timeoutMs);
