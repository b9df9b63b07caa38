// The fewest bytes that turn one terminal screen into another, counted from
// two libvterm renders and the terminal type's own entry: the shortest
// cursor move to every run of changed cells, the characters, an erase where
// the entry offers one that fits (el, ech, clear; colours only with bce),
// a repeat (rep) where the entry has it, and one attribute change (the
// shortest the entry can say) per change of look. Used by the benchmark of
// the front-end's bytes and by the test that holds them near it.
#pragma once

#include <curses.h>
#include <termios.h>
#include <vterm.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "terminal/terminal_terminfo.h"

namespace byte_minimum {

constexpr int kRows = 25;
constexpr int kColumns = 80;

// A reversed blank in the terminal's own colours shows its foreground.
constexpr int kOwnForeground = -3;

// How one cell looks: blanks by their background alone.
struct Look {
    uint32_t glyph;  // ' ' for a blank
    int foreground;  // -1 the terminal's own
    int background;
    bool bold;
    bool blink;
    bool reverse;
    bool operator==(const Look&) const = default;
};

struct Frame {
    Look cells[kRows][kColumns];
    int row;
    int column;
};

inline int ColourIndex(const VTermColor& colour, bool background) {
    if (background ? VTERM_COLOR_IS_DEFAULT_BG(&colour) : VTERM_COLOR_IS_DEFAULT_FG(&colour))
        return -1;
    return VTERM_COLOR_IS_INDEXED(&colour) ? colour.indexed.idx : -2;
}

// The frame libvterm shows now.
inline Frame Capture(VTerm* vt) {
    Frame frame{};
    VTermScreen* screen = vterm_obtain_screen(vt);
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            VTermScreenCell cell{};
            vterm_screen_get_cell(screen, VTermPos{row, column}, &cell);
            Look look{};
            look.glyph = (cell.chars[0] == 0 || cell.chars[0] == 0xA0) ? ' ' : cell.chars[0];
            look.background = ColourIndex(cell.bg, true);
            look.reverse = cell.attrs.reverse != 0;
            if (look.glyph == ' ') {
                // A blank shows one colour: the background, or under reverse
                // the foreground.
                if (look.reverse) {
                    int shown = ColourIndex(cell.fg, false);
                    look.background = shown == -1 ? kOwnForeground : shown;
                }
                look.foreground = -1;
                look.reverse = false;
            } else {
                look.foreground = ColourIndex(cell.fg, false);
                look.bold = cell.attrs.bold != 0;
                look.blink = cell.attrs.blink != 0;
            }
            frame.cells[row][column] = look;
        }
    }
    VTermPos cursor{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt), &cursor);
    frame.row = cursor.row;
    frame.column = cursor.col;
    return frame;
}

// A terminfo string's length without padding (by the front-end's own
// stripper); 0 when absent.
inline int Bytes(const char* text) {
    return text == nullptr ? 0 : StripPadding(text, nullptr, 0);
}

// The entry's string, null where it has none or an empty one.
inline const char* Cap(const char* name) {
    const char* value = TerminfoString(name);
    return value == nullptr || value[0] == '\0' ? nullptr : value;
}

constexpr int kNone = 1 << 20;  // cost of a way the entry does not offer

// The entry of the terminal type curses has set up, as costs.
struct Entry {
    int columns;           // of the window
    bool lineFeedReturns;  // the tty's ONLCR
    bool bce;

