// The real terminal's screen: curses started on the controlling terminal,
// the PC attributes as colour pairs built once, the grid copied into curses
// and refreshed (curses sends only what changed), the size notice, and the
// terminal given back at every end.
#include <fcntl.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/cp437.h"
#include "platform/write_all.h"
#include "terminal/terminal_internal.h"

TerminalState terminal;

namespace {

// PC colours (black, blue, green, cyan, red, magenta, brown, grey) in curses order.
constexpr short kCursesOfPcColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                        COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

constexpr int kEscapeDelayMs = 25;
constexpr char kSizeNotice[] = "PENWICK needs a terminal of at least 80 x 25.";

// True when the user asks for no colours (https://no-color.org).
bool NoColourWanted() {
    const char* value = std::getenv("NO_COLOR");
    return value != nullptr && value[0] != '\0';
}

// True when the character type is UTF-8, switching to C.UTF-8 if needed.
bool UseUnicodeLocale() {
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) return true;
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) return false;
    terminal.localeChanged = true;
    return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

// Chooses colour or monochrome and builds every colour pair and look.
void SetUpLooks() {
    terminal.colour = false;
    terminal.foregroundCount = 8;
    if (has_colors() && !NoColourWanted() && start_color() == OK && COLORS >= 8 &&
        COLOR_PAIRS >= 64) {
        terminal.colour = true;
        if (COLORS >= 16 && COLOR_PAIRS >= 128) terminal.foregroundCount = 16;
        // The PC's black background is the terminal's own background, and
        // grey on black (pair 0) its own colours: blank screen areas then
        // clear with the terminal's erase, and the picture matches the
        // user's terminal around it.
        use_default_colors();
        for (int background = 0; background < 8; ++background) {
            for (int foreground = 0; foreground < terminal.foregroundCount; ++foreground) {
                short pair = PairNumber(foreground, background, terminal.foregroundCount);
                short cursesBackground = background == 0 ? short(-1) : CursesColour(background);
                if (pair != 0) init_pair(pair, CursesColour(foreground), cursesBackground);
            }
        }
    }
    for (int attribute = 0; attribute < 256; ++attribute) {
        int foreground = attribute & 0x0F;
        int background = (attribute >> 4) & 0x07;
        CursesLook look{(attribute & 0x80) != 0 ? A_BLINK : A_NORMAL, 0};
        if (!terminal.colour) {
            if ((foreground & 8) != 0) look.attributes |= A_BOLD;
            if (background != 0) look.attributes |= A_REVERSE;
        } else {
            if (foreground >= 8 && terminal.foregroundCount == 8) {
                look.attributes |= A_BOLD;
                foreground &= 7;
            }
            look.pair = PairNumber(foreground, background, terminal.foregroundCount);
        }
        terminal.looks[attribute] = look;
    }
}

// Shows the notice of the needed size instead of the grid.
void DrawSizeNotice() {
    werase(stdscr);
    int length = static_cast<int>(sizeof kSizeNotice) - 1;
    mvwaddnstr(stdscr, 0, 0, kSizeNotice, COLS);
    wmove(stdscr, 0, length < COLS ? length : COLS - 1);
    wrefresh(stdscr);
}

// The look of a cell. A blank shows only its background, so blanks take
// the plain foreground and curses may clear them in runs.
const CursesLook& LookOf(const Cell& cell) {
    char32_t glyph = cp437ToUnicode[cell.glyph];
    if (glyph == U' ' || glyph == 0xA0) return terminal.looks[(cell.attribute & 0x70) | 0x07];
    return terminal.looks[cell.attribute];
}

// Copies one row of the grid into curses.
void CopyRow(int row) {
    const Cell* cells = console.grid[row];
    if (terminal.unicode) {
        cchar_t line[kScreenColumns];
        for (int column = 0; column < kScreenColumns; ++column) {
            const CursesLook& look = LookOf(cells[column]);
            wchar_t glyph[2] = {static_cast<wchar_t>(cp437ToUnicode[cells[column].glyph]), L'\0'};
            setcchar(&line[column], glyph, look.attributes, look.pair, nullptr);
        }
        // Placing a whole row moves no cursor, so the bottom-right cell
        // never scrolls the terminal.
        mvwadd_wchnstr(stdscr, row, 0, line, kScreenColumns);
    } else {
        chtype line[kScreenColumns];
        for (int column = 0; column < kScreenColumns; ++column) {
            const CursesLook& look = LookOf(cells[column]);
            line[column] = FallbackGlyph(cells[column].glyph) | look.attributes |
                           static_cast<chtype>(COLOR_PAIR(look.pair));
        }
        mvwaddchnstr(stdscr, row, 0, line, kScreenColumns);
    }
}

