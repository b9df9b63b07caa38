// The grid turned into terminal bytes over terminfo. One frame of what the
// terminal shows is kept; a present sends only the cheapest cursor moves,
// characters, erases and attribute changes that turn that frame into the
// console's grid, and the attributes stay set from one present to the next.
// curses sets the terminal up and decodes keys; it never draws.
#include <termios.h>

#include <cstdio>
#include <cstring>

#include "base/cp437.h"
#include "platform/write_all.h"
#include "terminal/terminal_internal.h"

namespace {

constexpr uint16_t kDefaultLook = 0x100;  // a blank in the terminal's own colours
constexpr int kOutputCapacity = 1 << 17;  // more than the costliest whole screen
constexpr int kMostRepeats = 12;          // of cud1, cuu1, cuf1, cub1 in one move
constexpr int kClearWorthCells = 400;     // changes for which a clear may pay

// One cell as the terminal shows it.
struct ShownCell {
    uint32_t glyph;  // Unicode, or a fallback chtype (ACS when A_ALTCHARSET is set)
    uint16_t look;   // the PC attribute; a blank keeps its background only; or kDefaultLook

    bool operator==(const ShownCell&) const = default;
};

// The terminal's colours and modes in force.
struct Pen {
    short foreground;  // terminal colour, -1 the terminal's own
    short background;  // terminal colour, -1 the terminal's own
    bool bold;
    bool blink;
    bool reverse;

    bool operator==(const Pen&) const = default;
};

constexpr Pen kPlainPen = {-1, -1, false, false, false};

// The strings and flags of the terminal's entry that drawing uses; null
// where the entry has none.
struct Capabilities {
    const char* cup;
    const char* hpa;
    const char* vpa;
    const char* cuf;
    const char* cub;
    const char* cuf1;
    const char* cub1;
    const char* cud1;
    const char* cuu1;
    const char* cud;
    const char* cuu;
    const char* cr;
    const char* home;
    const char* el;
    const char* ech;
    const char* clear;
    const char* rep;
    const char* sgr0;
    const char* setaf;
    const char* setab;
    const char* bold;
    const char* blink;
    const char* rev;
    const char* smacs;
    const char* rmacs;
    const char* bel;
    bool bce;              // erases fill with the pen's background
    bool xenl;             // a write in the last column leaves the cursor there
    bool am;               // writing past the last column wraps
    bool msgr;             // moving with modes set is safe
    bool sgr0EndsAcs;      // sgr0 also leaves the alternate character set
    bool lineFeedReturns;  // the terminal's output turns LF into CR LF
};

// Bytes on their way to the terminal: written to fd when full and at the
// end of a present; with fd -1 only counted (to compare two ways).
struct Output {
    char bytes[kOutputCapacity];
    int length;  // bytes held
    long total;  // bytes produced, also those already written
    int fd;
};

// What the terminal shows, and the state of its cursor and pen.
struct Picture {
    ShownCell cells[kScreenRows][kScreenColumns];
    int row;           // the cursor's row (0-based), -1 unknown
    int column;        // the cursor's column, -1 unknown (also after a write in the last one)
    Pen pen;           // in force when penKnown
    bool penKnown;     // false until the first reset
    bool acs;          // the alternate character set is in force
    bool noticeShown;  // the size notice is on the screen
};

// The renderer's whole state.
struct RenderState {
    Capabilities caps;
    Picture shown;                                // the terminal now
    bool shownKnown;                              // false: clear first at the next present
    Cell presented[kScreenRows][kScreenColumns];  // the grid last presented
    int16_t presentedColumn;                      // and its cursor
    int16_t presentedRow;
    bool presentedValid;  // nothing changed since: skip the present
    int rows;             // the terminal's size
    int columns;
};

RenderState render;
Output output;         // to the terminal
Output trial;          // counting only
Picture trialPicture;  // the picture a trial ends with

// The entry's string, or null when it has none.
const char* Capability(const char* name) {
    const char* value = tigetstr(name);
    // tigetstr gives -1 for a name that is no string capability.
    if (value == nullptr || reinterpret_cast<intptr_t>(value) == -1 || value[0] == '\0')
        return nullptr;
    return value;
}

// The entry's flag.
bool Flag(const char* name) {
    return tigetflag(name) > 0;
}

// Appends raw bytes.
void PutBytes(Output& out, const char* bytes, int count) {
    out.total += count;
    while (count > 0) {
        if (out.length == kOutputCapacity) {
            if (out.fd >= 0) WriteAll(out.fd, out.bytes, out.length);
            out.length = 0;
        }
        int room = kOutputCapacity - out.length;
        int part = count < room ? count : room;
        std::memcpy(out.bytes + out.length, bytes, static_cast<size_t>(part));
        out.length += part;
        bytes += part;
        count -= part;
    }
}

// Appends a terminfo string without its $<..> padding: a terminal
// emulator never needs the delays, and they would be NUL bytes here.
void Put(Output& out, const char* text) {
    if (text == nullptr) return;
    const char* start = text;
    for (const char* c = text; *c != '\0'; ++c) {
        if (c[0] == '$' && c[1] == '<') {
            const char* close = std::strchr(c, '>');
            if (close == nullptr) break;
            PutBytes(out, start, static_cast<int>(c - start));
            c = close;
            start = close + 1;
        }
    }
    PutBytes(out, start, static_cast<int>(std::strlen(start)));
}

// Length of a terminfo string without its padding.
int Length(const char* text) {
    if (text == nullptr) return 0;
    int length = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (c[0] == '$' && c[1] == '<') {
            const char* close = std::strchr(c, '>');
            if (close == nullptr) break;
            c = close;
            continue;
        }
        ++length;
    }
    return length;
}

