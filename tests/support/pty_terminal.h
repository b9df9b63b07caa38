// A terminal for in-process tests and benchmarks: a pseudo-terminal whose
// program side the front-end takes over, and whose other side feeds
// libvterm, so a test reads back what a real terminal would show, cell by
// cell. Header only: just the terminal tests and benchmarks link the
// front-end and libvterm.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vterm.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "program_pty.h"
#include "terminal/terminal_internal.h"

// Written straight after the front-end's output, so that reading up to it
// proves everything before it has arrived.
inline constexpr char kSyncMark[] = "\x1bP=penwick-sync\x1b\\";

struct PtyTerminal {
    int master = -1;
    int slave = -1;
    VTerm* vt = nullptr;
    VTermScreen* screen = nullptr;
    std::string received;  // every byte the terminal was sent
    bool started = false;
    const char* error = nullptr;

    // A terminal of rows x columns of type term, taken over by the front-end
    // in a UTF-8 locale when unicode, else in the locale as it is.
    PtyTerminal(const char* term, int rows = 25, int columns = 80, bool unicode = true,
                int erase = -1) {
        if (unicode) std::setlocale(LC_CTYPE, "C.UTF-8");
        std::string slavePath;
        master = OpenPseudoTerminal(rows, columns, &slavePath);
        slave = open(slavePath.c_str(), O_RDWR | O_NOCTTY);
        if (erase >= 0) {
            struct termios modes {};
            tcgetattr(slave, &modes);
            modes.c_cc[VERASE] = static_cast<cc_t>(erase);
            tcsetattr(slave, TCSANOW, &modes);
        }
        vt = vterm_new(rows, columns);
        vterm_set_utf8(vt, unicode ? 1 : 0);
        screen = vterm_obtain_screen(vt);
        vterm_screen_enable_altscreen(screen, 1);
        vterm_screen_reset(screen, 1);
        started = StartTerminalOn({slave, term, unicode}, &error);
    }
    ~PtyTerminal() {
        StopTerminal();
        Drain();
        vterm_free(vt);
        close(slave);
        close(master);
    }
    PtyTerminal(const PtyTerminal&) = delete;
    PtyTerminal& operator=(const PtyTerminal&) = delete;

    // Sets the size the program side sees (libvterm follows).
    void SetSize(int rows, int columns) {
        struct winsize size {};
        size.ws_row = static_cast<unsigned short>(rows);
        size.ws_col = static_cast<unsigned short>(columns);
        ioctl(master, TIOCSWINSZ, &size);
        if (vt != nullptr) vterm_set_size(vt, rows, columns);
    }

    // Keys typed at the terminal.
    void Type(const std::string& bytes) const { WriteAll(master, bytes); }

    // Reads everything the front-end has sent so far into libvterm; returns
    // how many bytes that was.
    size_t Drain() {
        std::string mark(kSyncMark);
        if (write(slave, mark.data(), mark.size()) != static_cast<ssize_t>(mark.size())) return 0;
        std::string chunk;
        char buffer[4096];
        while (chunk.size() < mark.size() ||
               chunk.compare(chunk.size() - mark.size(), mark.size(), mark) != 0) {
            struct pollfd ready {
                master, POLLIN, 0
            };
            if (poll(&ready, 1, 10000) <= 0) break;  // a bound, not a pause
            ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0) break;
            chunk.append(buffer, static_cast<size_t>(n));
        }
        size_t end = chunk.rfind(mark);
        if (end != std::string::npos) chunk.erase(end);
        vterm_input_write(vt, chunk.data(), chunk.size());
        received += chunk;
        return chunk.size();
    }

    VTermScreenCell CellAt(int column, int row) const {  // 1-based, like the console
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen, VTermPos{row - 1, column - 1}, &cell);
        return cell;
    }
    // The character shown at column,row; blanks (also erased cells) are ' '.
    char32_t CharAt(int column, int row) const {
        char32_t c = CellAt(column, row).chars[0];
        return (c == 0 || c == 0xA0) ? U' ' : c;
    }
    // Row as UTF-32 text, trailing blanks removed.
    std::u32string RowText(int row, int columns = 80) const {
        std::u32string text;
        for (int column = 1; column <= columns; ++column)
            text.push_back(CharAt(column, row));
        while (!text.empty() && text.back() == U' ')
            text.pop_back();
        return text;
    }
    VTermPos Cursor() const {
        VTermPos position{};
        vterm_state_get_cursorpos(vterm_obtain_state(vt), &position);
        return position;
    }
};

// The codes the console's device delivers until the terminator code
// arrives (which is left out); the scan code after a 0 is never taken for it.
inline std::string ReadCodesUntil(int terminator) {
    std::string codes;
    bool scanCodeNext = false;
    for (int i = 0; i < 1024; ++i) {
        int errorNumber = 0;
        int code = terminalConsoleDevice.readCode(&errorNumber);
        if (code == terminator && !scanCodeNext) break;
        scanCodeNext = code == 0 && !scanCodeNext;
        if (code < 0) {
            codes += "<note>";
            break;
        }
        codes.push_back(static_cast<char>(code));
    }
    return codes;
}
