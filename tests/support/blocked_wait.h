// Knowing, without a timed guess, that a program is blocked in a wait: the
// kernel shows which system call a thread is in and on which descriptor.
#pragma once

#include <sys/types.h>

#include <string>

// The calling thread's id, for WaitUntilPollingOn from another thread.
pid_t CurrentThreadId();

// Waits, at most timeoutMs, until the thread or process `id` is blocked in
// poll or ppoll on a descriptor whose /proc link begins with linkPrefix
// ("socket:", "pipe:"). True once it is.
bool WaitUntilPollingOn(pid_t id, const std::string& linkPrefix, int timeoutMs);