// A short sequence of bytes being put together (a cursor move).
struct Bytes {
    char text[128];
    int length;

    void Add(const char* piece) {
        if (piece == nullptr) return;
        for (const char* c = piece; *c != '\0'; ++c) {
            if (c[0] == '$' && c[1] == '<') {
                const char* close = std::strchr(c, '>');
                if (close == nullptr) return;
                c = close;
                continue;
            }
            if (length < static_cast<int>(sizeof text)) text[length++] = *c;
        }
    }
    void AddTimes(const char* piece, int times) {
        for (int i = 0; i < times; ++i)
            Add(piece);
    }
};

// Keeps candidate when it is shorter than best.
void KeepShorter(Bytes& best, const Bytes& candidate) {
    if (best.length < 0 || candidate.length < best.length) best = candidate;
}

// The ways to the column `to` on the current row from column `from` (-1
// unknown), each appended to prefix; the shortest is kept in best.
void HorizontalWays(const Bytes& prefix, int from, int to, Bytes& best) {
    const Capabilities& caps = render.caps;
    if (from == to) KeepShorter(best, prefix);
    if (caps.hpa != nullptr) {
        Bytes way = prefix;
        way.Add(tiparm(caps.hpa, to));
        KeepShorter(best, way);
    }
    // The ways from a known column, and from column 0 after a carriage return.
    for (int pass = 0; pass < 2; ++pass) {
        Bytes way = prefix;
        int column = from;
        if (pass == 1) {
            if (caps.cr == nullptr) continue;
            way.Add(caps.cr);
            column = 0;
            if (column == to) {
                KeepShorter(best, way);
                continue;
            }
        }
        if (column < 0 || column == to) continue;
        int distance = to > column ? to - column : column - to;
        const char* step = to > column ? caps.cuf1 : caps.cub1;
        const char* jump = to > column ? caps.cuf : caps.cub;
        if (jump != nullptr) {
            Bytes jumped = way;
            jumped.Add(tiparm(jump, distance));
            KeepShorter(best, jumped);
        }
        if (step != nullptr && distance <= kMostRepeats) {
            Bytes stepped = way;
            stepped.AddTimes(step, distance);
            KeepShorter(best, stepped);
        }
    }
}

