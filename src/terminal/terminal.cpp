// The real terminal's screen: curses started on the controlling terminal
// for its terminal description and keys, colour or monochrome chosen once,
// the grid drawn by terminal_render.cpp (curses never draws after its first
// refresh), the size notice, and the terminal given back at every end.
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/cp437.h"
#include "base/monotonic_clock.h"
#include "platform/write_all.h"
#include "terminal/terminal_internal.h"
#include "terminal/terminal_render.h"

TerminalState terminal;

namespace {

// PC colours (black, blue, green, cyan, red, magenta, brown, grey) in curses order.
constexpr short kCursesOfPcColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                        COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// True when the user asks for no colours (https://no-color.org).
bool NoColourWanted() {
    const char* value = std::getenv("NO_COLOR");
    return value != nullptr && value[0] != '\0';
}

// True when the user's character type is UTF-8. It is their word on what
// the terminal takes: any other gets ACS lines and ASCII.
bool LocaleIsUtf8() {
    return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

// Chooses colour or monochrome. The renderer paints every colour itself,
// the PC black included, so curses keeps no colour pairs.
void ChooseColours() {
    terminal.colour = false;
    terminal.foregroundCount = 8;
    int colours = tigetnum("colors");
    if (NoColourWanted() || colours < 8 || TerminfoString("setaf") == nullptr ||
        TerminfoString("setab") == nullptr)
        return;
    terminal.colour = true;
    if (colours >= 16) terminal.foregroundCount = 16;
}

void TerminalPresent() {
    PresentTerminal();
}

void TerminalBell() {
    if (terminal.screen != nullptr) RenderBell();
}

bool TerminalIsColour() {
    return terminal.colour;
}

// True when the terminal takes bytes again before the stop's deadline.
bool TerminalHasRoom() {
    long long left = terminal.stopDeadlineMs - MonotonicMs();
    struct pollfd room {
        terminal.fd, POLLOUT, 0
    };
    return poll(&room, 1, left > 0 ? static_cast<int>(left) : 0) > 0 &&
           (room.revents & POLLOUT) != 0;
}

// Lets curses go, shows farewell on the restored screen and closes our
// copies of the terminal.
void ReleaseTerminal(std::string_view farewell) {
    if (terminal.screen != nullptr) {
        RenderStop();
        // curses waits for a terminal that takes nothing, however long: one
        // that did not take our last bytes, or has no room now, gets the
        // user's modes from us, and what curses would send goes nowhere.
        if (terminal.dropped || !TerminalHasRoom()) {
            RestoreShellModes(fileno(terminal.input));
            int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
            if (nowhere >= 0) {
                dup2(nowhere, terminal.fd);
                close(nowhere);
            }
        }
        endwin();
        delscreen(terminal.screen);
        terminal.screen = nullptr;
        if (!farewell.empty()) {
            WriteToTerminal(terminal.fd, farewell.data(), static_cast<int>(farewell.size()));
            WriteToTerminal(terminal.fd, "\n", 1);
        }
    }
    if (terminal.output != nullptr) {
        std::fclose(terminal.output);
    } else if (terminal.fd >= 0) {
        close(terminal.fd);
    }
    if (terminal.input != nullptr) std::fclose(terminal.input);
    terminal.output = nullptr;
    terminal.input = nullptr;
    terminal.fd = -1;
}

// Our copies of the terminal and curses's streams on them; false with
// errno saying why when one could not be had. The terminal is opened anew
// without blocking, so that one that stops being read cannot hold a write
// where the notes are not seen; the descriptor given stays as it was.
bool OpenTerminalStreams(int fd) {
    char path[32];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    terminal.fd = open(path, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (terminal.fd < 0) terminal.fd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (terminal.fd < 0) return false;
    terminal.output = fdopen(terminal.fd, "w");
    if (terminal.output == nullptr) return false;
    int inputFd = fcntl(terminal.fd, F_DUPFD_CLOEXEC, 0);
    if (inputFd < 0) return false;
    terminal.input = fdopen(inputFd, "r");
    if (terminal.input != nullptr) return true;
    int error = errno;
    close(inputFd);
    errno = error;
    return false;
}

}  // namespace

const ConsoleDevice terminalConsoleDevice = {
    .readCode = TerminalReadCode,
    .present = TerminalPresent,
    .bell = TerminalBell,
    .wait = TerminalWait,
    .isColour = TerminalIsColour,
    .keyWaiting = TerminalKeyWaiting,
    .watchKeys = TerminalWatchKeys,
};

short CursesColour(int pcColour) {
    short base = kCursesOfPcColour[pcColour & 7];
    return static_cast<short>((pcColour & 8) != 0 ? base + 8 : base);
}

bool StartTerminal(const char** error) {
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *error = OutOfDescriptors(errno)
                     ? kNoDescriptorLeft
                     : "cannot open the terminal /dev/tty: penwick must run in a terminal";
        return false;
    }
    bool started = StartTerminalOn({fd, nullptr, true}, error);
    close(fd);
    return started;
}

bool StartTerminalOn(const TerminalOptions& options, const char** error) {
    StopTerminal();
    const char* termName = options.termName != nullptr ? options.termName : std::getenv("TERM");
    if (termName == nullptr || termName[0] == '\0') {
        *error = "TERM is not set: cannot tell what the terminal understands";
        return false;
    }
    // Before anything reaches the terminal: a type that cannot show the
    // screen would leave the user typing blind.
    if (!TerminalTypeUsable(termName, options.fd, error)) return false;
    terminal.unicode = options.allowUnicode && LocaleIsUtf8();
    struct termios shellModes {};
    bool haveModes = tcgetattr(options.fd, &shellModes) == 0;
    terminal.eraseChar = haveModes ? shellModes.c_cc[VERASE] : _POSIX_VDISABLE;
    if (!OpenTerminalStreams(options.fd)) {
        *error = OutOfDescriptors(errno) ? kNoDescriptorLeft : "cannot use the terminal";
        StopTerminal();
        return false;
    }
    // Ours before curses starts, so that curses leaves these signals to us.
    InstallTerminalSignals();
    terminalResizeNoted = 0;
    // The size comes from the terminal itself, not from LINES and COLUMNS.
    use_tioctl(TRUE);
    terminal.screen = newterm(termName, terminal.output, terminal.input);
    if (terminal.screen == nullptr) {
        *error = UnknownTypeReason(termName, terminal.fd);
        StopTerminal();
        return false;
    }
    set_term(terminal.screen);
    raw();   // no signals, no flow control: Ctrl-C, Ctrl-S, Ctrl-Q, Ctrl-Z are keys
    nonl();  // Enter arrives as 13
    noecho();
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);  // keys are taken only when ppoll says they are there
    intrflush(stdscr, FALSE);
    scrollok(stdscr, FALSE);
    leaveok(stdscr, FALSE);
    curs_set(1);
    ChooseColours();
    // curses's one refresh: the terminal's modes, the alternate screen and
    // a clear. stdscr stays untouched from here on, so reading keys never
    // makes curses draw again.
    wrefresh(stdscr);
    StartTerminalRender();
    TrustClearedTerminalScreen();
    ResetTerminalKeys();
    terminal.tooSmall = false;
    // What every end gives back, even one in a signal handler.
    struct termios programModes {};
    if (haveModes && tcgetattr(terminal.fd, &programModes) == 0)
        ArmTerminalRestore(terminal.fd, shellModes, programModes);
    return true;
}

