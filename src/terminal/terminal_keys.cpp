// The PC keyboard on a terminal: curses keys and characters turned into PC
// key codes, kept in a queue so that an extended key reads as 0 and its scan
// code, and so that keys typed during waits stay in order.
#include <unistd.h>

#include <cstring>

#include "platform/cp437.h"
#include "platform/failure.h"
#include "platform/monotonic_clock.h"
#include "platform/pc_keys.h"
#include "terminal/terminal_internal.h"

namespace {

constexpr int kQueueCapacity = 128;
constexpr wint_t kDelete = 127;
constexpr wint_t kCtrlBackslash = 28;  // the terminal's Ctrl-Break
constexpr uint8_t kScanCtrlAt = 3;     // Ctrl-@ (NUL) is an extended key on the PC

// PC codes that have arrived but not yet been read, in order.
struct KeyQueue {
    uint8_t codes[kQueueCapacity];
    int head;   // index of the oldest code
    int count;  // codes waiting
};

KeyQueue keyQueue;

constexpr PcCodes Extended(uint8_t scanCode) {
    return {2, {0, scanCode}};
}
constexpr PcCodes Character(uint8_t code) {
    return {1, {code, 0}};
}

// A terminal key by its curses keyname() and the PC codes it stands for.
// Modified cursor keys have no fixed curses number, only a name.
struct KeyRow {
    const char* name;
    PcCodes codes;
};

constexpr KeyRow kKeyRows[] = {
    {"KEY_ENTER", Character(kEnter)},
    {"KEY_BACKSPACE", Character(kBackspace)},
    {"KEY_F(1)", Extended(59)},
    {"KEY_F(2)", Extended(60)},
    {"KEY_F(3)", Extended(61)},
    {"KEY_F(4)", Extended(62)},
    {"KEY_F(5)", Extended(63)},
    {"KEY_F(6)", Extended(64)},
    {"KEY_F(7)", Extended(65)},
    {"KEY_F(8)", Extended(66)},
    {"KEY_F(9)", Extended(67)},
    {"KEY_F(10)", Extended(68)},
    {"KEY_F(11)", Extended(133)},
    {"KEY_F(12)", Extended(134)},
    // Shift-F1..F12: the terminal's F13..F24.
    {"KEY_F(13)", Extended(84)},
    {"KEY_F(14)", Extended(85)},
    {"KEY_F(15)", Extended(86)},
    {"KEY_F(16)", Extended(87)},
    {"KEY_F(17)", Extended(88)},
    {"KEY_F(18)", Extended(89)},
    {"KEY_F(19)", Extended(90)},
    {"KEY_F(20)", Extended(91)},
    {"KEY_F(21)", Extended(92)},
    {"KEY_F(22)", Extended(93)},
    {"KEY_F(23)", Extended(135)},
    {"KEY_F(24)", Extended(136)},
    // Ctrl-F1..F12: F25..F36.
    {"KEY_F(25)", Extended(94)},
    {"KEY_F(26)", Extended(95)},
    {"KEY_F(27)", Extended(96)},
    {"KEY_F(28)", Extended(97)},
    {"KEY_F(29)", Extended(98)},
    {"KEY_F(30)", Extended(99)},
    {"KEY_F(31)", Extended(100)},
    {"KEY_F(32)", Extended(101)},
    {"KEY_F(33)", Extended(102)},
    {"KEY_F(34)", Extended(103)},
    {"KEY_F(35)", Extended(137)},
    {"KEY_F(36)", Extended(138)},
    // Alt-F1..F12: F49..F60.
    {"KEY_F(49)", Extended(104)},
    {"KEY_F(50)", Extended(105)},
    {"KEY_F(51)", Extended(106)},
    {"KEY_F(52)", Extended(107)},
    {"KEY_F(53)", Extended(108)},
    {"KEY_F(54)", Extended(109)},
    {"KEY_F(55)", Extended(110)},
    {"KEY_F(56)", Extended(111)},
    {"KEY_F(57)", Extended(112)},
    {"KEY_F(58)", Extended(113)},
    {"KEY_F(59)", Extended(139)},
    {"KEY_F(60)", Extended(140)},
    {"KEY_HOME", Extended(71)},
    {"KEY_UP", Extended(72)},
    {"KEY_PPAGE", Extended(73)},
    {"KEY_LEFT", Extended(75)},
    {"KEY_RIGHT", Extended(77)},
    {"KEY_END", Extended(79)},
    {"KEY_DOWN", Extended(80)},
    {"KEY_NPAGE", Extended(81)},
    {"KEY_IC", Extended(82)},
    {"KEY_DC", Extended(83)},
    // The keypad's corners and centre.
    {"KEY_A1", Extended(71)},
    {"KEY_A3", Extended(73)},
    {"KEY_B2", Extended(76)},
    {"KEY_C1", Extended(79)},
    {"KEY_C3", Extended(81)},
    // Shift with a cursor key is the cursor key on the PC; Shift-Tab is 15.
    {"KEY_SHOME", Extended(71)},
    {"KEY_SR", Extended(72)},
    {"KEY_SPREVIOUS", Extended(73)},
    {"KEY_SLEFT", Extended(75)},
    {"KEY_SRIGHT", Extended(77)},
    {"KEY_SEND", Extended(79)},
    {"KEY_SF", Extended(80)},
    {"KEY_SNEXT", Extended(81)},
    {"KEY_SIC", Extended(82)},
    {"KEY_SDC", Extended(83)},
    {"KEY_BTAB", Extended(15)},
    // Ctrl with a cursor key (modifier 5).
    {"kHOM5", Extended(119)},
    {"kUP5", Extended(141)},
    {"kPRV5", Extended(132)},
    {"kLFT5", Extended(115)},
    {"kRIT5", Extended(116)},
    {"kEND5", Extended(117)},
    {"kDN5", Extended(145)},
    {"kNXT5", Extended(118)},
    {"kIC5", Extended(146)},
    {"kDC5", Extended(147)},
    // Alt with a cursor key (modifier 3).
    {"kHOM3", Extended(151)},
    {"kUP3", Extended(152)},
    {"kPRV3", Extended(153)},
    {"kLFT3", Extended(155)},
    {"kRIT3", Extended(157)},
    {"kEND3", Extended(159)},
    {"kDN3", Extended(160)},
    {"kNXT3", Extended(161)},
    {"kIC3", Extended(162)},
    {"kDC3", Extended(163)},
};

// PC scan codes of the letter keys a..z, for Alt.
constexpr uint8_t kLetterScanCodes[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                          49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
constexpr uint8_t kAltDigitOne = 120;  // Alt-1..Alt-9 are 120..128, Alt-0 129
constexpr uint8_t kAltZero = 129;
constexpr uint8_t kAltMinus = 130;
constexpr uint8_t kAltEquals = 131;

// Appends codes to the queue; the callers keep room for two.
void Push(const PcCodes& codes) {
    for (int i = 0; i < codes.count && keyQueue.count < kQueueCapacity; ++i) {
        keyQueue.codes[(keyQueue.head + keyQueue.count) % kQueueCapacity] = codes.codes[i];
        ++keyQueue.count;
    }
}

// Takes the oldest code off the queue.
uint8_t Pop() {
    uint8_t code = keyQueue.codes[keyQueue.head];
    keyQueue.head = (keyQueue.head + 1) % kQueueCapacity;
    --keyQueue.count;
    return code;
}

// True when one more key (at most two codes) fits.
bool HasRoomForKey() {
    return keyQueue.count <= kQueueCapacity - 2;
}

// The next key from curses without waiting; false when there is none.
bool NextCursesKey(int* kind, wint_t* key) {
    *kind = wget_wch(stdscr, key);
    return *kind != ERR;
}

// The code page 437 byte (128..255) for a typed non-ASCII character, or 0.
uint8_t Cp437OfCharacter(wint_t character) {
    for (int code = 128; code < 256; ++code) {
        if (cp437ToUnicode[code] == static_cast<char32_t>(character))
            return static_cast<uint8_t>(code);
    }
    return 0;
}

// Drops the rest of a control sequence that curses did not know, so that
// it types nothing; the sequence ends with a byte from @ to ~.
void SkipUnknownSequence() {
    for (int i = 0; i < 32; ++i) {
        int kind = 0;
        wint_t key = 0;
        if (!NextCursesKey(&kind, &key)) return;
        if (kind == OK && key >= 0x40 && key <= 0x7E) return;
    }
}

void TranslateKey(int kind, wint_t key);

// Esc: alone it is 27; at once followed by a letter or digit it is Alt and
// that key. curses has already waited the escape delay for the rest of a
// sequence, so what follows is looked at without waiting again.
void TranslateEscape() {
    int kind = 0;
    wint_t next = 0;
    if (!NextCursesKey(&kind, &next)) {
        Push(Character(kEscape));
        return;
    }
    if (kind == OK) {
        if (uint8_t scanCode = AltScanCode(next); scanCode != 0) {
            Push(Extended(scanCode));
            return;
        }
        if (next == '[') {
            SkipUnknownSequence();
            return;
        }
    }
    Push(Character(kEscape));
    TranslateKey(kind, next);
}

// One key from curses into PC codes on the queue (or a Ctrl-Break note).
void TranslateKey(int kind, wint_t key) {
    if (kind == KEY_CODE_YES) {
        Push(PcCodesOfKeyName(keyname(static_cast<int>(key))));
        return;
    }
    if (key == kCtrlBackslash) {
        consoleBreakNoted = 1;
        return;
    }
    if (key == kEscape) {
        TranslateEscape();
        return;
    }
    if (key == kDelete || key == kBackspace ||
        (terminal.eraseChar != _POSIX_VDISABLE && key == terminal.eraseChar)) {
        Push(Character(kBackspace));
        return;
    }
    if (key == 0) {
        Push(Extended(kScanCtrlAt));
        return;
    }
    if (key < 128) {
        Push(Character(static_cast<uint8_t>(key)));
        return;
    }
    if (uint8_t code = Cp437OfCharacter(key); code != 0) Push(Character(code));
}

}  // namespace

PcCodes PcCodesOfKeyName(const char* name) {
    if (name == nullptr) return {};
    for (const KeyRow& row : kKeyRows) {
        if (std::strcmp(row.name, name) == 0) return row.codes;
    }
    return {};
}

uint8_t AltScanCode(wint_t key) {
    if (key >= 'a' && key <= 'z') return kLetterScanCodes[key - 'a'];
    if (key >= 'A' && key <= 'Z') return kLetterScanCodes[key - 'A'];
    if (key >= '1' && key <= '9') return static_cast<uint8_t>(kAltDigitOne + (key - '1'));
    if (key == '0') return kAltZero;
    if (key == '-') return kAltMinus;
    if (key == '=') return kAltEquals;
    return 0;
}

void ResetTerminalKeys() {
    keyQueue = KeyQueue{};
}

bool TakeTerminalKeys() {
    bool took = false;
    int kind = 0;
    wint_t key = 0;
    while (HasRoomForKey() && !ConsoleNotesPending() && NextCursesKey(&kind, &key)) {
        TranslateKey(kind, key);
        took = true;
    }
    return took;
}

int TerminalReadCode(int* errorNumber) {
    bool hungUp = false;
    for (;;) {
        if (ConsoleNotesPending()) return kDeviceInterrupted;
        ApplyTerminalResize();
        if (keyQueue.count > 0) return Pop();
        if (TakeTerminalKeys()) continue;
        if (hungUp) {
            // The terminal is gone and nothing is left to read.
            *errorNumber = kErrorGeneralFailure;
            return kDeviceFailed;
        }
        hungUp = WaitForTerminalInput(terminal.fd, -1) == InputWait::kHungUp;
    }
}

bool TerminalKeyWaiting() {
    return keyQueue.count > 0 || TakeTerminalKeys();
}

int TerminalWatchKeys() {
    TakeTerminalKeys();
    return HasRoomForKey() ? terminal.fd : -1;
}

void TerminalWait(int milliseconds) {
    long long deadline = MonotonicMs() + milliseconds;
    bool watchInput = true;
    // A Ctrl-Break is acted on at the next key read or screen write, after
    // the wait has run its length; a termination signal ends the wait at once.
    bool breakNoted = false;
    for (;;) {
        ApplyTerminalResize();
        // Keys typed now are queued, and a Ctrl-\ among them noted at once.
        if (watchInput && !breakNoted) TakeTerminalKeys();
        if (consoleBreakNoted != 0) {
            breakNoted = true;
            consoleBreakNoted = 0;  // held here, so that it does not cut the wait short
        }
        if (consoleSignalNoted != 0) break;
        long long remaining = deadline - MonotonicMs();
        if (remaining <= 0) break;
        int fd = (watchInput && !breakNoted && HasRoomForKey()) ? terminal.fd : -1;
        if (WaitForTerminalInput(fd, static_cast<int>(remaining)) == InputWait::kHungUp)
            watchInput = false;
    }
    if (breakNoted) consoleBreakNoted = 1;
}
