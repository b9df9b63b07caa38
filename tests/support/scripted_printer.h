// A printer back-end for tests: captures the bytes, reports the status
// byte the test sets, and fails where the test says.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/printer.h"
#include "printer/printer_backends.h"

struct ScriptedPrinter {
    unsigned char captured[1 << 16];  // every byte handed over, in order (no heap while typing)
    int capturedCount = 0;
    int writes = 0;    // calls of write
    int finishes = 0;  // completed PrintLine / PrintByte calls
    bool opened = false;
    int openError = 0;              // returned by open when not 0
    int failWriteNumber = 0;        // write number (1-based) that fails, 0 for none
    int writeError = 0;             // what that write returns
    int signalDuringFailure = 0;    // a signal noted while that write runs, 0 for none
    std::vector<uint8_t> statuses;  // status bytes for successive queries; the last repeats
    int statusQueries = 0;
};

extern ScriptedPrinter scriptedPrinter;
extern const PrinterBackend scriptedPrinterBackend;

// Empties the capture, status 90h, no failures; configures the stream to use it.
void ResetScriptedPrinter();
std::string PrintedBytes();
// What the printer may ever be sent: text, line ends, line feeds and form feeds.
bool IsTextOrPaperMove(unsigned char byte);
