// The alignment page of --calibrate.
#include "forms/calibration_page.h"

#include "forms/form_state.h"
#include "platform/failure.h"
#include "platform/printer.h"

namespace {

// One ruler line per inch at 6 lines per inch: lines 1, 7, 13, ...
constexpr int kRulerEvery = 6;
constexpr int kRulerColumns = 80;

}  // namespace

Text255 CalibrationLine(int line) {
    Text255 text;
    if ((line - 1) % kRulerEvery == 0) {
        for (int column = 1; column <= kRulerColumns; ++column) {
            char mark = '-';
            if (column % 10 == 5) mark = '+';
            if (column % 10 == 0) mark = static_cast<char>('0' + (column / 10) % 10);
            text.Append(static_cast<unsigned char>(mark));
        }
        return text;
    }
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