// Marks a present under way, also when a note ends the program inside it.
struct PresentingMark {
    PresentingMark() { terminal.presenting = true; }
    ~PresentingMark() { terminal.presenting = false; }
    PresentingMark(const PresentingMark&) = delete;
    PresentingMark& operator=(const PresentingMark&) = delete;
};

void PresentTerminal() {
    // A wait for the terminal inside a present does not present again.
    if (terminal.screen == nullptr || terminal.presenting) return;
    PresentingMark mark;
    ApplyTerminalResize();
    if (LINES < kFewestTerminalRows || COLS < kScreenColumns) {
        if (!terminal.tooSmall) {
            char notice[160];
            std::snprintf(notice, sizeof notice,
                          "PENWICK needs a terminal of at least %d x %d (this one is %d x %d). "
                          "Make the window larger, or press Ctrl-\\ to quit.",
                          kScreenColumns, kFewestTerminalRows, COLS, LINES);
            RenderNotice(notice, LINES, COLS);
        }
        terminal.tooSmall = true;
        return;
    }
    terminal.tooSmall = false;
    RenderGrid(LINES, COLS);
}

void ApplyTerminalResize() {
    if (terminal.screen == nullptr) return;
    // Back from a stop: the resize note that came with it sends everything.
    ResumeTerminal();
    if (!terminalResizeNoted) return;
    terminalResizeNoted = 0;
    struct winsize size {};
    if (ioctl(terminal.fd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return;
    resize_term(size.ws_row, size.ws_col);
    // Marks stdscr as sent, so that a key read does not make curses draw it.
    wnoutrefresh(stdscr);
    // Whatever the terminal did to its contents, everything is sent again.
    terminal.tooSmall = false;
    ForgetTerminalScreen();
    PresentTerminal();
}

void WriteToTerminal(int fd, const char* bytes, int count) {
    bool endingNow = terminal.stopping || console.endSignal != 0;
    if (!endingNow) {
        WriteAllWaiting(fd, bytes, count, RoomWait::kPollNonBlocking);
        return;
    }
    long long deadline = terminal.stopping ? terminal.stopDeadlineMs : 0;
    while (count > 0) {
        ssize_t written = write(fd, bytes, static_cast<size_t>(count));
        if (written > 0) {
            bytes += written;
            count -= static_cast<int>(written);
            continue;
        }
        if (written < 0 && errno == EINTR) continue;
        if (written == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return;
        long long left = deadline - MonotonicMs();
        struct pollfd room {
            fd, POLLOUT, 0
        };
        if (left <= 0 || poll(&room, 1, static_cast<int>(left)) <= 0) {
            terminal.dropped = true;
            return;
        }
    }
}

void StopTerminal(std::string_view farewell) {
    DisarmTerminalRestore();
    // The terminal gets a while to take what gives it back; a short one
    // when a termination signal ends the program, which must not wait long.
    constexpr int kStopLimitMs = 1000;
    constexpr int kSignalStopLimitMs = 50;
    terminal.stopping = true;
    terminal.dropped = false;
    terminal.stopDeadlineMs =
        MonotonicMs() + (console.endSignal != 0 ? kSignalStopLimitMs : kStopLimitMs);
    ReleaseTerminal(farewell);
    terminal.stopping = false;
    RestoreTerminalSignals();
}

void DropTypedAhead() {
    if (terminal.fd >= 0) tcflush(terminal.fd, TCIFLUSH);
}

bool StandardOutputIsTerminal() {
    // The terminal we draw on is the controlling one: it names our session.
    return isatty(STDOUT_FILENO) != 0 && tcgetsid(STDOUT_FILENO) == getsid(0);
}
