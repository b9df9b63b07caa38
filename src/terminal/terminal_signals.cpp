// Signals of the real terminal. Ctrl-Break from outside (SIGINT), the ends
// asked for by SIGTERM and SIGHUP, size changes (SIGWINCH) and a continue
// (SIGCONT) are only noted; the key reads, waits and screen writes act on
// the notes. The signals that end the process at once, crashes among them,
// and a stop (SIGTSTP) cannot wait for that: their handlers give the
// terminal back first, with nothing but tcsetattr and write on modes and
// bytes kept ready at start, then let the signal take its default course.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include "terminal/terminal_internal.h"

// Last: its capability macros (bell, lines, columns) would rename our fields.
#include <term.h>

volatile sig_atomic_t terminalResizeNoted = 0;
volatile sig_atomic_t terminalResumeNoted = 0;

namespace {

constexpr int kNotedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGCONT};
constexpr int kNotedCount = sizeof kNotedSignals / sizeof kNotedSignals[0];
// Signals whose default action ends the process; each is raised again
// once the terminal is given back, so the exit status names it.
constexpr int kEndingSignals[] = {SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
                                  SIGXFSZ, SIGPIPE, SIGSEGV, SIGBUS,  SIGFPE,    SIGILL,  SIGABRT};
constexpr int kEndingCount = sizeof kEndingSignals / sizeof kEndingSignals[0];
constexpr int kExitBytesCapacity = 256;
constexpr int kEnterBytesCapacity = 128;
// Room for the handlers when the stack itself has run out.
constexpr size_t kHandlerStackSize = size_t{64} * 1024;

struct SignalState {
    struct sigaction previous[kNotedCount];         // the handlers before ours, given back at stop
    struct sigaction previousEnding[kEndingCount];  // likewise
    bool endingTaken[kEndingCount];                 // ours is in place (not one left ignored)
    struct sigaction previousStop;                  // SIGTSTP's before ours
    stack_t previousStack;                          // the alternate stack before ours
    bool installed;                                 // ours are in place
};

SignalState signals;
alignas(16) char handlerStack[kHandlerStackSize];

// What giving the terminal back takes, ready for a signal handler.
struct TerminalRestore {
    volatile sig_atomic_t armed;         // the terminal is ours: restore it on an end
    int fd = -1;                         // the terminal, once armed
    struct termios shellModes;           // the modes the user had
    struct termios programModes;         // ours
    char exitBytes[kExitBytesCapacity];  // leave our screen: attributes, cursor, keypad, screen
    int exitLength;
    char enterBytes[kEnterBytesCapacity];  // come back to it after a stop
    int enterLength;
};

TerminalRestore restore;

// Appends a terminfo string without its padding ($<5>), which only tputs
// can honour; false when it does not fit.
bool AppendCapability(char* bytes, int* length, int capacity, const char* text) {
    if (text == nullptr) return true;
    int room = capacity - *length;
    int added = StripPadding(text, bytes + *length, room);
    if (added > room) return false;
    *length += added;
    return true;
}

// Writes bytes to the terminal with nothing but write (safe in a handler).
void WriteRaw(int fd, const char* bytes, int length) {
    while (length > 0) {
        ssize_t n = write(fd, bytes, static_cast<size_t>(length));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes += n;
        length -= static_cast<int>(n);
    }
}

// Sets a signal's action to a plain handler or SIG_DFL (safe in a handler).
void SetAction(int signalNumber, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    sigaction(signalNumber, &action, nullptr);
}

// Lets a signal through to this thread (safe in a handler).
void Unblock(int signalNumber) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signalNumber);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

// Notes the signal for the next key read or screen write; nothing else.
void NoteSignal(int signalNumber) {
    switch (signalNumber) {
        case SIGINT:
            consoleBreakNoted = 1;
            break;
        case SIGWINCH:
            terminalResizeNoted = 1;
            break;
        case SIGCONT:
            // Stopped by SIGSTOP, or by us: our modes now, the screen at the
            // next write, and a size that may have changed meanwhile.
            if (restore.armed) tcsetattr(restore.fd, TCSANOW, &restore.programModes);
            terminalResumeNoted = 1;
            terminalResizeNoted = 1;
            break;
        default:
            consoleSignalNoted = signalNumber;
            break;
    }
}