// The shortest bytes that take the cursor from where the picture has it to
// row,column.
Bytes ShortestMove(const Picture& picture, int row, int column) {
    const Capabilities& caps = render.caps;
    Bytes best{};
    best.length = -1;
    if (caps.cup != nullptr) {
        Bytes way{};
        way.Add(tiparm(caps.cup, row, column));
        KeepShorter(best, way);
    }
    if (row == 0 && column == 0 && caps.home != nullptr) {
        Bytes way{};
        way.Add(caps.home);
        KeepShorter(best, way);
    }
    if (picture.row < 0) return best;
    // Vertical first (from the column as it is, or after a carriage return),
    // then horizontal.
    for (int pass = 0; pass < 2; ++pass) {
        Bytes start{};
        int fromColumn = picture.column;
        if (pass == 1) {
            if (caps.cr == nullptr) continue;
            start.Add(caps.cr);
            fromColumn = 0;
        }
        int distance = row - picture.row;
        if (distance == 0) {
            HorizontalWays(start, fromColumn, column, best);
            continue;
        }
        const char* step = distance > 0 ? caps.cud1 : caps.cuu1;
        int count = distance > 0 ? distance : -distance;
        if (step != nullptr && count <= kMostRepeats) {
            Bytes way = start;
            way.AddTimes(step, count);
            bool returns = distance > 0 && caps.lineFeedReturns && std::strcmp(step, "\n") == 0;
            HorizontalWays(way, returns ? 0 : fromColumn, column, best);
        }
        // Several rows at once, where the entry has no vpa (vt100, linux).
        if (const char* jump = distance > 0 ? caps.cud : caps.cuu; jump != nullptr) {
            Bytes way = start;
            way.Add(tiparm(jump, count));
            HorizontalWays(way, fromColumn, column, best);
        }
        if (caps.vpa != nullptr) {
            Bytes way = start;
            way.Add(tiparm(caps.vpa, row));
            HorizontalWays(way, fromColumn, column, best);
        }
    }
    return best;
}

void ResetPen(Picture& picture, Output& out);

// Takes the cursor to row,column by the shortest way.
void MoveTo(Picture& picture, Output& out, int row, int column) {
    if (picture.row == row && picture.column == column) return;
    // A terminal without msgr may smear modes along a move: they go first.
    const Pen& pen = picture.pen;
    if (!render.caps.msgr && picture.penKnown && (pen.bold || pen.blink || pen.reverse))
        ResetPen(picture, out);
    Bytes move = ShortestMove(picture, row, column);
    if (move.length > 0) PutBytes(out, move.text, move.length);
    picture.row = row;
    picture.column = column;
}

// The cell the grid wants at a place.
ShownCell Wanted(const Cell& cell) {
    ShownCell wanted{};
    if (terminal.unicode) {
        wanted.glyph = cp437ToUnicode[cell.glyph];
        if (wanted.glyph == 0xA0) wanted.glyph = ' ';
    } else {
        wanted.glyph = static_cast<uint32_t>(FallbackGlyph(cell.glyph));
    }
    if (wanted.glyph != ' ') {
        wanted.look = cell.attribute;
        return wanted;
    }
    // A blank shows its background only.
    int background = (cell.attribute >> 4) & 0x07;
    if (terminal.colour) {
        wanted.look = static_cast<uint16_t>(background << 4);
    } else {
        wanted.look = background == 0 ? kDefaultLook : 0x70;
    }
    return wanted;
}

bool IsBlank(const ShownCell& cell) {
    return cell.glyph == ' ';
}

// The pen that draws a (non-blank) look.
Pen PenOf(uint16_t look) {
    if (look == kDefaultLook) return kPlainPen;
    int foreground = look & 0x0F;
    int background = (look >> 4) & 0x07;
    bool blink = (look & 0x80) != 0;
    if (!terminal.colour) return {-1, -1, (foreground & 8) != 0, blink, background != 0};
    Pen pen{CursesColour(foreground), CursesColour(background), false, blink, false};
    if (terminal.foregroundCount == 8 && foreground >= 8) {
        pen.bold = true;
        pen.foreground = CursesColour(foreground & 7);
    }
    return pen;
}

// True when the pen draws a blank of this look as the grid wants it.
bool BlankFits(const Pen& pen, uint16_t look) {
    Pen wanted = PenOf(look);
    return pen.background == wanted.background && pen.reverse == wanted.reverse;
}

// True when a cell can be written with the pen and character set in force.
bool Fits(const Picture& picture, const ShownCell& cell) {
    if (!picture.penKnown) return false;
    if (IsBlank(cell)) return BlankFits(picture.pen, cell.look);
    bool alternate = (cell.glyph & A_ALTCHARSET) != 0 && !terminal.unicode;
    return picture.pen == PenOf(cell.look) && alternate == picture.acs;
}

// Puts sgr0: every mode and colour back to the terminal's own.
void ResetPen(Picture& picture, Output& out) {
    Put(out, render.caps.sgr0);
    picture.pen = kPlainPen;
    picture.penKnown = true;
    if (render.caps.sgr0EndsAcs) picture.acs = false;
}

