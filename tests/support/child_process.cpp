/*
 * Builds the argument and environment arrays in the parent, forks, and has the child set up its
 * signals, terminal and descriptors before execve. The arrays point into vectors local to
 * StartChild, which the child reaches through its copy of the parent's memory.
 */
#include "child_process.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

extern char** environ;

namespace {

std::string NameOf(const std::string& entry) {
    return entry.substr(0, entry.find('='));
}

// The environment the child gets: the test's (unless exact) with the
// settings laid over it.
std::vector<std::string> ChildEnvironment(const ChildStart& start) {
    std::vector<std::string> result;
    if (!start.exactEnvironment) {
        for (char** entry = environ; *entry != nullptr; ++entry)
            result.emplace_back(*entry);
    }
    for (const std::string& setting : start.environment) {
        std::string name = NameOf(setting);
        // Dropping earlier entries first lets the last setting win: "A=1" followed by "A" leaves
        // no A at all.
        std::erase_if(result, [&](const std::string& entry) { return NameOf(entry) == name; });
        if (setting.find('=') != std::string::npos) result.push_back(setting);
    }
    return result;
}

// The pointers stay valid only while the strings are neither changed nor destroyed; execve needs
// the closing null.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (std::string& text : strings)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// In the child: only calls that are safe after a fork.
[[noreturn]] void RunChild(const ChildStart& start, pid_t parent, char* const* argv,
                           char* const* envp) {
    if (start.endWithParent) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // A parent that died before the prctl would never trigger the signal, so a changed parent
        // pid ends the child here.
        if (getppid() != parent) _exit(127);
    }
    if (!start.controllingTerminal.empty()) {
        // Only a session leader without a terminal can gain one by opening it, so this precedes
        // the open.
        setsid();
        int terminal =
            open(start.controllingTerminal.c_str(), O_RDWR);  // becomes the controlling one
        if (terminal < 0) _exit(127);
        dup2(terminal, 0);
        dup2(terminal, 1);
        dup2(terminal, 2);
        if (terminal > 2) close(terminal);
    }
    if (start.input >= 0) dup2(start.input, 0);
    if (start.output >= 0) dup2(start.output, 1);
    if (start.errors >= 0) dup2(start.errors, 2);
    if (start.alarmSeconds != 0) alarm(start.alarmSeconds);
    execve(argv[0], argv, envp);
    // Reached only when execve fails; _exit skips the exit handlers and stdio buffers inherited
    // from the parent.
    _exit(127);
}

}  // namespace

pid_t StartChild(const ChildStart& start) {
    if (start.command.empty()) return -1;
    std::vector<std::string> command = start.command;
    std::vector<std::string> environment = ChildEnvironment(start);
    std::vector<char*> argv = Pointers(command);
    std::vector<char*> envp = Pointers(environment);
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) RunChild(start, parent, argv.data(), envp.data());
    return pid;
}
