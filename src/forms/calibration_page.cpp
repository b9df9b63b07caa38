// The alignment page of --calibrate.
#include "forms/calibration_page.h"

#include <cstring>

#include "forms/field_rows.h"
#include "forms/form_fields.h"
#include "forms/form_state.h"
#include "platform/failure.h"
#include "platform/printer.h"

namespace {

// One ruler line per inch at 6 lines per inch: lines 1, 7, 13, ...
constexpr int kRulerEvery = 6;
constexpr int kRulerColumns = 80;

}  // namespace

namespace {

// The ruler: a mark every column, + every five, the tens digit every ten.
Text255 RulerLine() {
    Text255 text;
    for (int column = 1; column <= kRulerColumns; ++column) {
        char mark = '-';
        if (column % 10 == 5) mark = '+';
        if (column % 10 == 0) mark = static_cast<char>('0' + (column / 10) % 10);
        text.Append(static_cast<unsigned char>(mark));
    }
    return text;
}

// The boxes of the line laid over text (widened with blanks where needed),
// each as [NAME...] over exactly its columns; false when the line has none.
bool OverlayFields(int line, Text255& text) {
    bool any = false;
    for (int i = 0; i < formLayout.fieldCount; ++i) {
        const FormField& field = formLayout.fields[i];
        if (field.line != line) continue;
        any = true;
        // [ at the first column, ] at the last: width 1 is [, width 2 [].
        Text<80> mark("[");
        if (field.width > 1) {
            FormField inner = field;
            inner.width = static_cast<int16_t>(field.width - 2);
            mark.Append(FieldLabel(inner));
            mark.Append(']');
        }
        while (text.Length() < FieldEnd(field))
            text.Append(' ');
        std::memcpy(text.bytes + field.column - 1, mark.bytes, static_cast<size_t>(mark.Length()));
    }
    return any;
}

}  // namespace

Text255 CalibrationLine(int line) {
    bool ruler = (line - 1) % kRulerEvery == 0;
    Text255 text;
    if (ruler) text = RulerLine();
    // A line with boxes shows them instead of its number; a ruler keeps its marks.
    if (OverlayFields(line, text) || ruler) return text;
    if (line >= 100) text.Append(static_cast<unsigned char>('0' + line / 100));
    text.Append(static_cast<unsigned char>('0' + (line / 10) % 10));
    text.Append(static_cast<unsigned char>('0' + line % 10));
    return text;
}

void PrintCalibrationPage(int lines) {
    for (int line = 1; line <= lines; ++line)
        PrintLine(CalibrationLine(line));
    PrintFormFeed();
}

int RunCalibration(const ConsoleDevice* device, int lines) {
    ResetProgramState();
    programEndMessage.Clear();
    programEndExplanation[0] = '\0';
    StartConsole(device);
    try {
        OpenPrinter();
        PrintCalibrationPage(lines > 0 ? lines : kCalibrationDefaultLines);
        EndPrinterForm();
        return 0;
    } catch (const ProgramEnd& end) {
        return end.status;
    }
}