// Sets the pen for a cell: a blank needs only its background, so the rest
// of the pen stays as it is when no reset is needed.
void SetPenFor(Picture& picture, Output& out, const ShownCell& cell) {
    bool blank = IsBlank(cell);
    if (picture.penKnown &&
        (blank ? BlankFits(picture.pen, cell.look) : picture.pen == PenOf(cell.look)))
        return;
    Pen wanted = PenOf(cell.look);
    if (blank) {
        Pen kept = picture.penKnown ? picture.pen : kPlainPen;
        kept.background = wanted.background;
        kept.reverse = wanted.reverse;
        wanted = kept;
    }
    const Pen& now = picture.pen;
    bool reset = !picture.penKnown || (now.bold && !wanted.bold) || (now.blink && !wanted.blink) ||
                 (now.reverse && !wanted.reverse) ||
                 (now.foreground >= 0 && wanted.foreground < 0) ||
                 (now.background >= 0 && wanted.background < 0);
    if (reset) {
        ResetPen(picture, out);
        if (blank) wanted = {-1, wanted.background, false, false, wanted.reverse};
    }
    Pen& pen = picture.pen;
    if (wanted.bold && !pen.bold) Put(out, render.caps.bold);
    if (wanted.blink && !pen.blink) Put(out, render.caps.blink);
    if (wanted.reverse && !pen.reverse) Put(out, render.caps.rev);
    if (wanted.foreground != pen.foreground) Put(out, tiparm(render.caps.setaf, wanted.foreground));
    if (wanted.background != pen.background) Put(out, tiparm(render.caps.setab, wanted.background));
    pen = wanted;
}

// The bytes of a glyph: UTF-8, or the fallback's one byte.
int GlyphBytes(uint32_t glyph, char* bytes) {
    if (!terminal.unicode) {
        bytes[0] = static_cast<char>(glyph & A_CHARTEXT);
        return 1;
    }
    if (glyph < 0x80) {
        bytes[0] = static_cast<char>(glyph);
        return 1;
    }
    if (glyph < 0x800) {
        bytes[0] = static_cast<char>(0xC0 | (glyph >> 6));
        bytes[1] = static_cast<char>(0x80 | (glyph & 0x3F));
        return 2;
    }
    bytes[0] = static_cast<char>(0xE0 | (glyph >> 12));
    bytes[1] = static_cast<char>(0x80 | ((glyph >> 6) & 0x3F));
    bytes[2] = static_cast<char>(0x80 | (glyph & 0x3F));
    return 3;
}

// After count cells were written from the cursor: where it is now.
void Advance(Picture& picture, int count) {
    picture.column += count;
    if (picture.column < render.columns) return;
    // The last column of the terminal: the cursor waits there to wrap
    // (xenl), or has wrapped; either way only a full move is sure.
    if (render.caps.am && !render.caps.xenl) {
        picture.row += 1;
        picture.column = 0;
    } else {
        picture.column = -1;
    }
}

// Writes one cell at the cursor, setting pen and character set first.
void WriteCell(Picture& picture, Output& out, const ShownCell& cell) {
    SetPenFor(picture, out, cell);
    bool alternate = !terminal.unicode && (cell.glyph & A_ALTCHARSET) != 0;
    if (alternate != picture.acs && !IsBlank(cell)) {
        Put(out, alternate ? render.caps.smacs : render.caps.rmacs);
        picture.acs = alternate;
    }
    char bytes[4];
    PutBytes(out, bytes, GlyphBytes(cell.glyph, bytes));
    picture.cells[picture.row][picture.column] = cell;
    Advance(picture, 1);
}

// True when an erase leaves blanks of this look: the pen's background
// with bce, the terminal's own colours without it.
bool EraseMakes(uint16_t look) {
    if (!terminal.colour) return look == kDefaultLook;
    return render.caps.bce && look != kDefaultLook;
}

// The bytes of a cursor move, without making it.
int MoveCost(const Picture& picture, int row, int column) {
    if (picture.row == row && picture.column == column) return 0;
    Bytes move = ShortestMove(picture, row, column);
    return move.length < 0 ? 1000 : move.length;
}

// Bytes of the cells [from, to) of a row when written as they are.
int WriteCost(int row, int from, int to, const Picture& picture) {
    int bytes = 0;
    char buffer[4];
    for (int column = from; column < to; ++column)
        bytes += GlyphBytes(picture.cells[row][column].glyph, buffer);
    return bytes;
}

