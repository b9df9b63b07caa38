/*
 * Plays a list of items as the keyboard and records what the program asks of its console.
 * ScriptKeys appends to the list, and the device's reads and waits move one shared index,
 * scripted.next, through it. Break and signal items become the console's notes, not key codes. The
 * screen readers at the end take their text from the global console's grid, which
 * ResetScriptedConsole leaves alone.
 */
#include "scripted_console.h"

#include <cstring>

ScriptedConsole scripted;

KeyItem::KeyItem(const char* text) {
    for (const char* p = text; *p != '\0'; ++p)
        codes.push_back(static_cast<unsigned char>(*p));
}

// Code 0 goes first and the scan code second, so F(3) becomes the two items 0 and kScanF1 + 2,
// read in two calls.
KeyItem KeyItem::Extended(int scanCode) {
    KeyItem item(0);
    item.codes.push_back(scanCode);
    return item;
}

int FKeyScanCode(int n) {
    return kScanF1 + n - 1;
}

KeyItem F(int n) {
    return KeyItem::Extended(FKeyScanCode(n));
}

KeyItem Alt(char letter) {
    // PC scan codes of the letter keys.
    static const unsigned char kScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                            49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
    // Folds capitals so that Alt('C') and Alt('c') both pick index 2, scan code 46. The argument
    // must be an ASCII letter, as the table has just 26 entries.
    char lower = (letter >= 'A' && letter <= 'Z') ? static_cast<char>(letter - 'A' + 'a') : letter;
    return KeyItem::Extended(kScan[lower - 'a']);
}

std::vector<int> Keys(std::initializer_list<KeyItem> items) {
    std::vector<int> codes;
    for (const KeyItem& item : items)
        codes.insert(codes.end(), item.codes.begin(), item.codes.end());
    return codes;
}

namespace {

// Takes break and signal events off the front of the script.
bool TakeNote() {
    // Returns false without moving the index for a key code or a read failure, which are left to
    // ScriptedReadCode. An item of 0x200 + 15 notes signal 15.
    if (scripted.next >= scripted.script.size()) return false;
    int item = scripted.script[scripted.next];
    if (item == kScriptBreak) {
        consoleBreakNoted = 1;
    } else if (item >= kScriptSignalBase) {
        consoleSignalNoted = item - kScriptSignalBase;
    } else {
        return false;
    }
    ++scripted.next;
    return true;
}

int ScriptedReadCode(int* errorNumber) {
    // Notes are tried before the end of the script and before keys, one for each read, so a break
    // item interrupts this read and the key behind it comes with the next.
    if (TakeNote()) return kDeviceInterrupted;
    if (scripted.next >= scripted.script.size()) {
        scripted.exhausted = true;
        // 199 - 128 gives 71, noted like a signal number; 128 added back to it makes the status
        // kScriptedKeysExhausted.
        consoleSignalNoted = kScriptedKeysExhausted - 128;
        return kDeviceInterrupted;
    }
    int item = scripted.script[scripted.next++];
    if (item == kScriptReadFailure) {
        *errorNumber = 162;
        return kDeviceFailed;
    }
    return item;
}

void ScriptedPresent() {
    ++scripted.presents;
}
void ScriptedBell() {
    ++scripted.bells;
}

void ScriptedWait(int ms) {
    scripted.waits.push_back(ms);
    // Recorded before the loop below takes any notes, so the index counts the items read when the
    // wait began.
    scripted.waitKeyIndex.push_back(scripted.next);
    scripted.clockMs += ms;
    // Ctrl-Break pressed during the wait is noted as it arrives.
    while (TakeNote()) {
    }
}

bool ScriptedIsColour() {
    return scripted.colour;
}

bool ScriptedKeyWaiting() {
    return scripted.typedAhead && scripted.next < scripted.script.size();
}

}  // namespace

const ConsoleDevice scriptedConsoleDevice = {
    .readCode = ScriptedReadCode,
    .present = ScriptedPresent,
    .bell = ScriptedBell,
    .wait = ScriptedWait,
    .isColour = ScriptedIsColour,
    .keyWaiting = ScriptedKeyWaiting,
    .watchKeys = nullptr,
};

void ResetScriptedConsole() {
    scripted = ScriptedConsole{};
    // These two notes live outside the scripted struct, so replacing it does not clear them; one
    // left over would interrupt the next run.
    consoleBreakNoted = 0;
    consoleSignalNoted = 0;
}

void ScriptKeys(const std::vector<int>& codes) {
    scripted.script.insert(scripted.script.end(), codes.begin(), codes.end());
}

std::string ScreenRow(int row) {
    std::string text;
    for (const Cell& cell : console.grid[row - 1])
        text.push_back(static_cast<char>(cell.glyph));
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

std::string ScreenText() {
    std::string text;
    for (int row = 1; row <= kScreenRows; ++row) {
        for (const Cell& cell : console.grid[row - 1])
            text.push_back(static_cast<char>(cell.glyph));
        text.push_back('\n');
    }
    return text;
}

uint8_t AttributeAt(int column, int row) {
    return console.grid[row - 1][column - 1].attribute;
}
unsigned char GlyphAt(int column, int row) {
    return console.grid[row - 1][column - 1].glyph;
}