    explicit Entry(int fd, int windowColumns) : columns(windowColumns) {
        struct termios modes {};
        lineFeedReturns = tcgetattr(fd, &modes) == 0 && (modes.c_oflag & OPOST) != 0 &&
                          (modes.c_oflag & ONLCR) != 0;
        bce = tigetflag("bce") > 0;
    }
    static int Param(const char* name, int a) {
        const char* cap = Cap(name);
        return cap == nullptr ? kNone : Bytes(tiparm(cap, a));
    }
    static int Param2(const char* name, int a, int b) {
        const char* cap = Cap(name);
        return cap == nullptr ? kNone : Bytes(tiparm(cap, a, b));
    }
    static int Plain(const char* name) {
        const char* cap = Cap(name);
        return cap == nullptr ? kNone : Bytes(cap);
    }
    static int Times(const char* name, int count) {
        int one = Plain(name);
        return one == kNone || count > 12 ? kNone : one * count;
    }
    // From column `from` (-1 unknown) to `to` on the same row.
    int Horizontal(int from, int to) const {
        int best = from == to ? 0 : kNone;
        best = std::min(best, Param("hpa", to));
        int cr = Plain("cr");
        if (cr != kNone) {
            best = std::min(best,
                            cr + (to == 0 ? 0 : std::min({Param("cuf", to), Times("cuf1", to)})));
        }
        if (from >= 0 && from != to) {
            int n = std::abs(to - from);
            best = std::min(best, to > from ? std::min(Param("cuf", n), Times("cuf1", n))
                                            : std::min(Param("cub", n), Times("cub1", n)));
        }
        return best;
    }
    // The shortest cursor move.
    int Move(int fromRow, int fromColumn, int toRow, int toColumn) const {
        if (fromRow == toRow && fromColumn == toColumn) return 0;
        int best = Param2("cup", toRow, toColumn);
        if (toRow == 0 && toColumn == 0) best = std::min(best, Plain("home"));
        if (fromRow < 0) return best;
        int d = toRow - fromRow;
        if (d == 0) return std::min(best, Horizontal(fromColumn, toColumn));
        int vertical = d > 0 ? Times("cud1", d) : Times("cuu1", -d);
        bool returns = d > 0 && lineFeedReturns && Cap("cud1") != nullptr &&
                       std::strcmp(Cap("cud1"), "\n") == 0;
        if (vertical != kNone) {
            best = std::min(best, vertical + Horizontal(returns ? 0 : fromColumn, toColumn));
            best = std::min(best, Plain("cr") + vertical + Horizontal(0, toColumn));
        }
        int jump = d > 0 ? Param("cud", d) : Param("cuu", -d);
        if (jump != kNone) {
            best = std::min(best, jump + Horizontal(fromColumn, toColumn));
            best = std::min(best, Plain("cr") + jump + Horizontal(0, toColumn));
        }
        int vpa = Param("vpa", toRow);
        if (vpa != kNone) best = std::min(best, vpa + Horizontal(fromColumn, toColumn));
        return best;
    }
    // The pen change that makes `to` (for a blank: its background) from `from`.
    int PenChange(Look& pen, const Look& cell) const {
        Look wanted = cell;
        if (cell.glyph == ' ' && cell.background == kOwnForeground) {
            if (pen.reverse && pen.foreground == -1 && pen.background == -1) return 0;
            wanted = Look{pen.glyph, -1, -1, pen.bold, pen.blink, true};
        } else if (cell.glyph == ' ') {
            if (pen.background == cell.background && !pen.reverse) return 0;
            wanted = pen;
            wanted.glyph = ' ';
            wanted.background = cell.background;
            wanted.reverse = false;
        } else {
            wanted.glyph = pen.glyph;
            if (pen == wanted) return 0;
        }
        int cost = 0;
        bool reset = (pen.bold && !wanted.bold) || (pen.blink && !wanted.blink) ||
                     (pen.reverse && !wanted.reverse) ||
                     (pen.foreground >= 0 && wanted.foreground < 0) ||
                     (pen.background >= 0 && wanted.background < 0);
        Look now = pen;
        if (reset) {
            cost += Plain("sgr0");
            now = Look{pen.glyph, -1, -1, false, false, false};
            if (cell.glyph == ' ' && cell.background != kOwnForeground)
                wanted = Look{pen.glyph, -1, cell.background, false, false, false};
        }
        if (wanted.bold && !now.bold) cost += Plain("bold");
        if (wanted.blink && !now.blink) cost += Plain("blink");
        if (wanted.reverse && !now.reverse) cost += Plain("rev");
        if (wanted.foreground != now.foreground) cost += Param("setaf", wanted.foreground);
        if (wanted.background != now.background) cost += Param("setab", wanted.background);
        pen = wanted;
        return cost;
    }
    // True when an erase leaves a blank of this background.
    bool EraseFits(int background, bool toTheEdge) const {
        if (background < 0) return true;
        return bce && (!toTheEdge || columns == kColumns);
    }
};

inline int Utf8Length(uint32_t c) {
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

// The pen libvterm has in force.
inline Look PenOf(VTerm* vt) {
    VTermState* state = vterm_obtain_state(vt);
    VTermValue value{};
    Look pen{};
    vterm_state_get_penattr(state, VTERM_ATTR_BOLD, &value);
    pen.bold = value.boolean != 0;
    vterm_state_get_penattr(state, VTERM_ATTR_BLINK, &value);
    pen.blink = value.boolean != 0;
    vterm_state_get_penattr(state, VTERM_ATTR_REVERSE, &value);
    pen.reverse = value.boolean != 0;
    vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &value);
    pen.foreground = ColourIndex(value.color, false);
    vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &value);
    pen.background = ColourIndex(value.color, true);
    return pen;
}

