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
// The form's questions: the copy-file question and the another-form question
// on one row, the path prompt below it, the path typed on the row after.
constexpr int kQuestionColumn = 5;
constexpr int kQuestionRow = 18;
constexpr int kPathPromptRow = 19;
constexpr int kPathEntryRow = 20;

// The frame and rule glyphs of every screen, as code page 437 bytes.
constexpr unsigned char kFrameTopLeft = 201;
constexpr unsigned char kFrameDoubleLine = 205;
constexpr unsigned char kFrameTopRight = 187;
constexpr unsigned char kFrameVertical = 186;
constexpr unsigned char kFrameBottomLeft = 200;
constexpr unsigned char kFrameBottomRight = 188;
constexpr unsigned char kFrameSingleLine = 196;
constexpr unsigned char kFrameRulerMark = 193;
constexpr unsigned char kFrameFullBlock = 219;

// Writes the character count times from the cursor; nothing when count <= 0.
void DrawRule(int16_t count, unsigned char character);
// Rows 1 to 3 (without the counter values) and the ruler on rows 14 and 15.
void DrawFormScreen();
// Rows 21, 22, 24 and 25.
void DrawFormFooter();
// Rebuilds the whole form screen from the current state after the help screen.
void RedrawFormScreen();
