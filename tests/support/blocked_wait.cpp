#include "blocked_wait.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>

#include "platform/console.h"

namespace {

// True when the poll's timeout lets it block: no timeout, or more than
// none. A poll that only looks (a zero timeout) is no wait: a program that
// is busy taking its keys looks at the terminal many times between waits.
bool PollMayBlock(int mem, long number, unsigned long long timeout) {
#ifdef SYS_poll
    if (number == SYS_poll) return static_cast<int>(timeout) != 0;
#endif
    (void)number;
    if (timeout == 0) return true;  // ppoll without a timeout
    timespec wait{};
    if (pread(mem, &wait, sizeof wait, static_cast<off_t>(timeout)) !=
        static_cast<ssize_t>(sizeof wait))
        return false;
    return wait.tv_sec != 0 || wait.tv_nsec != 0;
}

// The descriptor id is blocked polling on now, or -1 when it is not in a
// poll/ppoll that may block.
int PolledDescriptor(pid_t id) {
    std::ifstream in("/proc/" + std::to_string(id) + "/syscall");
    long number = -1;
    unsigned long long fds = 0;
    unsigned long long count = 0;
    unsigned long long timeout = 0;
    if (!(in >> number >> std::hex >> fds >> count >> timeout)) return -1;
    bool polling = number == SYS_ppoll;
#ifdef SYS_poll
    polling = polling || number == SYS_poll;
#endif
    if (!polling || fds == 0) return -1;
    int mem = open(("/proc/" + std::to_string(id) + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
    if (mem < 0) return -1;
    pollfd first{};
    ssize_t got = pread(mem, &first, sizeof first, static_cast<off_t>(fds));
    bool blocks = PollMayBlock(mem, number, timeout);
    close(mem);
    return got == static_cast<ssize_t>(sizeof first) && blocks ? first.fd : -1;
}

constexpr int kNotingSignals[3] = {SIGINT, SIGTERM, SIGHUP};

// What the terminal's handlers do: note, nothing else.
void NoteForTest(int signalNumber) {
    if (signalNumber == SIGINT) {
        consoleBreakNoted = 1;
    } else {
        consoleSignalNoted = signalNumber;
    }
}

}  // namespace

NotingSignalHandlers::NotingSignalHandlers() : previous{} {
    consoleBreakNoted = 0;
    consoleSignalNoted = 0;
    struct sigaction action {};
    action.sa_handler = NoteForTest;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < 3; ++i)
        sigaction(kNotingSignals[i], &action, &previous[i]);
}

NotingSignalHandlers::~NotingSignalHandlers() {
    for (int i = 0; i < 3; ++i)
        sigaction(kNotingSignals[i], &previous[i], nullptr);
    consoleBreakNoted = 0;
    consoleSignalNoted = 0;
}

std::thread SignalWhenPolling(const std::string& linkPrefix, int signalNumber, bool* sent) {
    pthread_t self = pthread_self();
    return ActWhenPolling(
        linkPrefix, [=] { pthread_kill(self, signalNumber); }, sent);
}

std::thread ActWhenPolling(const std::string& linkPrefix, const std::function<void()>& action,
                           bool* blocked) {
    pid_t waiter = CurrentThreadId();
    *blocked = false;
    return std::thread([=] {
        // Taken all the same when the wait never comes, so that a program
        // blocked elsewhere still ends and the test can fail.
        *blocked = WaitUntilPollingOn(waiter, linkPrefix, 5000);
        action();
    });
}

pid_t CurrentThreadId() {
    return static_cast<pid_t>(syscall(SYS_gettid));
}

bool WaitUntilPollingOn(pid_t id, const std::string& linkPrefix, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int fd = PolledDescriptor(id);
        if (fd >= 0) {
            char link[256];
            std::string path = "/proc/" + std::to_string(id) + "/fd/" + std::to_string(fd);
            ssize_t length = readlink(path.c_str(), link, sizeof link - 1);
            if (length > 0 &&
                std::string(link, static_cast<size_t>(length)).rfind(linkPrefix, 0) == 0)
                return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) return false;
        poll(nullptr, 0, 2);  // between looks at /proc
    }
}