// Draws the changes of one row of the grid onto the picture.
void DrawRow(Picture& picture, Output& out, int row) {
    const Capabilities& caps = render.caps;
    ShownCell wanted[kScreenColumns];
    for (int column = 0; column < kScreenColumns; ++column)
        wanted[column] = Wanted(console.grid[row][column]);
    int column = 0;
    for (;;) {
        while (column < kScreenColumns && picture.cells[row][column] == wanted[column])
            ++column;
        if (column == kScreenColumns) return;
        // On the same row a little way ahead, the cells in between may be
        // written again instead of moved over, when they need no change of pen.
        if (picture.row == row && picture.column >= 0 && picture.column < column) {
            bool fits = true;
            for (int c = picture.column; c < column && fits; ++c)
                fits = Fits(picture, picture.cells[row][c]);
            if (fits &&
                WriteCost(row, picture.column, column, picture) <= MoveCost(picture, row, column)) {
                for (int c = picture.column; c < column; ++c) {
                    char bytes[4];
                    PutBytes(out, bytes, GlyphBytes(picture.cells[row][c].glyph, bytes));
                }
                picture.column = column;
            }
        }
        const ShownCell& cell = wanted[column];
        // A run of the same cell: blanks may be erased, others repeated.
        int end = column + 1;
        while (end < kScreenColumns && wanted[end] == cell)
            ++end;
        int lastChange = end - 1;
        while (picture.cells[row][lastChange] == wanted[lastChange])
            --lastChange;
        int count = lastChange - column + 1;
        int next = lastChange + 1;
        while (next < kScreenColumns && picture.cells[row][next] == wanted[next])
            ++next;
        if (IsBlank(cell) && EraseMakes(cell.look) && count > 1) {
            // Erasing leaves the cursor where it is; writing moves it on.
            bool toEnd = end == kScreenColumns && caps.el != nullptr &&
                         (!terminal.colour || render.columns == kScreenColumns);
            Picture after = picture;
            after.row = row;
            after.column = lastChange + 1 < render.columns ? lastChange + 1 : -1;
            int writeCost = count;
            Picture erased = picture;
            erased.row = row;
            erased.column = column;
            int afterWrite = next < kScreenColumns ? MoveCost(after, row, next) : 0;
            int afterErase = next < kScreenColumns ? MoveCost(erased, row, next) : 0;
            const char* erase = nullptr;
            int eraseCost = writeCost + afterWrite;
            char echText[32] = "";
            if (caps.ech != nullptr) {
                std::snprintf(echText, sizeof echText, "%s", tiparm(caps.ech, count));
                if (Length(echText) + afterErase < eraseCost) {
                    erase = echText;
                    eraseCost = Length(echText) + afterErase;
                }
            }
            if (toEnd && Length(caps.el) + afterErase <= eraseCost) {
                erase = caps.el;
                count = kScreenColumns - column;
            }
            if (erase != nullptr) {
                MoveTo(picture, out, row, column);
                SetPenFor(picture, out, cell);
                Put(out, erase);
                for (int c = column; c < column + count; ++c)
                    picture.cells[row][c] = cell;
                column += count;
                continue;
            }
        }
        if (caps.rep != nullptr && count > 1 && cell.glyph < 0x7F && cell.glyph >= 0x20) {
            char repText[32];
            std::snprintf(repText, sizeof repText, "%s",
                          tiparm(caps.rep, static_cast<int>(cell.glyph), count));
            // A repeat that ends in the last column leaves some terminals
            // (libvterm) waiting to wrap: those cells are written instead.
            if (Length(repText) < count && lastChange + 2 < render.columns) {
                MoveTo(picture, out, row, column);
                SetPenFor(picture, out, cell);
                if (picture.acs) {
                    Put(out, caps.rmacs);
                    picture.acs = false;
                }
                Put(out, repText);
                for (int c = column; c < column + count; ++c)
                    picture.cells[row][c] = cell;
                Advance(picture, count);
                column += count;
                continue;
            }
        }
        // The cell at the bottom right would scroll a terminal that wraps at once.
        if (caps.am && !caps.xenl && row == render.rows - 1 && column == render.columns - 1) return;
        MoveTo(picture, out, row, column);
        WriteCell(picture, out, cell);
        ++column;
    }
}

