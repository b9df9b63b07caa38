// The console model: write rules over the cell grid, key reads with the
// pending scan code, the line entry with its editing keys, and the notes
// that Ctrl-Break and termination signals leave behind.
#include "platform/console.h"

#include <cstring>

#include "base/pc_keys.h"
#include "platform/failure.h"

ConsoleState console;
volatile sig_atomic_t consoleBreakNoted = 0;
volatile sig_atomic_t consoleSignalNoted = 0;

namespace {

// Scrolls the whole screen up one row; the new bottom row is blank in the
// current attribute.
void ScrollUp() {
    std::memmove(&console.grid[0], &console.grid[1], sizeof(console.grid[0]) * (kScreenRows - 1));
    for (Cell& cell : console.grid[kScreenRows - 1])
        cell = {' ', console.attribute};
}

// Moves the cursor down one row, scrolling below the last.
void LineFeed() {
    if (console.cursorRow < kScreenRows) {
        ++console.cursorRow;
    } else {
        ScrollUp();
    }
}

// One byte through the write rules, without looking at the notes.
void PutChar(unsigned char c) {
    switch (c) {
        case kBell:
            if (console.device->bell) console.device->bell();
            return;
        case kBackspace:
            if (console.cursorColumn > 1) --console.cursorColumn;
            return;
        case kCarriageReturn:
            console.cursorColumn = 1;
            return;
        case kLineFeed:
            LineFeed();
            return;
        default:
            console.grid[console.cursorRow - 1][console.cursorColumn - 1] = {c, console.attribute};
            if (++console.cursorColumn > kScreenColumns) {
                console.cursorColumn = 1;
                LineFeed();
            }
            return;
    }
}

// Next code from the device; waits through notes, fails by the rule.
int ReadDeviceCode() {
    for (;;) {
        ActOnConsoleNotes();
        // Keys typed ahead are taken before anything is drawn.
        if (console.device->keyWaiting == nullptr || !console.device->keyWaiting()) PresentScreen();
        int errorNumber = 0;
        int code = console.device->readCode(&errorNumber);
        if (code >= 0) return code & 0xFF;
        if (code == kDeviceFailed) FailOperation(errorNumber, kSiteReadKey);
    }
}

// Rubs out the character left of the cursor.
void EraseOne() {
    PutChar(kBackspace);
    PutChar(' ');
    PutChar(kBackspace);
}

}  // namespace

void StartConsole(const ConsoleDevice* device) {
    console.device = device;
    console.ending = false;
    console.endSignal = 0;
    console.attribute = kNormalAttribute;
    console.highlightAttribute = kColourHighlight;
    for (auto& row : console.grid) {
        for (Cell& cell : row)
            cell = {' ', kNormalAttribute};
    }
    console.cursorColumn = 1;
    console.cursorRow = 1;
    console.pendingScanCode = -1;
    console.echoTemplate.Clear();
}

void StartKeyboard() {
    bool colour = console.device->isColour == nullptr || console.device->isColour();
    console.highlightAttribute = colour ? kColourHighlight : kMonochromeHighlight;
    SetAttribute(console.highlightAttribute);
}

uint8_t HighlightAttribute() {
    return console.highlightAttribute;
}

void ActOnConsoleNotes() {
    if (console.ending) return;
    if (consoleBreakNoted) {
        consoleBreakNoted = 0;
        PutChar('^');
        PutChar('C');
        PutChar(kCarriageReturn);
        PutChar(kLineFeed);
        programEndMessage = "^C";
        EndProgram(kExitBreak);
    }
    if (int signalNumber = consoleSignalNoted; signalNumber != 0) {
        consoleSignalNoted = 0;
        // The screen is not waited for now: a terminal that is not read
        // must not hold an end that was asked for.
        console.endSignal = signalNumber;
        EndProgram(128 + signalNumber);
    }
}

void PresentScreen() {
    if (console.device != nullptr && console.device->present) console.device->present();
}