void TerminalPresent() {
    PresentTerminal();
}

void TerminalBell() {
    if (terminal.screen != nullptr) beep();
}

bool TerminalIsColour() {
    return terminal.colour;
}

// Lets curses go, shows farewell on the restored screen and closes our
// copies of the terminal.
void ReleaseTerminal(std::string_view farewell) {
    if (terminal.screen != nullptr) {
        endwin();
        delscreen(terminal.screen);
        terminal.screen = nullptr;
        if (!farewell.empty()) {
            WriteAll(terminal.fd, farewell.data(), static_cast<int>(farewell.size()));
            WriteAll(terminal.fd, "\n", 1);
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

}  // namespace

const ConsoleDevice terminalConsoleDevice = {TerminalReadCode, TerminalPresent, TerminalBell,
                                             TerminalWait, TerminalIsColour};

short CursesColour(int pcColour) {
    short base = kCursesOfPcColour[pcColour & 7];
    return static_cast<short>((pcColour & 8) != 0 ? base + 8 : base);
}

short PairNumber(int foreground, int background, int foregroundCount) {
    int pair = background * foregroundCount + foreground;
    // Grey on black (7) is pair 0, the terminal's default colours; black on
    // black takes pair 7 in exchange.
    if (pair == 7) return 0;
    if (pair == 0) return 7;
    return static_cast<short>(pair);
}

bool StartTerminal(const char** error) {
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *error = "cannot open the terminal /dev/tty: penwick must run in a terminal";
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
    // Kept so that the stop can give back a character type it changed.
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    std::snprintf(terminal.savedLocale, sizeof terminal.savedLocale, "%s",
                  current != nullptr ? current : "C");
    terminal.localeChanged = false;
    terminal.unicode = options.allowUnicode && UseUnicodeLocale();
    struct termios modes {};
    terminal.eraseChar = tcgetattr(options.fd, &modes) == 0 ? modes.c_cc[VERASE] : _POSIX_VDISABLE;
    terminal.fd = fcntl(options.fd, F_DUPFD_CLOEXEC, 0);
    if (terminal.fd >= 0) {
        terminal.output = fdopen(terminal.fd, "w");
        int inputFd = fcntl(terminal.fd, F_DUPFD_CLOEXEC, 0);
        if (inputFd >= 0) terminal.input = fdopen(inputFd, "r");
        if (inputFd >= 0 && terminal.input == nullptr) close(inputFd);
    }
    if (terminal.output == nullptr || terminal.input == nullptr) {
        *error = "cannot use the terminal";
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
        *error = "the terminal type in TERM is not known here";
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
    typeahead(-1);  // every refresh goes out whole, whatever is typed meanwhile
    set_escdelay(kEscapeDelayMs);
    curs_set(1);
    SetUpLooks();
    ResetTerminalKeys();
    terminal.tooSmall = false;
    return true;
}

void PresentTerminal() {
    if (terminal.screen == nullptr) return;
    ApplyTerminalResize();
    if (LINES < kScreenRows || COLS < kScreenColumns) {
        terminal.tooSmall = true;
        DrawSizeNotice();
        return;
    }
    if (terminal.tooSmall) {
        terminal.tooSmall = false;
        werase(stdscr);
        clearok(curscr, TRUE);
    }
    for (int row = 0; row < kScreenRows; ++row)
        CopyRow(row);
    wmove(stdscr, console.cursorRow - 1, console.cursorColumn - 1);
    wrefresh(stdscr);
}

void ApplyTerminalResize() {
    if (!terminalResizeNoted || terminal.screen == nullptr) return;
    terminalResizeNoted = 0;
    struct winsize size {};
    if (ioctl(terminal.fd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return;
    resize_term(size.ws_row, size.ws_col);
    // Whatever the terminal did to its contents, everything is sent again.
    werase(stdscr);
    clearok(curscr, TRUE);
    PresentTerminal();
}

void StopTerminal(std::string_view farewell) {
    ReleaseTerminal(farewell);
    RestoreTerminalSignals();
    if (terminal.localeChanged) {
        std::setlocale(LC_CTYPE, terminal.savedLocale);
        terminal.localeChanged = false;
    }
}

bool StandardOutputIsTerminal() {
    // The terminal we draw on is the controlling one: it names our session.
    return isatty(STDOUT_FILENO) != 0 && tcgetsid(STDOUT_FILENO) == getsid(0);
}