// Empties the whole screen: in black where the terminal fills erases with
// the pen's background and nothing lies outside the grid, else in the
// terminal's own colours.
void ClearPicture(Picture& picture, Output& out) {
    bool black = terminal.colour && render.caps.bce && render.rows == kScreenRows &&
                 render.columns == kScreenColumns;
    ShownCell blank{' ', kDefaultLook};
    if (!picture.penKnown) {
        // Modes unknown: a reset, and the character set back to the plain one.
        ResetPen(picture, out);
        if (!render.caps.sgr0EndsAcs && !terminal.unicode) Put(out, render.caps.rmacs);
        picture.acs = false;
    } else if (picture.acs) {
        Put(out, render.caps.rmacs);
        picture.acs = false;
    }
    if (black) {
        blank.look = 0x00;
        SetPenFor(picture, out, blank);
    } else if (!picture.penKnown || !(picture.pen == kPlainPen)) {
        ResetPen(picture, out);
    }
    Put(out, render.caps.clear);
    picture.row = 0;
    picture.column = 0;
    for (auto& row : picture.cells) {
        for (ShownCell& cell : row)
            cell = blank;
    }
    picture.noticeShown = false;
}

// Draws the grid onto a picture, clearing first when asked; without a clear,
// the rows marked as shown already are not looked at.
void DrawGrid(Picture& picture, Output& out, bool clearFirst, const bool* rowShown) {
    if (clearFirst) ClearPicture(picture, out);
    for (int row = 0; row < kScreenRows; ++row) {
        if (!clearFirst && rowShown[row]) continue;
        DrawRow(picture, out, row);
    }
    MoveTo(picture, out, console.cursorRow - 1, console.cursorColumn - 1);
}

// The number of cells the picture shows otherwise than the grid wants.
int ChangedCells(const Picture& picture, const bool* rowShown) {
    int changed = 0;
    for (int row = 0; row < kScreenRows; ++row) {
        if (rowShown[row]) continue;
        for (int column = 0; column < kScreenColumns; ++column)
            changed += picture.cells[row][column] == Wanted(console.grid[row][column]) ? 0 : 1;
    }
    return changed;
}

// Sends what output holds.
void Flush() {
    if (output.length > 0) WriteAll(output.fd, output.bytes, output.length);
    output.length = 0;
}

}  // namespace

void StartTerminalRender() {
    Capabilities& caps = render.caps;
    caps = {};
    caps.cup = Capability("cup");
    caps.hpa = Capability("hpa");
    caps.vpa = Capability("vpa");
    caps.cuf = Capability("cuf");
    caps.cub = Capability("cub");
    caps.cuf1 = Capability("cuf1");
    caps.cub1 = Capability("cub1");
    caps.cud1 = Capability("cud1");
    caps.cuu1 = Capability("cuu1");
    caps.cud = Capability("cud");
    caps.cuu = Capability("cuu");
    caps.cr = Capability("cr");
    caps.home = Capability("home");
    caps.el = Capability("el");
    caps.ech = Capability("ech");
    caps.clear = Capability("clear");
    caps.rep = Capability("rep");
    caps.sgr0 = Capability("sgr0");
    caps.setaf = Capability("setaf");
    caps.setab = Capability("setab");
    caps.bold = Capability("bold");
    caps.blink = Capability("blink");
    caps.rev = Capability("rev");
    caps.smacs = Capability("smacs");
    caps.rmacs = Capability("rmacs");
    caps.bel = Capability("bel");
    caps.bce = Flag("bce");
    caps.xenl = Flag("xenl");
    caps.am = Flag("am");
    caps.msgr = Flag("msgr");
    caps.sgr0EndsAcs = caps.sgr0 != nullptr && caps.rmacs != nullptr &&
                       std::strstr(caps.sgr0, caps.rmacs) != nullptr;
    struct termios modes {};
    caps.lineFeedReturns = tcgetattr(terminal.fd, &modes) == 0 && (modes.c_oflag & OPOST) != 0 &&
                           (modes.c_oflag & ONLCR) != 0;
    output = {};
    output.fd = terminal.fd;
    render.shownKnown = false;
    render.presentedValid = false;
    render.shown = {};
    render.shown.row = -1;
    render.shown.column = -1;
}

