// The PC keyboard on a terminal: the terminal's bytes, read as they come,
// through the key decoder into PC key codes, with the key strings of the
// terminal type from its terminfo entry. Keys typed during waits stay queued
// in order; none reach the program while the size notice shows.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/monotonic_clock.h"
#include "base/pc_keys.h"
#include "platform/failure.h"
#include "terminal/terminal_internal.h"

// Last: its capability macros (bell, lines, columns) would rename our fields.
#include <term.h>

namespace {

// How long the rest of an escape sequence may take to follow its Esc.
constexpr int kEscapeDelayMs = 25;
constexpr int kInputCapacity = 1024;

constexpr PcCodes Extended(uint8_t scanCode) {
    return {2, {0, scanCode}};
}
constexpr PcCodes Character(uint8_t code) {
    return {1, {code, 0}};
}

// A key by its terminfo capability and the PC codes it stands for.
// Backspace is not here: the decoder takes it from the erase character,
// Delete and Ctrl-H alike.
struct KeyRow {
    const char* capability;
    PcCodes codes;
};

constexpr KeyRow kKeyRows[] = {
    {"kent", Character(kEnter)},
    {"kf1", Extended(59)},
    {"kf2", Extended(60)},
    {"kf3", Extended(61)},
    {"kf4", Extended(62)},
    {"kf5", Extended(63)},
    {"kf6", Extended(64)},
    {"kf7", Extended(65)},
    {"kf8", Extended(66)},
    {"kf9", Extended(67)},
    {"kf10", Extended(68)},
    {"kf11", Extended(133)},
    {"kf12", Extended(134)},
    // Shift-F1..F12: the terminal's F13..F24.
    {"kf13", Extended(84)},
    {"kf14", Extended(85)},
    {"kf15", Extended(86)},
    {"kf16", Extended(87)},
    {"kf17", Extended(88)},
    {"kf18", Extended(89)},
    {"kf19", Extended(90)},
    {"kf20", Extended(91)},
    {"kf21", Extended(92)},
    {"kf22", Extended(93)},
    {"kf23", Extended(135)},
    {"kf24", Extended(136)},
    // Ctrl-F1..F12: F25..F36.
    {"kf25", Extended(94)},
    {"kf26", Extended(95)},
    {"kf27", Extended(96)},
    {"kf28", Extended(97)},
    {"kf29", Extended(98)},
    {"kf30", Extended(99)},
    {"kf31", Extended(100)},
    {"kf32", Extended(101)},
    {"kf33", Extended(102)},
    {"kf34", Extended(103)},
    {"kf35", Extended(137)},
    {"kf36", Extended(138)},
    // Alt-F1..F12: F49..F60.
    {"kf49", Extended(104)},
    {"kf50", Extended(105)},
    {"kf51", Extended(106)},
    {"kf52", Extended(107)},
    {"kf53", Extended(108)},
    {"kf54", Extended(109)},
    {"kf55", Extended(110)},
    {"kf56", Extended(111)},
    {"kf57", Extended(112)},
    {"kf58", Extended(113)},
    {"kf59", Extended(139)},
    {"kf60", Extended(140)},
    {"khome", Extended(71)},
    {"kcuu1", Extended(72)},
    {"kpp", Extended(73)},
    {"kcub1", Extended(75)},
    {"kcuf1", Extended(77)},
    {"kend", Extended(79)},
    {"kcud1", Extended(80)},
    {"knp", Extended(81)},
    {"kich1", Extended(82)},
    {"kdch1", Extended(83)},
    // The keypad's corners and centre.
    {"ka1", Extended(71)},
    {"ka3", Extended(73)},
    {"kb2", Extended(76)},
    {"kc1", Extended(79)},
    {"kc3", Extended(81)},
    // Shift with a cursor key is the cursor key on the PC; Shift-Tab is 15.
    {"kHOM", Extended(71)},
    {"kri", Extended(72)},
    {"kPRV", Extended(73)},
    {"kLFT", Extended(75)},
    {"kRIT", Extended(77)},
    {"kEND", Extended(79)},
    {"kind", Extended(80)},
    {"kNXT", Extended(81)},
    {"kIC", Extended(82)},
    {"kDC", Extended(83)},
    {"kcbt", Extended(15)},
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

// Bytes read from the terminal that the decoder has not taken yet: the
// queue of codes may be full while the program is busy.
struct TerminalInput {
    unsigned char bytes[kInputCapacity];
    int start;             // first byte not yet decoded
    int end;               // one past the last byte read
    long long lastByteMs;  // when the decoder last took a byte
    bool hungUp;           // the terminal is gone: nothing more will come
};

TerminalInput input;

// How long until a begun sequence counts as complete (-1: none is begun).
int EscapeDelayLeft() {
    if (!KeyDecoderWaits() || input.start < input.end) return -1;
    long long left = input.lastByteMs + kEscapeDelayMs - MonotonicMs();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Reads what the terminal has without blocking, as far as there is room;
// returns how many bytes that was.
int ReadTerminalBytes() {
    if (input.start == input.end) input.start = input.end = 0;
    if (input.end == kInputCapacity && input.start > 0) {
        std::memmove(input.bytes, input.bytes + input.start, input.end - input.start);
        input.end -= input.start;
        input.start = 0;
    }
    int read = 0;
    while (input.end < kInputCapacity && !input.hungUp) {
        struct pollfd ready {
            terminal.fd, POLLIN, 0
        };
        if (poll(&ready, 1, 0) <= 0 || (ready.revents & (POLLIN | POLLHUP | POLLERR)) == 0) break;
        ssize_t n = ::read(terminal.fd, input.bytes + input.end, kInputCapacity - input.end);
        if (n > 0) {
            input.end += static_cast<int>(n);
            read += static_cast<int>(n);
            continue;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) break;
        input.hungUp = true;  // end of file or an error: the terminal has gone
    }
    return read;
}

// Feeds the bytes read to the decoder while its store of typed-ahead keys
// is within its bound and no note waits; true when it took any. Past the
// bound the bytes stay unread, and the terminal is not read on.
bool DecodeTerminalBytes() {
    bool took = false;
    while (input.start < input.end && KeyQueueHasRoom() && !ConsoleNotesPending()) {
        if (DecodeKeyByte(input.bytes[input.start++]) == KeyEvent::kBreak) consoleBreakNoted = 1;
        took = true;
    }
    if (took) input.lastByteMs = MonotonicMs();
    return took;
}

// The terminal to watch for input, or -1 when no more bytes can be kept.
int WatchedTerminal() {
    bool room = input.end - input.start < kInputCapacity;
    return room && !input.hungUp ? terminal.fd : -1;
}

}  // namespace

void ResetTerminalKeys() {
    ResetKeyDecoder();
    input = TerminalInput{};
    keyDecoder.eraseChar = terminal.eraseChar != _POSIX_VDISABLE ? terminal.eraseChar : -1;
    for (const KeyRow& row : kKeyRows) {
        if (const char* bytes = TerminfoString(row.capability); bytes != nullptr)
            AddKeyString(bytes, row.codes);
    }
}

bool TakeTerminalKeys() {
    bool took = false;
    // Reading goes on while the queue is full, up to the bytes' own room,
    // so that the wait below has nothing ready that nobody takes.
    for (;;) {
        if (DecodeTerminalBytes()) took = true;
        if (ConsoleNotesPending()) return took;
        // What was begun before the escape delay passed is settled before
        // more is read: an Esc typed alone while a wait held the program
        // stays Esc, whatever is typed after it.
        if (EscapeDelayLeft() == 0) {
            if (EndKeyWait() == KeyEvent::kBreak) consoleBreakNoted = 1;
            took = true;
        }
        if (ReadTerminalBytes() == 0) return took;
    }
}

int TerminalReadCode(int* errorNumber) {
    for (;;) {
        if (ConsoleNotesPending()) return kDeviceInterrupted;
        ApplyTerminalResize();
        // Keys wait while only the size notice shows: the user cannot see
        // what they would do.
        if (!terminal.tooSmall && QueuedKeyCodes() > 0) return TakeKeyCode();
        if (TakeTerminalKeys()) continue;
        int delay = EscapeDelayLeft();
        if (delay == 0) {
            if (EndKeyWait() == KeyEvent::kBreak) consoleBreakNoted = 1;
            continue;
        }
        if (input.hungUp && input.start == input.end &&
            (QueuedKeyCodes() == 0 || terminal.tooSmall)) {
            // The terminal is gone and nothing is left to read.
            *errorNumber = kErrorGeneralFailure;
            return kDeviceFailed;
        }
        if (WaitForTerminalInput(WatchedTerminal(), delay) == InputWait::kHungUp)
            input.hungUp = true;
    }
}

bool TerminalKeyWaiting() {
    // While the size notice shows, keys wait for the screen: none is ready.
    if (terminal.tooSmall) return false;
    // Keys already queued answer without a system call: a paste drains at
    // the speed of the queue, and the terminal is read again once it is empty.
    if (QueuedKeyCodes() > 0) return true;
    TakeTerminalKeys();
    return QueuedKeyCodes() > 0;
}

int TerminalWatchKeys() {
    // A stop and continue, or a new size, draws the screen again whole in
    // any wait; not inside a present that is itself waiting.
    if (!terminal.presenting) ApplyTerminalResize();
    TakeTerminalKeys();
    return WatchedTerminal();
}

void TerminalWait(int milliseconds) {
    long long deadline = MonotonicMs() + milliseconds;
    // A Ctrl-Break is acted on at the next key read or screen write, after
    // the wait has run its length; a termination signal ends the wait at once.
    bool breakNoted = false;
    for (;;) {
        ApplyTerminalResize();
        // Keys typed now are queued, and a Ctrl-\ among them noted at once.
        if (!breakNoted) TakeTerminalKeys();
        if (consoleBreakNoted != 0) {
            breakNoted = true;
            consoleBreakNoted = 0;  // held here, so that it does not cut the wait short
        }
        if (consoleSignalNoted != 0) break;
        long long remaining = deadline - MonotonicMs();
        if (remaining <= 0) break;
        int timeout = static_cast<int>(remaining);
        if (!breakNoted) {
            int delay = EscapeDelayLeft();
            if (delay == 0) {
                if (EndKeyWait() == KeyEvent::kBreak) consoleBreakNoted = 1;
                continue;
            }
            if (delay > 0 && delay < timeout) timeout = delay;
        }
        int fd = breakNoted ? -1 : WatchedTerminal();
        if (WaitForTerminalInput(fd, timeout) == InputWait::kHungUp) input.hungUp = true;
    }
    if (breakNoted) consoleBreakNoted = 1;
}