// Where the walk from one frame to the next stands: the cells shown so far,
// the cursor (column -1: past the right edge), the pen and the bytes spent.
struct Walk {
    Frame shown;
    int row;
    int column;
    Look pen;
    long total;
};

// One clear in the background most of the screen has, then the rest.
inline void ClearFirst(const Entry& entry, const Frame& after, Walk& walk) {
    int background = after.cells[kRows - 1][kColumns - 1].background;
    if (!entry.EraseFits(background, true) || Cap("clear") == nullptr) return;
    Look blank{' ', -1, background, false, false, false};
    walk.total += entry.PenChange(walk.pen, blank) + Entry::Plain("clear");
    for (auto& cells : walk.shown.cells)
        for (Look& cell : cells)
            cell = blank;
    walk.row = 0;
    walk.column = 0;
}

// The cursor's way to row r, column c: a move, or writing through unchanged
// cells ahead when that is shorter.
inline int MoveCost(const Entry& entry, const Frame& after, const Walk& walk, int r, int c) {
    int move = entry.Move(walk.row, walk.column, r, c);
    if (walk.row != r || walk.column < 0 || walk.column >= c) return move;
    const Look& pen = walk.pen;
    bool fits = true;
    int through = 0;
    for (int k = walk.column; k < c && fits; ++k) {
        const Look& kept = after.cells[r][k];
        fits = kept.glyph == ' ' ? (pen.background == kept.background && !pen.reverse)
                                 : (kept.foreground == pen.foreground &&
                                    kept.background == pen.background && kept.bold == pen.bold &&
                                    kept.blink == pen.blink && kept.reverse == pen.reverse);
        through += Utf8Length(kept.glyph);
    }
    return fits ? std::min(move, through) : move;
}

// The shortest way to write count cells like cell at once, ending at last
// (the run reaches end), or kNone.
inline long WholeRunCost(const Entry& entry, const Look& cell, int end, int last, int count) {
    long wholeRun = kNone;
    if (cell.glyph == ' ') {
        if (end == kColumns && entry.EraseFits(cell.background, true) &&
            cell.background != kOwnForeground)
            wholeRun = std::min<long>(wholeRun, Entry::Plain("el"));
        if (entry.EraseFits(cell.background, false) && cell.background != kOwnForeground)
            wholeRun = std::min<long>(wholeRun, Entry::Param("ech", count));
    }
    if (cell.glyph >= 0x20 && cell.glyph < 0x7F && count > 1 && last + 2 < entry.columns)
        wholeRun = std::min<long>(wholeRun, Entry::Param2("rep", int(cell.glyph), count));
    return wholeRun;
}

// Writes the change that starts at row r, column c; the column after it.
inline int WriteChange(const Entry& entry, const Frame& after, Walk& walk, int r, int c) {
    const Look& cell = after.cells[r][c];
    // A run of the same cell, up to its last change.
    int end = c + 1;
    while (end < kColumns && after.cells[r][end] == cell)
        ++end;
    int last = end - 1;
    while (walk.shown.cells[r][last] == after.cells[r][last])
        --last;
    int count = last - c + 1;
    walk.total += MoveCost(entry, after, walk, r, c);
    long write = entry.PenChange(walk.pen, cell);
    // The one cell, or the run up to its last change at once.
    long written = Utf8Length(cell.glyph);
    long wholeRun = WholeRunCost(entry, cell, end, last, count);
    if (count > 1 && wholeRun < static_cast<long>(count) * Utf8Length(cell.glyph)) {
        written = wholeRun;
    } else {
        last = c;
    }
    walk.total += write + written;
    for (int k = c; k <= last; ++k)
        walk.shown.cells[r][k] = after.cells[r][k];
    walk.row = r;
    walk.column = last + 1 < entry.columns ? last + 1 : -1;
    return last + 1;
}

// The minimum from one frame to the next, starting with the pen `pen`.
inline long Minimum(const Entry& entry, const Frame& before, const Frame& after, Look pen,
                    bool mayClear) {
    Walk walk{before, before.row, before.column, pen, 0};
    if (mayClear) ClearFirst(entry, after, walk);
    for (int r = 0; r < kRows; ++r) {
        int c = 0;
        while (c < kColumns) {
            if (walk.shown.cells[r][c] == after.cells[r][c]) {
                ++c;
                continue;
            }
            c = WriteChange(entry, after, walk, r, c);
        }
    }
    walk.total += entry.Move(walk.row, walk.column, after.row, after.column);
    return walk.total;
}

}  // namespace byte_minimum
