// The pen and the row diff: the grid turned into terminal bytes over
// terminfo. A present sends only the cheapest cursor moves, characters,
// erases and attribute changes that turn the frame shown into the screen
// wanted, and the attributes stay set from one present to the next.
// curses sets the terminal up and decodes keys; it never draws.
#include "terminal/terminal_render.h"

#include <curses.h>

#include <cstdio>
#include <cstring>

#include "base/cp437.h"
#include "terminal/terminal_internal.h"
#include "terminal/terminal_render_motion.h"

namespace {

constexpr int kClearWorthCells = 400;  // changes for which a clear may pay

constexpr Pen kPlainPen = {-1, -1, false, false, false};

// The description, the frame being drawn on and the bytes going out, as one
// present's procedures share them.
struct Drawing {
    const TerminalDescription& d;
    Picture& picture;
    TerminalOutput& out;
};

void ResetPen(Drawing& drawing);

// Takes the cursor to row,column by the shortest way.
void MoveTo(Drawing& drawing, int row, int column) {
    Picture& picture = drawing.picture;
    if (picture.row == row && picture.column == column) return;
    // A terminal without msgr may smear modes along a move: they go first.
    const Pen& pen = picture.pen;
    if (!drawing.d.caps->msgr && picture.penKnown && (pen.bold || pen.blink || pen.reverse))
        ResetPen(drawing);
    CursorMove move = ShortestMove(drawing.d, picture.row, picture.column, row, column);
    if (move.length > 0) PutBytes(drawing.out, move.text, move.length);
    picture.row = row;
    picture.column = column;
}

// The cell the grid wants at a place.
ShownCell Wanted(const TerminalDescription& d, const Cell& cell) {
    ShownCell wanted{};
    wanted.glyph = d.glyphs[cell.glyph];
    if (wanted.glyph != ' ') {
        wanted.look = cell.attribute;
        return wanted;
    }
    // A blank shows its background only.
    int background = (cell.attribute >> 4) & 0x07;
    if (d.colour) {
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
Pen PenOf(const TerminalDescription& d, uint16_t look) {
    if (look == kDefaultLook) return kPlainPen;
    int foreground = look & 0x0F;
    int background = (look >> 4) & 0x07;
    bool blink = (look & 0x80) != 0;
    if (!d.colour) return {-1, -1, (foreground & 8) != 0, blink, background != 0};
    Pen pen{CursesColour(foreground), CursesColour(background), false, blink, false};
    if (d.foregroundCount == 8 && foreground >= 8) {
        pen.bold = true;
        pen.foreground = CursesColour(foreground & 7);
    }
    return pen;
}

// True when the pen draws a blank of this look as the grid wants it.
bool BlankFits(const TerminalDescription& d, const Pen& pen, uint16_t look) {
    Pen wanted = PenOf(d, look);
    return pen.background == wanted.background && pen.reverse == wanted.reverse;
}

// True when a glyph is drawn from the alternate character set.
bool IsAlternate(const TerminalDescription& d, uint32_t glyph) {
    return !d.unicode && (glyph & A_ALTCHARSET) != 0;
}

// True when a cell can be written with the pen and character set in force.
bool Fits(const Drawing& drawing, const ShownCell& cell) {
    const Picture& picture = drawing.picture;
    if (!picture.penKnown) return false;
    if (IsBlank(cell)) return BlankFits(drawing.d, picture.pen, cell.look);
    return picture.pen == PenOf(drawing.d, cell.look) &&
           IsAlternate(drawing.d, cell.glyph) == picture.acs;
}

// Puts sgr0: every mode and colour back to the terminal's own.
void ResetPen(Drawing& drawing) {
    Put(drawing.out, drawing.d.caps->sgr0);
    drawing.picture.pen = kPlainPen;
    drawing.picture.penKnown = true;
    if (drawing.d.caps->sgr0EndsAcs) drawing.picture.acs = false;
}

// Leaves the alternate character set when it is in force.
void LeaveAlternate(Drawing& drawing) {
    if (!drawing.picture.acs) return;
    Put(drawing.out, drawing.d.caps->rmacs);
    drawing.picture.acs = false;
}

// The pen a cell is drawn with: a blank needs only its background, so the
// rest of the pen in force stays.
Pen PenFor(const Drawing& drawing, const ShownCell& cell) {
    Pen wanted = PenOf(drawing.d, cell.look);
    if (!IsBlank(cell)) return wanted;
    const Picture& picture = drawing.picture;
    Pen kept = picture.penKnown ? picture.pen : kPlainPen;
    kept.background = wanted.background;
    kept.reverse = wanted.reverse;
    return kept;
}

// Sets the pen for a cell, with a reset first where a mode or colour must go.
void SetPenFor(Drawing& drawing, const ShownCell& cell) {
    Picture& picture = drawing.picture;
    bool blank = IsBlank(cell);
    if (picture.penKnown && (blank ? BlankFits(drawing.d, picture.pen, cell.look)
                                   : picture.pen == PenOf(drawing.d, cell.look)))
        return;
    Pen wanted = PenFor(drawing, cell);
    const Pen& now = picture.pen;
    bool reset = !picture.penKnown || (now.bold && !wanted.bold) || (now.blink && !wanted.blink) ||
                 (now.reverse && !wanted.reverse) ||
                 (now.foreground >= 0 && wanted.foreground < 0) ||
                 (now.background >= 0 && wanted.background < 0);
    if (reset) {
        ResetPen(drawing);
        if (blank) wanted = {-1, wanted.background, false, false, wanted.reverse};
    }
    const TerminalCapabilities& caps = *drawing.d.caps;
    TerminalOutput& out = drawing.out;
    Pen& pen = picture.pen;
    if (wanted.bold && !pen.bold) Put(out, caps.bold);
    if (wanted.blink && !pen.blink) Put(out, caps.blink);
    if (wanted.reverse && !pen.reverse) Put(out, caps.rev);
    if (wanted.foreground != pen.foreground) Put(out, tiparm(caps.setaf, wanted.foreground));
    if (wanted.background != pen.background) Put(out, tiparm(caps.setab, wanted.background));
    pen = wanted;
}

// The bytes of a glyph: UTF-8, or the fallback's one byte.
int GlyphBytes(const TerminalDescription& d, uint32_t glyph, char* bytes) {
    if (!d.unicode) {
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

// Puts a glyph's bytes.
void PutGlyph(Drawing& drawing, uint32_t glyph) {
    char bytes[4];
    PutBytes(drawing.out, bytes, GlyphBytes(drawing.d, glyph, bytes));
}

// After count cells were written from the cursor: where it is now.
void Advance(Drawing& drawing, int count) {
    Picture& picture = drawing.picture;
    picture.column += count;
    if (picture.column < drawing.d.columns) return;
    // The last column of the terminal: the cursor waits there to wrap
    // (xenl), or has wrapped; either way only a full move is sure.
    if (drawing.d.caps->am && !drawing.d.caps->xenl) {
        picture.row += 1;
        picture.column = 0;
    } else {
        picture.column = -1;
    }
}

// Writes one cell at the cursor, setting pen and character set first.
void WriteCell(Drawing& drawing, const ShownCell& cell) {
    SetPenFor(drawing, cell);
    Picture& picture = drawing.picture;
    bool alternate = IsAlternate(drawing.d, cell.glyph);
    if (alternate != picture.acs && !IsBlank(cell)) {
        Put(drawing.out, alternate ? drawing.d.caps->smacs : drawing.d.caps->rmacs);
        picture.acs = alternate;
    }
    PutGlyph(drawing, cell.glyph);
    picture.cells[picture.row][picture.column] = cell;
    Advance(drawing, 1);
}

// True when an erase leaves blanks of this look: the pen's background
// with bce, the terminal's own colours without it.
bool EraseMakes(const TerminalDescription& d, uint16_t look) {
    if (!d.colour) return look == kDefaultLook;
    return d.caps->bce && look != kDefaultLook;
}

// Bytes of the cells [from, to) of a row when written as they are.
int WriteCost(const Drawing& drawing, int row, int from, int to) {
    int bytes = 0;
    char buffer[4];
    for (int column = from; column < to; ++column)
        bytes += GlyphBytes(drawing.d, drawing.picture.cells[row][column].glyph, buffer);
    return bytes;
}

// The changed cells of a row from `column` that one write, erase or
// repeat may cover: a run of the same wanted cell up to its last change.
struct Run {
    int column;  // its first cell, a changed one
    int end;     // past the last cell of the same look
    int count;   // cells up to the last change in it
    int next;    // the first changed cell after it, or kScreenColumns
};

Run RunAt(const Picture& picture, const ShownCell* wanted, int row, int column) {
    Run run{column, column + 1, 0, 0};
    while (run.end < kScreenColumns && wanted[run.end] == wanted[column])
        ++run.end;
    int lastChange = run.end - 1;
    while (picture.cells[row][lastChange] == wanted[lastChange])
        --lastChange;
    run.count = lastChange - column + 1;
    run.next = lastChange + 1;
    while (run.next < kScreenColumns && picture.cells[row][run.next] == wanted[run.next])
        ++run.next;
    return run;
}

// On the same row a little way ahead, the cells in between are written
// again instead of moved over, when they need no change of pen and cost
// no more.
void WriteThrough(Drawing& drawing, int row, int column) {
    Picture& picture = drawing.picture;
    if (picture.row != row || picture.column < 0 || picture.column >= column) return;
    for (int c = picture.column; c < column; ++c) {
        if (!Fits(drawing, picture.cells[row][c])) return;
    }
    if (WriteCost(drawing, row, picture.column, column) >
        MoveCost(drawing.d, picture.row, picture.column, row, column))
        return;
    for (int c = picture.column; c < column; ++c)
        PutGlyph(drawing, picture.cells[row][c].glyph);
    picture.column = column;
}

// Erases a run of blanks (ech, or el to the row's end) where that is
// shorter than writing them; the cells taken are returned, 0 when none.
int EraseRun(Drawing& drawing, int row, const Run& run, const ShownCell& cell) {
    const TerminalDescription& d = drawing.d;
    const TerminalCapabilities& caps = *d.caps;
    int lastChange = run.column + run.count - 1;
    bool toEnd = run.end == kScreenColumns && caps.el != nullptr &&
                 (!d.colour || d.columns == kScreenColumns);
    // Erasing leaves the cursor where it is; writing moves it on.
    int afterColumn = lastChange + 1 < d.columns ? lastChange + 1 : -1;
    int afterWrite = run.next < kScreenColumns ? MoveCost(d, row, afterColumn, row, run.next) : 0;
    int afterErase = run.next < kScreenColumns ? MoveCost(d, row, run.column, row, run.next) : 0;
    const char* erase = nullptr;
    int count = run.count;
    int eraseCost = count + afterWrite;
    char echText[32] = "";
    if (caps.ech != nullptr) {
        std::snprintf(echText, sizeof echText, "%s", tiparm(caps.ech, count));
        int length = static_cast<int>(std::strlen(echText));
        if (length + afterErase < eraseCost) {
            erase = echText;
            eraseCost = length + afterErase;
        }
    }
    if (toEnd && static_cast<int>(std::strlen(caps.el)) + afterErase <= eraseCost) {
        erase = caps.el;
        count = kScreenColumns - run.column;
    }
    if (erase == nullptr) return 0;
    MoveTo(drawing, row, run.column);
    SetPenFor(drawing, cell);
    Put(drawing.out, erase);
    for (int c = run.column; c < run.column + count; ++c)
        drawing.picture.cells[row][c] = cell;
    return count;
}

// Repeats the run's character (rep) where that is shorter than writing it;
// the cells taken are returned, 0 when none.
int RepeatRun(Drawing& drawing, int row, const Run& run, const ShownCell& cell) {
    const TerminalDescription& d = drawing.d;
    int lastChange = run.column + run.count - 1;
    char repText[32];
    std::snprintf(repText, sizeof repText, "%s",
                  tiparm(d.caps->rep, static_cast<int>(cell.glyph), run.count));
    // A repeat that ends in the last column leaves some terminals
    // (libvterm) waiting to wrap: those cells are written instead.
    if (static_cast<int>(std::strlen(repText)) >= run.count || lastChange + 2 >= d.columns)
        return 0;
    MoveTo(drawing, row, run.column);
    SetPenFor(drawing, cell);
    LeaveAlternate(drawing);
    Put(drawing.out, repText);
    for (int c = run.column; c < run.column + run.count; ++c)
        drawing.picture.cells[row][c] = cell;
    Advance(drawing, run.count);
    return run.count;
}

// Draws the changes of one row of the screen onto the picture.
void DrawRow(Drawing& drawing, const ScreenView& next, int row) {
    const TerminalDescription& d = drawing.d;
    Picture& picture = drawing.picture;
    ShownCell wanted[kScreenColumns];
    for (int column = 0; column < kScreenColumns; ++column)
        wanted[column] = Wanted(d, next.cells[row][column]);
    int column = 0;
    for (;;) {
        while (column < kScreenColumns && picture.cells[row][column] == wanted[column])
            ++column;
        if (column == kScreenColumns) return;
        WriteThrough(drawing, row, column);
        const ShownCell& cell = wanted[column];
        Run run = RunAt(picture, wanted, row, column);
        int taken = 0;
        if (IsBlank(cell) && EraseMakes(d, cell.look) && run.count > 1)
            taken = EraseRun(drawing, row, run, cell);
        if (taken == 0 && d.caps->rep != nullptr && run.count > 1 && cell.glyph < 0x7F &&
            cell.glyph >= 0x20)
            taken = RepeatRun(drawing, row, run, cell);
        if (taken > 0) {
            column += taken;
            continue;
        }
        // The cell at the bottom right would scroll a terminal that wraps at once.
        if (d.caps->am && !d.caps->xenl && row == d.rows - 1 && column == d.columns - 1) return;
        MoveTo(drawing, row, column);
        WriteCell(drawing, cell);
        ++column;
    }
}

// True when the terminal's window is the screen's size: nothing lies
// outside the cells drawn.
bool WindowIsTheScreen(const TerminalDescription& d, const ScreenView& view) {
    return d.rows == view.rows && d.columns == kScreenColumns;
}

// Empties the whole screen: in black where the terminal fills erases with
// the pen's background and nothing lies outside the screen, else in the
// terminal's own colours.
void ClearPicture(Drawing& drawing, const ScreenView& next) {
    const TerminalDescription& d = drawing.d;
    Picture& picture = drawing.picture;
    bool black = d.colour && d.caps->bce && WindowIsTheScreen(d, next);
    ShownCell blank{' ', kDefaultLook};
    if (!picture.penKnown) {
        // Modes unknown: a reset, and the character set back to the plain one.
        ResetPen(drawing);
        if (!d.caps->sgr0EndsAcs && !d.unicode) Put(drawing.out, d.caps->rmacs);
        picture.acs = false;
    } else {
        LeaveAlternate(drawing);
    }
    if (black) {
        blank.look = 0x00;
        SetPenFor(drawing, blank);
    } else if (!picture.penKnown || !(picture.pen == kPlainPen)) {
        ResetPen(drawing);
    }
    Put(drawing.out, d.caps->clear);
    picture.row = 0;
    picture.column = 0;
    for (auto& row : picture.cells) {
        for (ShownCell& cell : row)
            cell = blank;
    }
    picture.noticeShown = false;
}

// Draws the screen onto a picture, clearing first when asked; without a
// clear, the rows marked as shown already are not looked at.
void DrawScreen(Drawing& drawing, const ScreenView& next, bool clearFirst, const bool* rowShown) {
    if (clearFirst) ClearPicture(drawing, next);
    for (int row = 0; row < next.rows; ++row) {
        if (!clearFirst && rowShown[row]) continue;
        DrawRow(drawing, next, row);
    }
    MoveTo(drawing, next.cursorRow, next.cursorColumn);
}

// The number of cells the picture shows otherwise than the screen wants.
int ChangedCells(const TerminalDescription& d, const Picture& picture, const ScreenView& next,
                 const bool* rowShown) {
    int changed = 0;
    for (int row = 0; row < next.rows; ++row) {
        if (rowShown[row]) continue;
        for (int column = 0; column < kScreenColumns; ++column)
            changed += picture.cells[row][column] == Wanted(d, next.cells[row][column]) ? 0 : 1;
    }
    return changed;
}

// The bytes a drawing of next onto a copy of shown takes.
long TrialBytes(const TerminalDescription& d, const Picture& shown, const ScreenView& next,
                bool clearFirst, const bool* rowShown) {
    Picture picture = shown;
    TerminalOutput counted{nullptr, 0, 0, 0, -1};
    Drawing drawing{d, picture, counted};
    DrawScreen(drawing, next, clearFirst, rowShown);
    return counted.total;
}

// True when the frame presented last is on the terminal still and next
// is the same screen.
bool SameAsPresented(const TerminalFrame& frame, const ScreenView& next) {
    const ScreenView& presented = frame.presented;
    return frame.presentedValid && frame.shownKnown && presented.rows == next.rows &&
           presented.cursorRow == next.cursorRow && presented.cursorColumn == next.cursorColumn &&
           std::memcmp(presented.cells, next.cells, sizeof presented.cells) == 0;
}

}  // namespace

void DescribeTerminalGlyphs(TerminalDescription& description) {
    for (int glyph = 0; glyph < 256; ++glyph) {
        uint32_t shown =
            description.unicode
                ? cp437ToUnicode[glyph]
                : static_cast<uint32_t>(FallbackGlyph(static_cast<unsigned char>(glyph)));
        // A no-break space shows as a blank.
        if (description.unicode && shown == 0xA0) shown = ' ';
        description.glyphs[glyph] = shown;
    }
}

void ForgetFrame(TerminalFrame& frame) {
    // After a resize or a stop and continue the modes in force are unknown
    // too (a restore in between reset them): the clear starts from a reset.
    frame.shownKnown = false;
    frame.presentedValid = false;
    frame.shown.penKnown = false;
    frame.shown.row = -1;
    frame.shown.column = -1;
}

void TrustClearedFrame(TerminalFrame& frame) {
    for (auto& row : frame.shown.cells) {
        for (ShownCell& cell : row)
            cell = {' ', kDefaultLook};
    }
    frame.shown.row = 0;
    frame.shown.column = 0;
    frame.shown.pen = kPlainPen;
    frame.shown.penKnown = true;
    frame.shown.acs = false;
    frame.shown.noticeShown = false;
    frame.shownKnown = true;
    frame.presentedValid = false;
}

void RenderFrame(const TerminalDescription& d, TerminalFrame& frame, const ScreenView& next,
                 TerminalOutput& out) {
    if (frame.rows != d.rows || frame.columns != d.columns) {
        frame.rows = d.rows;
        frame.columns = d.columns;
        frame.presentedValid = false;
    }
    if (frame.shown.noticeShown) frame.shownKnown = false;
    if (SameAsPresented(frame, next)) return;
    // A row the same as when last presented is on the screen still: a paste
    // that changes two rows per line looks at two rows.
    bool rowShown[kScreenRows];
    bool comparable = frame.presentedValid && frame.shownKnown && frame.presented.rows == next.rows;
    for (int row = 0; row < kScreenRows; ++row) {
        rowShown[row] = comparable && std::memcmp(frame.presented.cells[row], next.cells[row],
                                                  sizeof next.cells[row]) == 0;
    }
    bool mustClear = !frame.shownKnown;
    bool mayClear = !d.colour || (d.caps->bce && WindowIsTheScreen(d, next));
    bool clearFirst = mustClear;
    if (!mustClear && mayClear && d.caps->clear != nullptr &&
        ChangedCells(d, frame.shown, next, rowShown) >= kClearWorthCells) {
        // Both ways are tried; the shorter goes out.
        clearFirst = TrialBytes(d, frame.shown, next, true, rowShown) <
                     TrialBytes(d, frame.shown, next, false, rowShown);
    }
    Drawing drawing{d, frame.shown, out};
    DrawScreen(drawing, next, clearFirst, rowShown);
    frame.shownKnown = true;
    frame.presented = next;
    frame.presentedValid = true;
}

void RenderNoticeFrame(const TerminalDescription& d, TerminalFrame& frame, const char* text,
                       TerminalOutput& out) {
    Picture& shown = frame.shown;
    Drawing drawing{d, shown, out};
    if (!shown.penKnown || !(shown.pen == kPlainPen)) ResetPen(drawing);
    LeaveAlternate(drawing);
    Put(out, d.caps->clear);
    shown.row = 0;
    shown.column = 0;
    // The words wrapped to the width there is, each line from column 1.
    int length = static_cast<int>(std::strlen(text));
    int row = 0;
    for (int start = 0; start < length && row < d.rows;) {
        int end = length;
        if (end - start > d.columns) {
            end = start + d.columns;
            int space = end;
            while (space > start && text[space] != ' ')
                --space;
            if (space > start) end = space;
        }
        MoveTo(drawing, row, 0);
        PutBytes(out, text + start, end - start);
        shown.column = end - start < d.columns ? end - start : -1;
        start = end;
        while (start < length && text[start] == ' ')
            ++start;
        ++row;
    }
    shown.noticeShown = true;
    frame.shownKnown = false;
    frame.presentedValid = false;
}

void RenderPlainPen(const TerminalDescription& d, TerminalFrame& frame, TerminalOutput& out) {
    Picture& shown = frame.shown;
    if (shown.penKnown && shown.pen == kPlainPen && !shown.acs) return;
    Drawing drawing{d, shown, out};
    ResetPen(drawing);
    if (shown.acs) Put(out, d.caps->rmacs);
    shown.acs = false;
}
