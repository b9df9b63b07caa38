// Placeholder until the history panel lands.
#include "forms/line_history.h"

#include "forms/form_state.h"

void ClearLineHistory() {
    lineHistory.historyIndex = 0;
}
void NextHistorySlot() {
    ++lineHistory.historyIndex;
}
void RecordHistoryLine(const Text<255>& line) {
    (void)line;
    if (lineHistory.historyIndex == kHistorySlots) lineHistory.historyIndex = 0;
}
void DrawLineHistory() {}
