// The pieces of the terminal front-end shared by its files (screen, keys,
// signals) and by its tests. Includes curses: only terminal*.cpp and the
// terminal tests may include this header.
#pragma once

#include <curses.h>
#include <termios.h>

#include <clocale>
#include <cstdint>

#include "terminal/terminal.h"

// How StartTerminalOn takes over a terminal.
struct TerminalOptions {
    int fd;                // the terminal, read and written; StartTerminalOn keeps a copy
    const char* termName;  // terminal type; nullptr takes $TERM
    bool allowUnicode;     // false draws with ACS and ASCII even in a UTF-8 locale
};

// What curses draws for one PC attribute.
struct CursesLook {
    attr_t attributes;  // A_BOLD, A_BLINK, A_REVERSE
    short pair;         // colour pair, 0 on a monochrome screen
};

// The front-end's whole state.
struct TerminalState {
    int fd = -1;            // our copy of the terminal, -1 when not started
    FILE* output;           // curses writes here (fd)
    FILE* input;            // curses reads here (a second copy of fd)
    SCREEN* screen;         // the curses screen, nullptr when not started
    bool unicode;           // glyphs as Unicode; else ACS lines and nearest ASCII
    bool colour;            // colour pairs in use; else bold, reverse and blink only
    int foregroundCount;    // 16: bright colours 8..15; 8: bright as A_BOLD
    bool tooSmall;          // the size notice shows instead of the grid
    cc_t eraseChar;         // the termios erase character, or _POSIX_VDISABLE
    CursesLook looks[256];  // every PC attribute, built once at start
    char savedLocale[64];   // LC_CTYPE before start, given back at stop
    bool localeChanged;     // LC_CTYPE was switched to C.UTF-8
};

extern TerminalState terminal;

// Takes over the terminal at options.fd (StartTerminal uses /dev/tty).
bool StartTerminalOn(const TerminalOptions& options, const char** error);

// Screen (terminal.cpp).
void PresentTerminal();
// Acts on a noted change of the terminal's size, repainting everything.
void ApplyTerminalResize();
// The colour pair of PC foreground fg (0..15 or 0..7) over background bg.
short PairNumber(int foreground, int background, int foregroundCount);
// The curses colour of a PC colour 0..7.
short CursesColour(int pcColour);
// The glyph drawn for a code page 437 byte when the terminal cannot show Unicode.
chtype FallbackGlyph(unsigned char glyph);

// Keys (terminal_keys.cpp).
void ResetTerminalKeys();
int TerminalReadCode(int* errorNumber);
void TerminalWait(int milliseconds);
// Reads what curses has for us, without blocking, into the queue of PC
// codes; true when something was read.
bool TakeTerminalKeys();
// The PC codes of a curses key by its keyname(); count 0 when unknown.
struct PcCodes {
    uint8_t count;
    uint8_t codes[2];
};
PcCodes PcCodesOfKeyName(const char* name);
// The PC scan code of Alt and a key typed after Esc, or 0 when it has none.
uint8_t AltScanCode(wint_t key);

// Signals (terminal_signals.cpp).
extern volatile sig_atomic_t terminalResizeNoted;
void InstallTerminalSignals();
void RestoreTerminalSignals();
bool ConsoleNotesPending();
enum class InputWait { kReady, kInterrupted, kTimeout, kHungUp };
// Blocks until fd has input, a note arrives or timeoutMs pass (-1: no
// limit; fd -1: no input watched). No note can slip in before the wait.
InputWait WaitForTerminalInput(int fd, int timeoutMs);
