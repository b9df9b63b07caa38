// The renderer as a pure step: from the terminal's description, the frame
// it shows and the screen wanted, the bytes that turn one into the other
// (the cheapest cursor moves, characters, erases and attribute changes)
// and the frame they leave. It reads no global: the caller says what the
// terminal is and keeps the frame from one present to the next.
#pragma once

#include <cstdint>

#include "platform/console.h"
#include "terminal/terminal_output.h"
#include "terminal/terminal_terminfo.h"

constexpr uint16_t kDefaultLook = 0x100;  // a blank in the terminal's own colours

// What the renderer knows of the terminal it draws on.
struct TerminalDescription {
    int rows;  // the terminal's size
    int columns;
    bool colour;                       // colours drawn; else bold, reverse and blink only
    int foregroundCount;               // 16: bright colours 8..15; 8: bright as bold
    bool unicode;                      // glyphs as UTF-8; else the fallbacks, lines in ACS
    bool lineFeedReturns;              // the terminal's output turns LF into CR LF
    const TerminalCapabilities* caps;  // the entry's strings, padding stripped
    uint32_t glyphs[256];              // each code page 437 byte as shown: Unicode, or a
                                       // fallback chtype (ACS when A_ALTCHARSET is set)
};

// Fills glyphs for unicode (else from the fallbacks; curses must have started).
void DescribeTerminalGlyphs(TerminalDescription& description);

// The screen to show: the console's rows in the terminal's order, and the
// cursor among them.
struct ScreenView {
    int rows;  // rows of cells used, from the top
    Cell cells[kScreenRows][kScreenColumns];
    int cursorRow;  // 0-based, within rows
    int cursorColumn;
};

// The fewest rows a terminal may have: on one of 24 rows, a row that the
// screen keeps empty is left out.
constexpr int kFewestTerminalRows = kScreenRows - 1;

// The row (0-based) of the grid left out on a terminal of
// kFewestTerminalRows: row 4 when it holds no text (the form screen), else
// row 25 when it holds none (the title, help and printer-prompt screens),
// else row 1.
int RowLeftOut(const Cell (&grid)[kScreenRows][kScreenColumns]);

// The grid and its cursor (1-based, as the console keeps them) as the
// screen to show on a terminal of terminalRows: all 25 rows, or on a
// terminal of kFewestTerminalRows the others in their order.
void ViewScreen(const Cell (&grid)[kScreenRows][kScreenColumns], int cursorColumn, int cursorRow,
                int terminalRows, ScreenView& view);

// One cell as the terminal shows it.
struct ShownCell {
    uint32_t glyph;  // as in TerminalDescription::glyphs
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

// What a renderer keeps between two presents.
struct TerminalFrame {
    Picture shown;         // the terminal now
    bool shownKnown;       // false: clear first at the next present
    ScreenView presented;  // the screen last presented
    bool presentedValid;   // it is on the terminal still, as far as it is known
    int rows;              // the size it was presented for
    int columns;
};

// A frame of unknown contents: the next render clears first, from a reset.
void ForgetFrame(TerminalFrame& frame);
// A frame of what a terminal shows after a clear in its own colours with
// modes plain and the cursor at home.
void TrustClearedFrame(TerminalFrame& frame);

// Puts into out the bytes that make the terminal show next, and makes frame
// what it shows then; nothing when next is what it shows already.
void RenderFrame(const TerminalDescription& description, TerminalFrame& frame,
                 const ScreenView& next, TerminalOutput& out);
// Puts text alone on a cleared screen in the terminal's own colours, its
// words wrapped to the width; the next render clears again.
void RenderNoticeFrame(const TerminalDescription& description, TerminalFrame& frame,
                       const char* text, TerminalOutput& out);
// Puts what gives the terminal back its own modes and colours.
void RenderPlainPen(const TerminalDescription& description, TerminalFrame& frame,
                    TerminalOutput& out);