// A signal that ends the process: the terminal back, then the signal again
// with its default action. A crash signal that returns here comes back at
// once from the faulting instruction, then with the default action too.
void EndOnSignal(int signalNumber) {
    RestoreTerminalModesAndScreen();
    // Keys typed ahead of this end must not run as the shell's commands.
    if (restore.armed != 0) tcflush(restore.fd, TCIFLUSH);
    SetAction(signalNumber, SIG_DFL, 0);
    Unblock(signalNumber);
    raise(signalNumber);
}

// kill -TSTP: the terminal back, stop as the signal asks, and our modes
// again once continued (the screen follows at the next write).
void StopOnSignal(int) {
    int savedErrno = errno;
    RestoreTerminalModesAndScreen();
    SetAction(SIGTSTP, SIG_DFL, 0);
    Unblock(SIGTSTP);
    raise(SIGTSTP);  // stops here; an orphaned process group does not stop at all
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_BLOCK, &stop, nullptr);
    SetAction(SIGTSTP, StopOnSignal, SA_RESTART);
    if (restore.armed) tcsetattr(restore.fd, TCSANOW, &restore.programModes);
    terminalResumeNoted = 1;
    terminalResizeNoted = 1;
    errno = savedErrno;
}

// The signals that NoteSignal handles, and the stop, as a set.
sigset_t NotedSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int signalNumber : kNotedSignals)
        sigaddset(&set, signalNumber);
    sigaddset(&set, SIGTSTP);
    return set;
}

}  // namespace

void InstallTerminalSignals() {
    if (signals.installed) return;
    struct sigaction action {};
    action.sa_handler = NoteSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a blocked wait must return to look at the note.
    action.sa_flags = 0;
    for (int i = 0; i < kNotedCount; ++i)
        sigaction(kNotedSignals[i], &action, &signals.previous[i]);

    stack_t stack{};
    stack.ss_sp = handlerStack;
    stack.ss_size = sizeof handlerStack;
    sigaltstack(&stack, &signals.previousStack);
    struct sigaction ending {};
    ending.sa_handler = EndOnSignal;
    sigemptyset(&ending.sa_mask);
    ending.sa_flags = SA_ONSTACK;
    for (int i = 0; i < kEndingCount; ++i) {
        sigaction(kEndingSignals[i], nullptr, &signals.previousEnding[i]);
        // One the user (or nohup, or the program) chose to ignore stays ignored.
        signals.endingTaken[i] = signals.previousEnding[i].sa_handler != SIG_IGN;
        if (signals.endingTaken[i]) sigaction(kEndingSignals[i], &ending, nullptr);
    }
    struct sigaction stop {};
    stop.sa_handler = StopOnSignal;
    sigemptyset(&stop.sa_mask);
    stop.sa_flags = SA_RESTART;
    sigaction(SIGTSTP, &stop, &signals.previousStop);

    // A mask inherited from the parent would keep the notes from ever coming.
    sigset_t noted = NotedSignalSet();
    sigprocmask(SIG_UNBLOCK, &noted, nullptr);
    signals.installed = true;
}

void RestoreTerminalSignals() {
    if (!signals.installed) return;
    DisarmTerminalRestore();
    for (int i = 0; i < kNotedCount; ++i)
        sigaction(kNotedSignals[i], &signals.previous[i], nullptr);
    for (int i = 0; i < kEndingCount; ++i) {
        if (signals.endingTaken[i])
            sigaction(kEndingSignals[i], &signals.previousEnding[i], nullptr);
    }
    sigaction(SIGTSTP, &signals.previousStop, nullptr);
    sigaltstack(&signals.previousStack, nullptr);
    signals.installed = false;
}