void ForgetTerminalScreen() {
    // After a resize or a stop and continue the modes in force are unknown
    // too (a restore in between reset them): the clear starts from a reset.
    render.shownKnown = false;
    render.presentedValid = false;
    render.shown.penKnown = false;
    render.shown.row = -1;
    render.shown.column = -1;
}

void TrustClearedTerminalScreen() {
    // What curses's own first refresh leaves: blank, plain, cursor at home.
    for (auto& row : render.shown.cells) {
        for (ShownCell& cell : row)
            cell = {' ', kDefaultLook};
    }
    render.shown.row = 0;
    render.shown.column = 0;
    render.shown.pen = kPlainPen;
    render.shown.penKnown = true;
    render.shown.acs = false;
    render.shown.noticeShown = false;
    render.shownKnown = true;
    render.presentedValid = false;
}

void RenderGrid(int rows, int columns) {
    if (render.rows != rows || render.columns != columns) {
        render.rows = rows;
        render.columns = columns;
        render.presentedValid = false;
    }
    if (render.shown.noticeShown) render.shownKnown = false;
    if (render.presentedValid && render.shownKnown &&
        render.presentedColumn == console.cursorColumn &&
        render.presentedRow == console.cursorRow &&
        std::memcmp(render.presented, console.grid, sizeof render.presented) == 0)
        return;
    // A row the same as when last presented is on the screen still: a paste
    // that changes two rows per line looks at two rows.
    bool rowShown[kScreenRows];
    for (int row = 0; row < kScreenRows; ++row) {
        rowShown[row] = render.presentedValid && render.shownKnown &&
                        std::memcmp(render.presented[row], console.grid[row],
                                    sizeof render.presented[row]) == 0;
    }
    Picture& shown = render.shown;
    bool mustClear = !render.shownKnown;
    bool mayClear =
        !terminal.colour || (render.caps.bce && rows == kScreenRows && columns == kScreenColumns);
    bool clearFirst = mustClear;
    if (!mustClear && mayClear && render.caps.clear != nullptr &&
        ChangedCells(shown, rowShown) >= kClearWorthCells) {
        // Both ways are tried; the shorter goes out.
        trial.fd = -1;
        trial.length = 0;
        trial.total = 0;
        trialPicture = shown;
        DrawGrid(trialPicture, trial, true, rowShown);
        long cleared = trial.total;
        trial.length = 0;
        trial.total = 0;
        trialPicture = shown;
        DrawGrid(trialPicture, trial, false, rowShown);
        clearFirst = cleared < trial.total;
    }
    DrawGrid(shown, output, clearFirst, rowShown);
    Flush();
    render.shownKnown = true;
    std::memcpy(render.presented, console.grid, sizeof render.presented);
    render.presentedColumn = console.cursorColumn;
    render.presentedRow = console.cursorRow;
    render.presentedValid = true;
}

void RenderNotice(const char* text, int rows, int columns) {
    Picture& shown = render.shown;
    if (!shown.penKnown || !(shown.pen == kPlainPen)) ResetPen(shown, output);
    if (shown.acs) {
        Put(output, render.caps.rmacs);
        shown.acs = false;
    }
    Put(output, render.caps.clear);
    shown.row = 0;
    shown.column = 0;
    // The words wrapped to the width there is, each line from column 1.
    int length = static_cast<int>(std::strlen(text));
    int row = 0;
    for (int start = 0; start < length && row < rows;) {
        int end = length;
        if (end - start > columns) {
            end = start + columns;
            int space = end;
            while (space > start && text[space] != ' ')
                --space;
            if (space > start) end = space;
        }
        MoveTo(shown, output, row, 0);
        PutBytes(output, text + start, end - start);
        shown.column = end - start < columns ? end - start : -1;
        start = end;
        while (start < length && text[start] == ' ')
            ++start;
        ++row;
    }
    Flush();
    shown.noticeShown = true;
    render.shownKnown = false;
    render.presentedValid = false;
}

void RenderBell() {
    Put(output, render.caps.bel != nullptr ? render.caps.bel : "\a");
    Flush();
}

void RenderStop() {
    Picture& shown = render.shown;
    if (shown.penKnown && shown.pen == kPlainPen && !shown.acs) return;
    ResetPen(shown, output);
    if (shown.acs) Put(output, render.caps.rmacs);
    shown.acs = false;
    Flush();
}
