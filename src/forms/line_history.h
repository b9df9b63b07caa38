// The panel of recent lines on rows 5 to 11, seven at a time.
#pragma once

#include "platform/byte_text.h"

void ClearLineHistory();
void NextHistorySlot();
void RecordHistoryLine(const Text<255>& line);
void DrawLineHistory();