void ClearScreen() {
    for (auto& row : console.grid) {
        for (Cell& cell : row)
            cell = {' ', console.attribute};
    }
    console.cursorColumn = 1;
    console.cursorRow = 1;
    ActOnConsoleNotes();
}

void MoveCursor(int column, int row) {
    if (column < 1 || column > kScreenColumns || row < 1 || row > kScreenRows) return;
    console.cursorColumn = static_cast<int16_t>(column);
    console.cursorRow = static_cast<int16_t>(row);
}

void ClearToLineEnd() {
    Cell* row = console.grid[console.cursorRow - 1];
    for (int c = console.cursorColumn; c <= kScreenColumns; ++c)
        row[c - 1] = {' ', console.attribute};
    ActOnConsoleNotes();
}

void SetAttribute(uint8_t attribute) {
    console.attribute = attribute;
}

void WriteChar(unsigned char c) {
    PutChar(c);
    ActOnConsoleNotes();
}

void WriteText(std::string_view text) {
    if (text.size() > 255) text = text.substr(0, 255);
    for (char c : text)
        PutChar(static_cast<unsigned char>(c));
    ActOnConsoleNotes();
}

void WriteInteger(int value) {
    char digits[12];
    int count = 0;
    // Widened so that the most negative value has a magnitude.
    long long magnitude = value < 0 ? -static_cast<long long>(value) : value;
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) PutChar('-');
    while (count > 0)
        PutChar(static_cast<unsigned char>(digits[--count]));
    ActOnConsoleNotes();
}

void WriteLineEnd() {
    PutChar(kCarriageReturn);
    PutChar(kLineFeed);
    ActOnConsoleNotes();
}

unsigned char ReadRawKey() {
    ActOnConsoleNotes();
    if (console.pendingScanCode >= 0) {
        auto scanCode = static_cast<unsigned char>(console.pendingScanCode);
        console.pendingScanCode = -1;
        return scanCode;
    }
    int code = ReadDeviceCode();
    if (code == 0) console.pendingScanCode = static_cast<int16_t>(ReadDeviceCode());
    return static_cast<unsigned char>(code);
}

unsigned char ReadDeviceKey() {
    bool pending = console.pendingScanCode >= 0;
    unsigned char code = ReadRawKey();
    return (code == 0 && !pending) ? kEscape : code;
}

Text255 ReadLineEcho() {
    // The template holds what each place last held: the previous entry, or
    // characters erased from this one, for Ctrl-D and Ctrl-F to bring back.
    Text<kLineEchoCapacity>& held = console.echoTemplate;
    int typed = 0;
    console.pendingScanCode = -1;
    for (;;) {
        unsigned char key = ReadRawKey();
        switch (key) {
            case kExtendedKey:  // extended key: ignored, its scan code dropped
                console.pendingScanCode = -1;
                break;
            case kEnter: {
                WriteLineEnd();
                held.length = static_cast<uint8_t>(typed);
                Text255 entry;
                entry.Append(held.bytes, typed);
                return entry;
            }
            case kBackspace:
            case kCtrlS:
                if (typed > 0) {
                    --typed;
                    EraseOne();
                    ActOnConsoleNotes();
                }
                break;
            case kEscape:
            case kCtrlA:
                while (typed > 0) {
                    --typed;
                    EraseOne();
                }
                ActOnConsoleNotes();
                break;
            case kCtrlD:
                if (typed < held.length) WriteChar(held.bytes[typed++]);
                break;
            case kCtrlF:
                while (typed < held.length)
                    PutChar(held.bytes[typed++]);
                ActOnConsoleNotes();
                break;
            default:
                if (key >= kFirstPrintable && typed < kLineEchoCapacity) {
                    held.bytes[typed++] = key;
                    if (typed > held.length) held.length = static_cast<uint8_t>(typed);
                    WriteChar(key);
                }
                break;  // other control keys, Ctrl-Z among them, and a full entry: ignored
        }
    }
}

void Wait(int milliseconds) {
    if (milliseconds <= 0) return;
    PresentScreen();
    console.device->wait(milliseconds);
}
