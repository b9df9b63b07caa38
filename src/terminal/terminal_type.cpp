// What the terminal type offers, asked of its terminfo entry before the
// screen starts: the program refuses a type it cannot draw on.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "terminal/terminal_internal.h"

// Last: its capability macros (bell, lines, columns) would rename our fields.
#include <term.h>

namespace {

// True when the current terminal type has the string capability.
bool HasCapability(const char* name) {
    return TerminfoString(name) != nullptr;
}

}  // namespace

bool OutOfDescriptors(int error) {
    return error == EMFILE || error == ENFILE;
}

bool NoDescriptorLeft(int fd) {
    int probe = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (probe >= 0) {
        close(probe);
        return false;
    }
    return OutOfDescriptors(errno);
}

const char* UnknownTypeReason(const char* termName, int fd) {
    // The entry is read from a file: with no descriptor left, any type
    // looks unknown.
    if (NoDescriptorLeft(fd)) return kNoDescriptorLeft;
    std::snprintf(terminal.error, sizeof terminal.error, "the terminal type '%s' is not known here",
                  termName);
    return terminal.error;
}

bool TerminalTypeUsable(const char* termName, int fd, const char** error) {
    TERMINAL* before = cur_term;
    int status = 0;
    if (setupterm(termName, fd, &status) != OK) {
        set_curterm(before);
        *error = UnknownTypeReason(termName, fd);
        return false;
    }
    bool usable = HasCapability("cup") && HasCapability("clear");
    del_curterm(cur_term);
    set_curterm(before);
    if (!usable) {
        std::snprintf(terminal.error, sizeof terminal.error,
                      "the terminal type '%s' cannot place the cursor or clear the screen",
                      termName);
        *error = terminal.error;
    }
    return usable;
}
