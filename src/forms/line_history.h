// The panel of recent lines on rows 5 to 11, seven at a time.
#pragma once

#include "base/byte_text.h"

// Empties all seven slots and starts the first cycle; the screen is not touched.
void ClearLineHistory();
// Moves on to the slot that the next line will take.
void NextHistorySlot();
// Shows the first 80 characters of a finished line in its slot.
void RecordHistoryLine(const Text<255>& line);
// Writes the slots filled so far in this cycle, for the rebuilt form screen.
void DrawLineHistory();
