// Tab between boxes. The paper only moves forward: a box behind the cursor
// is never gone back to, and after the last one Tab only rings.
#include "typing/field_tab.h"

#include "base/pc_keys.h"
#include "forms/form_fields.h"
#include "forms/form_screen.h"
#include "forms/form_state.h"
#include "platform/console.h"
#include "typing/line_editor_steps.h"

bool GoToNextField() {
    if (!FormHasFields()) return false;  // ignored on a bare form, as it always was
    int line = PaperLine();
    const FormField* next = NextField(line, formState.column);
    if (next == nullptr) {
        WriteChar(kBell);
        return false;
    }
    if (next->line == line) {
        InsertTabSpaces(next->column - formState.column);
        return false;
    }
    FinishLine();
    // After Esc the form ends with this line: no empty lines, no blanks.
    if (!formState.quitRequested) {
        formState.tabLine = next->line;
        formState.tabColumn = next->column;
    }
    return true;
}

bool ContinueTab() {
    if (formState.tabLine == 0) return false;
    int line = PaperLine();
    // Line 1 again means the paper passed a top: the box is not on this form.
    if (line < formState.tabLine && line != 1) {
        FinishLine();
        return true;
    }
    if (line == formState.tabLine) {
        MoveCursor(formState.column, kTypingRow);
        InsertTabSpaces(formState.tabColumn - formState.column);
    }
    formState.tabLine = 0;
    return false;
}
