// The title screen shown once at start and the help screen behind F1.
#pragma once

#include <cstdint>

// The double-line frame with its top-left corner at x,y; the inside is not cleared.
void DrawBox(int16_t x, int16_t y, int16_t width, int16_t height);
// Shows the title for a fixed 4.1 seconds, then leaves the screen cleared.
void ShowTitleScreen();
// Shows the key reminders until any key, then rebuilds the form screen.
void ShowHelpScreen();
