// Signals of the real terminal: Ctrl-Break from outside (SIGINT), the ends
// asked for by SIGTERM and SIGHUP, and size changes (SIGWINCH). Handlers only
// note; the key reads, waits and screen writes act on the notes.
#include <poll.h>

#include <cerrno>
#include <csignal>
#include <ctime>

#include "terminal/terminal_internal.h"

volatile sig_atomic_t terminalResizeNoted = 0;

namespace {

constexpr int kNotedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGWINCH};
constexpr int kNotedCount = sizeof kNotedSignals / sizeof kNotedSignals[0];

struct SignalState {
    struct sigaction previous[kNotedCount];  // the handlers before ours, given back at stop
    bool installed;                          // ours are in place
};

SignalState signals;

// Notes the signal for the next key read or screen write; nothing else.
void NoteSignal(int signalNumber) {
    switch (signalNumber) {
        case SIGINT:
            consoleBreakNoted = 1;
            break;
        case SIGWINCH:
            terminalResizeNoted = 1;
            break;
        default:
            consoleSignalNoted = signalNumber;
            break;
    }
}

// The signals that NoteSignal handles, as a set.
sigset_t NotedSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int signalNumber : kNotedSignals)
        sigaddset(&set, signalNumber);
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
    // A mask inherited from the parent would keep the notes from ever coming.
    sigset_t noted = NotedSignalSet();
    sigprocmask(SIG_UNBLOCK, &noted, nullptr);
    signals.installed = true;
}

void RestoreTerminalSignals() {
    if (!signals.installed) return;
    for (int i = 0; i < kNotedCount; ++i)
        sigaction(kNotedSignals[i], &signals.previous[i], nullptr);
    signals.installed = false;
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
    if (ConsoleNotesPending() || terminalResizeNoted) {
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
