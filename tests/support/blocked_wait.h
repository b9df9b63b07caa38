// Knowing, without a timed guess, that a program is blocked in a wait: the
// kernel shows which system call a thread is in and on which descriptor.
#pragma once

#include <sys/types.h>

#include <csignal>
#include <functional>
#include <string>
#include <thread>

// The calling thread's id, for WaitUntilPollingOn from another thread.
pid_t CurrentThreadId();

// Waits, at most timeoutMs, until the thread or process `id` is blocked in
// poll or ppoll on a descriptor whose /proc link begins with linkPrefix
// ("socket:", "pipe:"). True once it is. A poll with a zero timeout only
// looks, and is no wait.
bool WaitUntilPollingOn(pid_t id, const std::string& linkPrefix, int timeoutMs);

// Handlers that only note, as the terminal's do: SIGINT is Ctrl-Break,
// SIGTERM and SIGHUP their numbers. In place while the object lives; the
// notes are cleared at both ends.
struct NotingSignalHandlers {
    NotingSignalHandlers();
    ~NotingSignalHandlers();
    NotingSignalHandlers(const NotingSignalHandlers&) = delete;
    NotingSignalHandlers& operator=(const NotingSignalHandlers&) = delete;
    struct sigaction previous[3];
};

// Starts a thread that sends signalNumber to the calling thread once that
// blocks polling on a descriptor whose link begins with linkPrefix, or
// after five seconds when it never does; *sent says whether it blocked.
std::thread SignalWhenPolling(const std::string& linkPrefix, int signalNumber, bool* sent);
// The same with any action, run on the other thread.
std::thread ActWhenPolling(const std::string& linkPrefix, const std::function<void()>& action,
                           bool* blocked);
