// A console device for tests: keys come from a script, Wait runs on a
// virtual clock, and the grid is read back as text rows and attributes.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "base/pc_keys.h"
#include "platform/console.h"

// Events that the script may hold besides key codes 0..255.
constexpr int kScriptBreak = 0x100;        // Ctrl-Break pressed
constexpr int kScriptReadFailure = 0x101;  // the keyboard cannot be read (error 162)
constexpr int kScriptSignalBase = 0x200;   // plus a signal number: SIGTERM, SIGHUP
// The status when a script runs out of keys: the program ends there quietly,
// leaving the screen as it was for the test to read.
constexpr int kScriptedKeysExhausted = 199;

// Key codes by name, for scripts: the program's own codes, and two that it
// gives no meaning to.
constexpr int kKeyCtrlA = kCtrlA, kKeyCtrlD = kCtrlD, kKeyCtrlF = kCtrlF,
              kKeyBackspace = kBackspace, kKeyEnter = kEnter, kKeyCtrlN = kCtrlN,
              kKeyCtrlS = kCtrlS, kKeyEsc = kEscape;
constexpr int kKeyTab = 9, kKeyCtrlZ = 26;

// One item of a key script: a code, a text typed as its bytes, or an
// extended key (0 and its scan code).
struct KeyItem {
    std::vector<int> codes;
    KeyItem(int code) : codes{code} {}  // NOLINT
    KeyItem(const char* text);          // NOLINT
    static KeyItem Extended(int scanCode);
};
KeyItem F(int n);          // F1..F10
int FKeyScanCode(int n);   // the scan code of F1..F10
KeyItem Alt(char letter);  // Alt and a letter
std::vector<int> Keys(std::initializer_list<KeyItem> items);

struct ScriptedConsole {
    std::vector<int> script;           // what the keyboard will deliver, in order
    size_t next = 0;                   // index of the next item
    long long clockMs = 0;             // the virtual clock, advanced by Wait
    std::vector<int> waits;            // every Wait, in milliseconds
    std::vector<size_t> waitKeyIndex;  // how many script items were read when each Wait ran
    int bells = 0;                     // WriteChar(7) count
    int presents = 0;                  // how often the screen was shown
    bool colour = true;                // colour screen: HighlightAttribute 14
    bool typedAhead = false;           // the keys of the script are all waiting to be read
    bool exhausted = false;            // a read found the script empty and ended the run
};

extern ScriptedConsole scripted;
extern const ConsoleDevice scriptedConsoleDevice;

// Empties the script and the records.
void ResetScriptedConsole();
// Appends to the script.
void ScriptKeys(const std::vector<int>& codes);

// Row 1..25 as its 80 bytes, trailing blanks removed.
std::string ScreenRow(int row);
// The whole screen as 25 rows of 80 bytes, each followed by '\n'.
std::string ScreenText();
uint8_t AttributeAt(int column, int row);
unsigned char GlyphAt(int column, int row);
