// Rows 12 and 13: "FORM LINE n   NEXT: NAME line L col C" above, and under
// it the boxes of the paper line, the one the cursor is in highlighted.
#include "forms/field_rows.h"

#include "forms/form_fields.h"
#include "forms/form_screen.h"
#include "forms/form_state.h"
#include "platform/console.h"

namespace {

constexpr int kPaperRow = 12;
constexpr int kFieldsRow = 13;

// Row 12: the paper's line and the box a Tab goes to, if there is one.
void DrawPaperRow(int line) {
    MoveCursor(1, kPaperRow);
    ClearToLineEnd();
    WriteText("FORM LINE ");
    WriteInteger(static_cast<int16_t>(line));
    const FormField* next = NextField(line, formState.column);
    if (next == nullptr) return;
    WriteText("   NEXT: ");
    WriteText(next->name);
    WriteText(" line ");
    WriteInteger(next->line);
    WriteText(" col ");
    WriteInteger(next->column);
}

// Row 13: each box of the line over its columns.
void DrawFieldsRow(int line) {
    MoveCursor(1, kFieldsRow);
    ClearToLineEnd();
    const FormField* current = FieldAt(line, formState.column);
    for (int i = 0; i < formLayout.fieldCount; ++i) {
        const FormField& field = formLayout.fields[i];
        if (field.line != line) continue;
        SetAttribute(&field == current ? HighlightAttribute() : kNormalAttribute);
        MoveCursor(field.column, kFieldsRow);
        WriteText(FieldLabel(field));
    }
    SetAttribute(HighlightAttribute());
}

}  // namespace

Text<80> FieldLabel(const FormField& field) {
    Text<80> label;
    label.Append(field.name);
    while (label.Length() < field.width)
        label.Append('.');
    while (label.Length() > field.width)
        label.RemoveLast();
    return label;
}

void DrawFieldRows() {
    if (!FormHasFields()) return;
    int line = PaperLine();
    DrawPaperRow(line);
    DrawFieldsRow(line);
}
