// The form screen: header with the counters, the ruler above the typing
// row, and the footer with the key reminders.
#pragma once

#include <cstdint>

// Writes the character count times from the cursor; nothing when count <= 0.
void DrawRule(int16_t count, unsigned char character);
// Rows 1 to 3 (without the counter values) and the ruler on rows 14 and 15.
void DrawFormScreen();
// Rows 21, 22, 24 and 25.
void DrawFormFooter();
// Rebuilds the whole form screen from the current state after the help screen.
void RedrawFormScreen();
