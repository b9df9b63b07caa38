// The form screen: header with the counters, the ruler above the typing
// row, and the footer with the key reminders.
#pragma once

#include <cstdint>

// Places of the form screen that the line editor and the amount prompt
// write to while the user types.
constexpr int kCounterRow = 2;
// The line number overwrites its label's final blank; the column number
// stands one blank after its label's equals sign.
constexpr int kLineNumberColumn = 54;
constexpr int kColumnNumberColumn = 71;
constexpr int kTypingRow = 16;
constexpr int kAmountPromptColumn = 4;
constexpr int kAmountPromptRow = 23;

// Writes the character count times from the cursor; nothing when count <= 0.
void DrawRule(int16_t count, unsigned char character);
// Rows 1 to 3 (without the counter values) and the ruler on rows 14 and 15.
void DrawFormScreen();
// Rows 21, 22, 24 and 25.
void DrawFormFooter();
// Rebuilds the whole form screen from the current state after the help screen.
void RedrawFormScreen();
