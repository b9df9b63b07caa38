// The form screen: the header with the counters, the ruler above the typing
// row, the footer with the key reminders, and the rebuild after help.
#include "forms/form_screen.h"

#include "forms/field_rows.h"
#include "forms/form_state.h"
#include "forms/line_history.h"
#include "platform/console.h"

namespace {

// The rules stop at column 79: column 80 of their rows stays blank.
constexpr int16_t kRuleLength = 79;
constexpr int16_t kFooterRuleLength = 74;
constexpr int kRulerMarks = 7;

// What the program is; must end before the block at column 41.
constexpr std::string_view kBanner = "PENWICK  Typewriter for printed forms";
static_assert(kBanner.size() <= 40);

}  // namespace

void DrawRule(int16_t count, unsigned char character) {
    for (int16_t i = 0; i < count; ++i)
        WriteChar(character);
}

void DrawFormScreen() {
    MoveCursor(1, 1);
    DrawRule(kRuleLength, kFrameDoubleLine);
    MoveCursor(1, 2);
    WriteText(kBanner);
    MoveCursor(41, 2);
    WriteChar(kFrameFullBlock);
    MoveCursor(44, 2);
    WriteText("LINE NO. = ");
    MoveCursor(60, 2);
    WriteText("COL. NO. = ");
    MoveCursor(1, 3);
    DrawRule(kRuleLength, kFrameDoubleLine);
    MoveCursor(1, 15);
    DrawRule(kRuleLength, kFrameSingleLine);
    for (int i = 1; i <= kRulerMarks; ++i) {
        MoveCursor(10 * i + 1, 15);
        WriteChar(kFrameRulerMark);
    }
    for (int i = 1; i <= kRulerMarks; ++i) {
        MoveCursor(10 * i + 1, 14);
        WriteInteger(i);
    }
}

void DrawFormFooter() {
    MoveCursor(4, 21);
    DrawRule(kFooterRuleLength, kFrameSingleLine);
    MoveCursor(4, 22);
    WriteText("To Convert Numbers as Characters TO Written Numbers PRESS..<CtrlN>");
    MoveCursor(1, 24);
    DrawRule(kRuleLength, kFrameDoubleLine);
    MoveCursor(2, 25);
    WriteText("  Press <F1> for HELP  ............  Press <Esc> to QUIT.");
    MoveCursor(70, 25);
    WriteText("VERS: 2.2");
}

// Row 19 (the copy file's name) is not redrawn: it stays empty for the rest
// of the form, although the copy goes on.
void RedrawFormScreen() {
    ClearScreen();
    DrawFormScreen();
    DrawFormFooter();
    MoveCursor(kLineNumberColumn, kCounterRow);
    WriteInteger(formState.lineNumber);
    MoveCursor(kColumnNumberColumn, kCounterRow);
    WriteInteger(formState.column);
    DrawLineHistory();
    DrawFieldRows();
    // A line longer than 80 continues on row 17 by the console's wrap.
    MoveCursor(1, kTypingRow);
    WriteText(formState.currentLine);
}
