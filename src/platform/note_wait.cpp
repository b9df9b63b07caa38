// The wait for a descriptor or a note: ppoll with the signals that set the
// console's notes unblocked only inside the call, so a note that arrives
// between the look at the flags and the wait cannot be missed; and the
// keyboard watched beside the descriptor, since Ctrl-Break typed there is
// a key until it is read.
#include "platform/note_wait.h"

#include <poll.h>

#include <cerrno>
#include <csignal>
#include <ctime>

#include "base/monotonic_clock.h"
#include "platform/console.h"

namespace {

// The signals whose handlers set consoleBreakNoted and consoleSignalNoted.
sigset_t NotingSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

bool NotesPending() {
    return consoleBreakNoted != 0 || consoleSignalNoted != 0;
}

}  // namespace

DescriptorWait WaitForDescriptor(int fd, short events, int timeoutMs) {
    long long deadline = timeoutMs >= 0 ? MonotonicMs() + timeoutMs : -1;
    sigset_t noting = NotingSignals();
    sigset_t previous;
    sigprocmask(SIG_BLOCK, &noting, &previous);
    // Inside ppoll the noting signals come through whatever the mask was.
    sigset_t during = previous;
    sigdelset(&during, SIGINT);
    sigdelset(&during, SIGTERM);
    sigdelset(&during, SIGHUP);
    DescriptorWait result = DescriptorWait::kReady;
    bool watchKeys = console.device != nullptr && console.device->watchKeys != nullptr;
    // Each look starts without waiting; only one that would block shows
    // the screen first, so an operation that needs no wait draws nothing.
    bool presented = false;
    for (;;) {
        int keys = watchKeys ? console.device->watchKeys() : -1;
        if (NotesPending()) {
            result = DescriptorWait::kNoted;
            break;
        }
        timespec limit{};
        if (deadline >= 0) {
            long long left = deadline - MonotonicMs();
            if (left <= 0) {
                result = DescriptorWait::kTimedOut;
                break;
            }
            limit.tv_sec = static_cast<time_t>(left / 1000);
            limit.tv_nsec = static_cast<long>(left % 1000) * 1000000L;
        }
        // Negative descriptors are ignored by ppoll.
        pollfd watched[2] = {{fd, events, 0}, {keys, POLLIN, 0}};
        const timespec now{};
        const timespec* wait = !presented ? &now : deadline >= 0 ? &limit : nullptr;
        int ready = ppoll(watched, 2, wait, &during);
        if (ready == 0 && !presented) {
            PresentScreen();
            presented = true;
            continue;
        }
        if (ready < 0 && errno == EINTR) continue;  // a note, or a signal that notes nothing
        if (ready == 0) continue;                   // the deadline, checked above
        if (ready < 0 || watched[0].revents != 0) {
            result = DescriptorWait::kReady;
            break;
        }
        // Keys, taken at the top. A keyboard that has gone is a terminal
        // that went away: the program ends as at its hang-up signal, which
        // does not reach us when a shell between us and the terminal keeps
        // it (the process would stay, orphaned, holding printer and files).
        if ((watched[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            watchKeys = false;
            if (consoleSignalNoted == 0) consoleSignalNoted = SIGHUP;
        }
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    return result;
}
