// The cursor motion planner: the shortest bytes the entry offers from one
// place to another.
#pragma once

#include "terminal/terminal_render.h"

// A short run of bytes being put together (a cursor move).
struct CursorMove {
    char text[128];
    int length;  // -1: no way found yet

    void Add(const char* piece);
    void AddTimes(const char* piece, int times);
};

// The shortest bytes that take the cursor from fromRow,fromColumn (either
// -1: unknown) to row,column; length -1 when the entry offers no way.
CursorMove ShortestMove(const TerminalDescription& description, int fromRow, int fromColumn,
                        int row, int column);
// The length of the shortest move, 0 when already there, 1000 when none.
int MoveCost(const TerminalDescription& description, int fromRow, int fromColumn, int row,
             int column);
