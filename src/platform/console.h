// The console: an 80 x 25 grid of {byte, attribute} cells with a cursor,
// the PC keyboard as a stream of key codes, a millisecond wait, and
// Ctrl-Break.
//
// The grid is plain data; the write rules (wrap at column 80, scroll at the
// bottom, bell, backspace, CR, LF) live here. Where keys come from, where the
// picture goes and which clock runs Wait sit behind ConsoleDevice, so the
// same code runs on the real terminal and on a scripted one in tests.
#pragma once

#include <csignal>
#include <cstdint>

#include "base/byte_text.h"

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;

constexpr uint8_t kNormalAttribute = 7;
constexpr uint8_t kColourHighlight = 14;
constexpr uint8_t kMonochromeHighlight = 15;

// The longest entry ReadLineEcho takes.
constexpr int kLineEchoCapacity = 126;

struct Cell {
    unsigned char glyph;  // code page 437 byte
    uint8_t attribute;    // PC attribute: bits 0-3 foreground, 4-6 background, 7 blink
};

// What the device's readCode can report besides a key code.
constexpr int kDeviceInterrupted = -1;  // no key: a note arrived (Ctrl-Break, a signal)
constexpr int kDeviceFailed = -2;       // the keyboard cannot be read; *errorNumber says why

// The device side of the console, as a plain function table.
struct ConsoleDevice {
    // Blocks for the next key code (0..255). An extended key arrives as 0
    // followed by its PC scan code. Returns kDeviceInterrupted when a note
    // arrived instead, or kDeviceFailed with the run-time error number in
    // *errorNumber when the keyboard cannot be read any more.
    int (*readCode)(int* errorNumber);
    // Makes the real screen show the grid and cursor; called before every
    // wait that blocks (keys, a Wait, a descriptor) and at the end of the program.
    void (*present)();
    // Sounds the bell (WriteChar(7)).
    void (*bell)();
    // Blocks for about ms milliseconds; keys that arrive meanwhile stay queued.
    void (*wait)(int ms);
    // True when the screen shows colours, which decides HighlightAttribute.
    bool (*isColour)();
    // True when a key is there to be read without waiting (typed ahead, a
    // paste): the key read then does not show the grid first. Null: never.
    bool (*keyWaiting)();
    // For a wait elsewhere (a stuck printer) that must still see Ctrl-Break:
    // takes the keys that have arrived into the queue without blocking, a
    // Ctrl-Break among them becoming its note, and returns the descriptor
    // more keys arrive on, or -1 when none can be taken now (the queue is
    // full, or there is no keyboard). May be null.
    int (*watchKeys)();
};

// The console's whole state.
struct ConsoleState {
    Cell grid[kScreenRows][kScreenColumns];  // row-major, [row-1][column-1]
    int16_t cursorColumn;                    // 1..80
    int16_t cursorRow;                       // 1..25
    uint8_t attribute;                       // used by every later write, clear and scroll
    uint8_t highlightAttribute;              // 14 on colour screens, 15 on monochrome
    int16_t pendingScanCode;                 // second code of an extended key, or -1
    Text<kLineEchoCapacity> echoTemplate;    // characters last held by ReadLineEcho
    const ConsoleDevice* device;             // where keys come from and the picture goes
    bool ending;    // a failure is being reported: notes that come now no longer act
    int endSignal;  // the termination signal the program is ending by, else 0
};

extern ConsoleState console;

// Notes that asynchronous events leave for the next key read or screen
// write. Written from signal handlers, so nothing but these flags.
extern volatile sig_atomic_t consoleBreakNoted;   // Ctrl-Break pressed
extern volatile sig_atomic_t consoleSignalNoted;  // SIGTERM or SIGHUP number, else 0

// Start-up, in this order: the console (a blank grid in the normal
// attribute, cursor at 1,1) ...
void StartConsole(const ConsoleDevice* device);
// ... then the keyboard device, which sets HighlightAttribute in force.
void StartKeyboard();

// 14 on a colour screen, 15 on a monochrome one.
uint8_t HighlightAttribute();

// Every screen write below may end the program: a Ctrl-Break or termination
// signal noted meanwhile is acted on at the end of the write (ProgramEnd).

// Blanks every cell in the current attribute; the cursor goes to 1,1.
void ClearScreen();
// Moves the cursor; a position outside 1..80, 1..25 is ignored.
void MoveCursor(int column, int row);
// Blanks from the cursor to column 80 of its row; the cursor stays.
void ClearToLineEnd();
// The attribute of every later write, clear and scroll.
void SetAttribute(uint8_t attribute);
// One byte through the write rules: 7 bell, 8 left, 13 column 1, 10 down
// (scrolling below row 25), any other byte its glyph, advancing the cursor.
void WriteChar(unsigned char c);
// The first 255 bytes of text, each as WriteChar writes it.
void WriteText(std::string_view text);
template <int N>
void WriteText(const Text<N>& text) {
    WriteText(text.View());
}
// The value in decimal, "-" when negative, no padding.
void WriteInteger(int value);
// 13 then 10: the start of the next row.
void WriteLineEnd();

// Every key read below first acts on a noted Ctrl-Break or signal, and
// shows the grid before it blocks; while keys are waiting it does not.

// Reads a key without echo. An extended key returns 0, and the next read
// returns its scan code as if it were a character.
unsigned char ReadRawKey();
// As ReadRawKey, but the 0 of an extended key comes as 27.
unsigned char ReadDeviceKey();
// Reads a line of at most 126 characters with echo at the cursor, with the
// editing keys of the template; returns it without the line end.
Text255 ReadLineEcho();

// Blocks for about milliseconds ms on the device's clock (0: returns at
// once); keys typed meanwhile stay queued.
void Wait(int milliseconds);

// Acts on a noted Ctrl-Break or termination signal, if any: ends the program.
// Once a failure is being reported, the failure decides the end instead.
void ActOnConsoleNotes();
// Shows the grid now: when the program is about to wait (a key read that
// finds no key queued, a Wait, a printer or file that does not take its
// bytes at once) and at the end of the program.
void PresentScreen();
