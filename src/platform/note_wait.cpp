// The wait for a descriptor or a note: ppoll with the signals that set the
// console's notes unblocked only inside the call, so a note that arrives
// between the look at the flags and the wait cannot be missed.
#include "platform/note_wait.h"

#include <poll.h>

#include <cerrno>
#include <csignal>
#include <ctime>

#include "platform/console.h"
#include "platform/monotonic_clock.h"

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
    for (;;) {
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
        pollfd watched{fd, events, 0};  // a negative fd is ignored by ppoll
        int ready = ppoll(&watched, 1, deadline >= 0 ? &limit : nullptr, &during);
        if (ready < 0 && errno == EINTR) continue;  // a note, or a signal that notes nothing
        if (ready == 0) continue;                   // the deadline, checked above
        result = DescriptorWait::kReady;
        break;
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    return result;
}
