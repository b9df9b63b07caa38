// Ctrl-N and Ctrl-D: an amount or today's date typed into the line, fitted
// to the box the cursor is in.
#pragma once

#include <ctime>

#include "base/byte_text.h"
#include "layout/form_layout.h"

// The wall clock Ctrl-D reads; tests put a fixed one here.
extern std::time_t (*readWallClock)();

// What a key types into a box from the cursor, or why it does not fit.
struct BoxText {
    Text255 text;
    Text<40> refusal;  // "NEEDS nn COLUMNS, FIELD HAS nn"; empty when it fits
};

// text in the room from column to the box's end: left-aligned and filled
// with fill up to the end (none when 0), or right-aligned behind fill (or
// blanks) so its last character is in the box's last column.
BoxText FitToBox(const Text255& text, const FormField& field, int column, bool rightAligned,
                 unsigned char fill);
// The words as Ctrl-N types them: the amount's words, then one blank and
// the words suffix when there is one.
Text255 WordsWithSuffix(const Text<80>& words);
// Today's date in the date format, C locale, local time.
Text<80> TodaysDate();
// Ctrl-N: the amount's words, or in an amount box its words or figures,
// from the prompt or the amount remembered for the page.
void InsertAmount();
// Ctrl-D: today's date, right-aligned in a date box; nothing on a form
// without boxes.
void InsertDate();
