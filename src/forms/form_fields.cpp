// The boxes of the form, looked up in reading order.
#include "forms/form_fields.h"

#include "forms/form_state.h"
#include "platform/printer.h"

bool FormHasFields() {
    return formLayout.fieldCount > 0;
}

int PaperLine() {
    if (PrinterFormLength() > 0) return PrinterLinesSinceTop() + 1;
    return formState.linesSinceFormFeed + 1;
}

int FieldEnd(const FormField& field) {
    return field.column + field.width - 1;
}

const FormField* FieldAt(int line, int column) {
    for (int i = 0; i < formLayout.fieldCount; ++i) {
        const FormField& field = formLayout.fields[i];
        if (field.line == line && column >= field.column && column <= FieldEnd(field))
            return &field;
    }
    return nullptr;
}

const FormField* NextField(int line, int column) {
    // The list is in reading order: the first one after the place is next.
    for (int i = 0; i < formLayout.fieldCount; ++i) {
        const FormField& field = formLayout.fields[i];
        if (field.line > line || (field.line == line && field.column > column)) return &field;
    }
    return nullptr;
}

const FormField* FieldUnderCursor() {
    return FieldAt(PaperLine(), formState.column);
}
