// The console's rows as the terminal's: all of them, or on a terminal one
// row short, all but one that holds no text.
#include <cstring>

#include "terminal/terminal_render.h"

namespace {

// True when a row shows no mark: every cell a blank, NUL or no-break space.
bool HoldsNoText(const Cell (&row)[kScreenColumns]) {
    for (const Cell& cell : row) {
        if (cell.glyph != ' ' && cell.glyph != 0 && cell.glyph != 255) return false;
    }
    return true;
}

}  // namespace

int RowLeftOut(const Cell (&grid)[kScreenRows][kScreenColumns]) {
    constexpr int kFormGap = 3;               // row 4: between the header and the history
    constexpr int kBottom = kScreenRows - 1;  // row 25: below the frames and the prompt
    if (HoldsNoText(grid[kFormGap])) return kFormGap;
    if (HoldsNoText(grid[kBottom])) return kBottom;
    return 0;
}

void ViewScreen(const Cell (&grid)[kScreenRows][kScreenColumns], int cursorColumn, int cursorRow,
                int terminalRows, ScreenView& view) {
    view.cursorColumn = cursorColumn - 1;
    if (terminalRows != kFewestTerminalRows) {
        view.rows = kScreenRows;
        std::memcpy(view.cells, grid, sizeof view.cells);
        view.cursorRow = cursorRow - 1;
        return;
    }
    int left = RowLeftOut(grid);
    view.rows = kFewestTerminalRows;
    std::memcpy(view.cells, grid, sizeof grid[0] * static_cast<size_t>(left));
    std::memcpy(view.cells[left], grid[left + 1],
                sizeof grid[0] * static_cast<size_t>(kScreenRows - 1 - left));
    // Unused, but kept as a blank row so that two views compare whole.
    std::memset(view.cells[kFewestTerminalRows], 0, sizeof view.cells[kFewestTerminalRows]);
    // A cursor on the row left out shows where the row after it does.
    int row = cursorRow - 1;
    if (row > left) --row;
    view.cursorRow = row < kFewestTerminalRows ? row : kFewestTerminalRows - 1;
}
