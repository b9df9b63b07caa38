// The cursor motion planner: every way the entry offers to a place (an
// absolute move, a row or column move, steps, after a carriage return) is
// tried and the shortest kept.
#include "terminal/terminal_render_motion.h"

#include <curses.h>
// Last: its capability macros (bell, lines, columns) would rename our fields.
#include <term.h>

#include <cstring>

namespace {

constexpr int kMostRepeats = 12;  // of cud1, cuu1, cuf1, cub1 in one move

// Keeps candidate when it is shorter than best.
void KeepShorter(CursorMove& best, const CursorMove& candidate) {
    if (best.length < 0 || candidate.length < best.length) best = candidate;
}

// The ways from column `from` (-1 unknown) to `to` on the same row by a
// jump or by steps, each appended to way; the shortest is kept in best.
void ColumnSteps(const TerminalCapabilities& caps, const CursorMove& way, int from, int to,
                 CursorMove& best) {
    if (from < 0 || from == to) return;
    int distance = to > from ? to - from : from - to;
    const char* step = to > from ? caps.cuf1 : caps.cub1;
    const char* jump = to > from ? caps.cuf : caps.cub;
    if (jump != nullptr) {
        CursorMove jumped = way;
        jumped.Add(tiparm(jump, distance));
        KeepShorter(best, jumped);
    }
    if (step != nullptr && distance <= kMostRepeats) {
        CursorMove stepped = way;
        stepped.AddTimes(step, distance);
        KeepShorter(best, stepped);
    }
}

// The ways to the column `to` on the current row from column `from` (-1
// unknown), each appended to prefix; the shortest is kept in best.
void HorizontalWays(const TerminalCapabilities& caps, const CursorMove& prefix, int from, int to,
                    CursorMove& best) {
    if (from == to) KeepShorter(best, prefix);
    if (caps.hpa != nullptr) {
        CursorMove way = prefix;
        way.Add(tiparm(caps.hpa, to));
        KeepShorter(best, way);
    }
    // From the known column, and from column 0 after a carriage return.
    ColumnSteps(caps, prefix, from, to, best);
    if (caps.cr == nullptr) return;
    CursorMove returned = prefix;
    returned.Add(caps.cr);
    if (to == 0) {
        KeepShorter(best, returned);
        return;
    }
    ColumnSteps(caps, returned, 0, to, best);
}

// The ways that go rows down or up from start (at fromColumn) and then
// along the row, the shortest kept in best.
void VerticalWays(const TerminalDescription& description, const CursorMove& start, int distance,
                  int fromColumn, int row, int column, CursorMove& best) {
    const TerminalCapabilities& caps = *description.caps;
    const char* step = distance > 0 ? caps.cud1 : caps.cuu1;
    int count = distance > 0 ? distance : -distance;
    if (step != nullptr && count <= kMostRepeats) {
        CursorMove way = start;
        way.AddTimes(step, count);
        bool returns = distance > 0 && description.lineFeedReturns && std::strcmp(step, "\n") == 0;
        HorizontalWays(caps, way, returns ? 0 : fromColumn, column, best);
    }
    // Several rows at once, where the entry has no vpa (vt100, linux).
    if (const char* jump = distance > 0 ? caps.cud : caps.cuu; jump != nullptr) {
        CursorMove way = start;
        way.Add(tiparm(jump, count));
        HorizontalWays(caps, way, fromColumn, column, best);
    }
    if (caps.vpa != nullptr) {
        CursorMove way = start;
        way.Add(tiparm(caps.vpa, row));
        HorizontalWays(caps, way, fromColumn, column, best);
    }
}

}  // namespace

void CursorMove::Add(const char* piece) {
    if (piece == nullptr) return;
    for (const char* c = piece; *c != '\0' && length < static_cast<int>(sizeof text); ++c)
        text[length++] = *c;
}

void CursorMove::AddTimes(const char* piece, int times) {
    for (int i = 0; i < times; ++i)
        Add(piece);
}

CursorMove ShortestMove(const TerminalDescription& description, int fromRow, int fromColumn,
                        int row, int column) {
    const TerminalCapabilities& caps = *description.caps;
    CursorMove best{};
    best.length = -1;
    if (caps.cup != nullptr) {
        CursorMove way{};
        way.Add(tiparm(caps.cup, row, column));
        KeepShorter(best, way);
    }
    if (row == 0 && column == 0 && caps.home != nullptr) {
        CursorMove way{};
        way.Add(caps.home);
        KeepShorter(best, way);
    }
    if (fromRow < 0) return best;
    // Vertical first (from the column as it is, or after a carriage return),
    // then horizontal.
    for (int pass = 0; pass < 2; ++pass) {
        CursorMove start{};
        int startColumn = fromColumn;
        if (pass == 1) {
            if (caps.cr == nullptr) continue;
            start.Add(caps.cr);
            startColumn = 0;
        }
        if (row == fromRow) {
            HorizontalWays(caps, start, startColumn, column, best);
        } else {
            VerticalWays(description, start, row - fromRow, startColumn, row, column, best);
        }
    }
    return best;
}

int MoveCost(const TerminalDescription& description, int fromRow, int fromColumn, int row,
             int column) {
    if (fromRow == row && fromColumn == column) return 0;
    CursorMove move = ShortestMove(description, fromRow, fromColumn, row, column);
    return move.length < 0 ? 1000 : move.length;
}