void ArmTerminalRestore(int fd, const struct termios& shellModes,
                        const struct termios& programModes) {
    restore.armed = 0;
    restore.fd = fd;
    restore.shellModes = shellModes;
    restore.programModes = programModes;
    restore.exitLength = 0;
    restore.enterLength = 0;
    char* exit = restore.exitBytes;
    int* exitLength = &restore.exitLength;
    const char* leave[] = {TerminfoString("sgr0"), TerminfoString("rmacs"), TerminfoString("op"),
                           TerminfoString("cnorm"), TerminfoString("rmkx")};
    for (const char* text : leave)
        AppendCapability(exit, exitLength, kExitBytesCapacity, text);
    if (const char* rmcup = TerminfoString("rmcup"); rmcup != nullptr) {
        AppendCapability(exit, exitLength, kExitBytesCapacity, rmcup);
    } else if (const char* cup = TerminfoString("cup"); cup != nullptr && LINES > 0) {
        // No screen of its own to leave: the shell goes on below ours.
        AppendCapability(exit, exitLength, kExitBytesCapacity, tparm(cup, LINES - 1, 0));
        AppendCapability(exit, exitLength, kExitBytesCapacity, "\r\n");
    }
    const char* enter[] = {TerminfoString("smcup"), TerminfoString("smkx"),
                           TerminfoString("cnorm")};
    for (const char* text : enter)
        AppendCapability(restore.enterBytes, &restore.enterLength, kEnterBytesCapacity, text);
    restore.armed = 1;
}

void AddTerminalRestoreBytes(const char* exitBytes, const char* enterBytes) {
    sig_atomic_t armed = restore.armed;
    restore.armed = 0;
    // The front-end's own leave comes before the type's, whose last step
    // leaves the screen.
    char leave[kExitBytesCapacity];
    int leaveLength = 0;
    if (AppendCapability(leave, &leaveLength, kExitBytesCapacity, exitBytes) &&
        leaveLength + restore.exitLength <= kExitBytesCapacity) {
        std::memmove(restore.exitBytes + leaveLength, restore.exitBytes, restore.exitLength);
        std::memcpy(restore.exitBytes, leave, leaveLength);
        restore.exitLength += leaveLength;
    }
    AppendCapability(restore.enterBytes, &restore.enterLength, kEnterBytesCapacity, enterBytes);
    restore.armed = armed;
}

void DisarmTerminalRestore() {
    restore.armed = 0;
}

void RestoreShellModes(int fd) {
    if (restore.fd >= 0) tcsetattr(fd, TCSANOW, &restore.shellModes);
}

void RestoreTerminalModesAndScreen() {
    if (!restore.armed) return;
    WriteRaw(restore.fd, restore.exitBytes, restore.exitLength);
    tcsetattr(restore.fd, TCSADRAIN, &restore.shellModes);
}

bool ResumeTerminal() {
    if (!terminalResumeNoted) return false;
    terminalResumeNoted = 0;
    if (!restore.armed) return false;
    tcsetattr(restore.fd, TCSANOW, &restore.programModes);
    WriteRaw(restore.fd, restore.enterBytes, restore.enterLength);
    return true;
}

bool ConsoleNotesPending() {
    return consoleBreakNoted != 0 || consoleSignalNoted != 0;
}

InputWait WaitForTerminalInput(int fd, int timeoutMs) {
    // The signals stay blocked from the look at the notes until ppoll
    // unblocks them atomically, so none can arrive unseen in between.
    sigset_t noted = NotedSignalSet();
    sigset_t previous;
    sigprocmask(SIG_BLOCK, &noted, &previous);
    if (ConsoleNotesPending() || terminalResizeNoted || terminalResumeNoted) {
        sigprocmask(SIG_SETMASK, &previous, nullptr);
        return InputWait::kInterrupted;
    }
    struct pollfd watched {};
    watched.fd = fd;  // a negative fd is ignored by ppoll
    watched.events = POLLIN;
    struct timespec limit {};
    if (timeoutMs >= 0) {
        limit.tv_sec = timeoutMs / 1000;
        limit.tv_nsec = static_cast<long>(timeoutMs % 1000) * 1000000L;
    }
    int ready = ppoll(&watched, 1, timeoutMs >= 0 ? &limit : nullptr, &previous);
    int error = errno;
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (ready < 0) return error == EINTR ? InputWait::kInterrupted : InputWait::kHungUp;
    if (ready == 0) return InputWait::kTimeout;
    if ((watched.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return InputWait::kHungUp;
    return InputWait::kReady;
}
