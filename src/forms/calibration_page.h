// The alignment page: a ruler every inch and every other line its number,
// laid over a form against a light to read off its columns and lines.
#pragma once

#include "platform/console.h"

// Lines of the page when no form length is set.
constexpr int kCalibrationDefaultLines = 66;

// Text of line `line` (from 1) of the page.
Text255 CalibrationLine(int line);
// Prints the page's lines, each ending in CR LF, then ends the page as
// Ctrl-F would.
void PrintCalibrationPage(int lines);
// The whole run of --calibrate on a console that nobody sees: opens the
// printer, prints the page, ends the form; returns the exit status.
int RunCalibration(const ConsoleDevice* device, int lines);
