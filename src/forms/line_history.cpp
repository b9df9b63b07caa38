// The panel of recent lines on rows 5 to 11. Lines fill it from the top in
// cycles of seven; the first line of a cycle empties the rows again.
#include "forms/line_history.h"

#include "forms/form_state.h"
#include "platform/console.h"

namespace {

// Slot i shows on row i + 4.
constexpr int kRowBeforeFirstSlot = 4;

// Slot i, counted from 1.
Text<80>& Slot(int i) {
    return lineHistory.historySlot[i - 1];
}

// Empties every slot and starts a new cycle; the screen is left alone.
void EmptySlots() {
    for (Text<80>& slot : lineHistory.historySlot)
        slot.Clear();
    lineHistory.historyIndex = 0;
}

}  // namespace

void ClearLineHistory() {
    EmptySlots();
}

void NextHistorySlot() {
    ++lineHistory.historyIndex;
}

void RecordHistoryLine(const Text<255>& line) {
    int16_t index = lineHistory.historyIndex;
    // Only the driver's order (next slot, edit, record) leaves a slot to fill.
    if (index < 1 || index > kHistorySlots) return;
    if (index == 1) {
        for (int slot = 1; slot <= kHistorySlots; ++slot) {
            MoveCursor(1, slot + kRowBeforeFirstSlot);
            ClearToLineEnd();
        }
    }
    Slot(index).Assign(line);  // the first 80 characters
    MoveCursor(1, index + kRowBeforeFirstSlot);
    WriteText(Slot(index));
    // The rows keep showing the full cycle until the next line clears them.
    if (index == kHistorySlots) EmptySlots();
}

void DrawLineHistory() {
    int16_t last = lineHistory.historyIndex;
    if (last > kHistorySlots) last = kHistorySlots;
    for (int i = 1; i <= last; ++i) {
        MoveCursor(1, i + kRowBeforeFirstSlot);
        WriteText(Slot(i));
    }
}
