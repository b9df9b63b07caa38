// Starts a program in a child process for the tests and benchmarks: every
// string, descriptor and environment entry is made ready before the fork,
// so the child only arranges its descriptors and executes, as is safe in a
// process with threads.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct ChildStart {
    // argv; the first is the path of the program to execute.
    std::vector<std::string> command{};
    // Each "NAME=value" sets, each "NAME" unsets, over the test's own
    // environment, or over an empty one when exactEnvironment.
    std::vector<std::string> environment{};
    bool exactEnvironment = false;
    // Descriptors that become the child's 0, 1 and 2; -1 keeps the test's.
    int input = -1;
    int output = -1;
    int errors = -1;
    // A terminal's path: the child starts a session of its own with it as the
    // controlling terminal and as 0, 1 and 2 (before the descriptors above).
    std::string controllingTerminal{};
    // The kernel sends the child SIGTERM if the test process dies first.
    bool endWithParent = false;
    // When not 0, the program is sent SIGALRM after so many seconds (an
    // alarm outlives the exec), so one that hangs ends.
    unsigned alarmSeconds = 0;
};

// The child's pid, or -1 when it could not be forked. A program that cannot
// be executed ends the child with status 127.
pid_t StartChild(const ChildStart& start);
