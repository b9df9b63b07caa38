// The line editor's steps that the keys for boxes share with it.
#pragma once

#include "base/byte_text.h"

// Blanks at the cursor, as F2..F10 insert them: part of the line, no limit.
void InsertTabSpaces(int count);
// Enter: the screen first, then the printer; lastLine holds the line.
void FinishLine();
// Text that a key puts into the line at the column (the amount's words, a
// date), with row 23 cleared after it.
void InsertText(const Text255& text);
