// The line editor. Keys echo on the typing row (row 16) and the counters on
// row 2 stay current; nothing reaches the printer before Enter, except the
// form feed of Ctrl-F.
#include "typing/line_editor.h"

#include "base/pc_keys.h"
#include "forms/field_rows.h"
#include "forms/form_fields.h"
#include "forms/form_screen.h"
#include "forms/form_state.h"
#include "forms/title_help_screens.h"
#include "platform/console.h"
#include "platform/printer.h"
#include "typing/box_entries.h"
#include "typing/field_tab.h"
#include "typing/line_editor_steps.h"

namespace {

// State of one EditLine call, seen by its inner operations.
struct EditCall {
    int16_t limit;  // grows by one with every Backspace that removes a character
};

EditCall call;

// Shows the current column after "COL. NO. = ".
void RefreshColumnNumber() {
    MoveCursor(kColumnNumberColumn, kCounterRow);
    ClearToLineEnd();
    MoveCursor(kColumnNumberColumn, kCounterRow);
    WriteInteger(formState.column);
}

void TypeCharacter(unsigned char character) {
    // A box's last column rings, as a typewriter's margin bell does.
    const FormField* field = FieldUnderCursor();
    if (field != nullptr && formState.column == FieldEnd(*field)) WriteChar(kBell);
    formState.currentLine.Append(character);
    MoveCursor(formState.column, kTypingRow);
    WriteChar(character);
    MoveCursor(kColumnNumberColumn, kCounterRow);
    ClearToLineEnd();
    ++formState.column;
    MoveCursor(kColumnNumberColumn, kCounterRow);
    WriteInteger(formState.column);
}

// Backspace on a non-empty line: blanks the last cell, gives back one place.
void RemoveLastCharacter() {
    WriteChar(kBackspace);
    WriteChar(' ');
    formState.currentLine.RemoveLast();
    ++call.limit;
    --formState.column;
    RefreshColumnNumber();
}

// The second code of an extended key.
void ActOnExtendedKey(unsigned char scanCode) {
    if (scanCode == kScanF1) {
        ShowHelpScreen();
        MoveCursor(formState.column, kTypingRow);
    } else if (scanCode >= kScanF2 && scanCode <= kScanF10) {
        InsertTabSpaces(scanCode - (kScanF2 - 2));
    }
}

}  // namespace

// F2..F10: count blanks, no limit tested; the counter catches up next cycle.
void InsertTabSpaces(int count) {
    for (int i = 0; i < count; ++i) {
        formState.currentLine.Append(' ');
        WriteChar(' ');
        ++formState.column;
    }
}

// No limit is tested.
void InsertText(const Text255& text) {
    formState.currentLine.Append(text);
    MoveCursor(formState.column, kTypingRow);
    WriteText(text);
    MoveCursor(kAmountPromptColumn, kAmountPromptRow);
    ClearToLineEnd();
    formState.column = static_cast<int16_t>(formState.column + text.Length());
    MoveCursor(formState.column, kTypingRow);
}

// Enter: the screen first, then the printer, so a busy printer already
// shows the new line number and an empty typing row.
void FinishLine() {
    ++formState.lineNumber;
    ++formState.linesSinceFormFeed;
    MoveCursor(kLineNumberColumn, kCounterRow);
    WriteText("     ");
    MoveCursor(kLineNumberColumn, kCounterRow);
    WriteInteger(formState.lineNumber);
    formState.column = 1;
    MoveCursor(1, kTypingRow);
    ClearToLineEnd();
    MoveCursor(1, kTypingRow);
    formState.lastLine = formState.currentLine;
    if (!formState.lastLine.Empty()) {
        PrintLine(formState.lastLine);
    } else {
        PrintByte(kLineFeed);
    }
}

void EditLine(int16_t limit) {
    call.limit = limit;
    formState.currentLine.Clear();
    MoveCursor(kLineNumberColumn, kCounterRow);
    WriteInteger(formState.lineNumber);
    // A new page forgets the amount of the last one.
    if (PaperLine() == 1) formState.amountRemembered = false;
    if (ContinueTab()) return;
    for (;;) {
        DrawFieldRows();
        RefreshColumnNumber();
        MoveCursor(formState.column, kTypingRow);
        unsigned char key = ReadRawKey();
        switch (key) {
            case kExtendedKey:
                ActOnExtendedKey(ReadRawKey());
                break;
            case kCtrlF:
                PrintFormFeed();
                formState.linesSinceFormFeed = 0;
                formState.lastLine.Clear();
                return;
            case kCtrlN:
                InsertAmount();
                break;
            case kCtrlD:
                InsertDate();
                break;
            case kTab:
                if (GoToNextField()) return;
                break;
            case kEscape:
                formState.quitRequested = true;
                MoveCursor(1, kTypingRow);
                ClearToLineEnd();
                if (formState.column == 1) {
                    formState.lastLine.Clear();
                    return;
                }
                break;  // mid-line: the text stays, hidden, and still prints
            case kBackspace:
                if (formState.currentLine.Empty()) {
                    WriteChar(kBell);
                } else {
                    RemoveLastCharacter();
                }
                break;
            case kEnter:
                FinishLine();
                return;
            default:
                // A line takes limit + 1 characters: the test is length <= limit.
                if (key >= kFirstPrintable && key <= kLastPrintable &&
                    formState.currentLine.Length() <= call.limit) {
                    TypeCharacter(key);
                }
                break;  // every other code, and characters past the limit: silently dropped
        }
    }
}
