/*
 * Stands in for the printer and keeps what it is sent in a fixed buffer. Results come from fields
 * the test sets in scriptedPrinter: an open error, one failing write, a list of status bytes.
 * ResetScriptedPrinter clears those fields and installs the back-end, so a test sets its failures
 * after the reset, not before.
 */
#include "scripted_printer.h"

#include <cstring>

#include "base/pc_keys.h"
#include "platform/console.h"

ScriptedPrinter scriptedPrinter;

namespace {

int ScriptedOpen(const char* target) {
    (void)target;
    if (scriptedPrinter.openError != 0) return scriptedPrinter.openError;
    scriptedPrinter.opened = true;
    return 0;
}

int ScriptedWrite(const unsigned char* bytes, int count) {
    // Counting before comparing makes the first write number 1, so a failWriteNumber of 0 matches
    // none. The failing write captures no bytes, and the writes after it succeed again.
    ++scriptedPrinter.writes;
    if (scriptedPrinter.writes == scriptedPrinter.failWriteNumber) {
        if (scriptedPrinter.signalDuringFailure != 0)
            consoleSignalNoted = scriptedPrinter.signalDuringFailure;
        return scriptedPrinter.writeError;
    }
    // A write past the end is cut short yet still returns 0: with 65530 of the 65536 bytes used, a
    // write of 10 keeps 6.
    int room = static_cast<int>(sizeof scriptedPrinter.captured) - scriptedPrinter.capturedCount;
    if (count > room) count = room;
    std::memcpy(scriptedPrinter.captured + scriptedPrinter.capturedCount, bytes,
                static_cast<size_t>(count));
    scriptedPrinter.capturedCount += count;
    return 0;
}

int ScriptedFinish() {
    ++scriptedPrinter.finishes;
    return 0;
}

uint8_t ScriptedStatus() {
    const auto& statuses = scriptedPrinter.statuses;
    // The index is taken before the count goes up. With two statuses, queries 0 and 1 return them
    // in turn, and query 2 onward repeats the second.
    size_t query = static_cast<size_t>(scriptedPrinter.statusQueries++);
    if (statuses.empty()) return kStatusReady;
    return statuses[query < statuses.size() ? query : statuses.size() - 1];
}

}  // namespace

const PrinterBackend scriptedPrinterBackend = {
    .open = ScriptedOpen,
    .write = ScriptedWrite,
    .finish = ScriptedFinish,
    .status = ScriptedStatus,
    .sendPage = nullptr,
    .endForm = nullptr,
};

void ResetScriptedPrinter() {
    // A count of 0 is enough to empty the capture, since PrintedBytes reads no further than
    // capturedCount.
    scriptedPrinter.capturedCount = 0;
    scriptedPrinter.writes = 0;
    scriptedPrinter.finishes = 0;
    scriptedPrinter.opened = false;
    scriptedPrinter.openError = 0;
    scriptedPrinter.failWriteNumber = 0;
    scriptedPrinter.writeError = 0;
    scriptedPrinter.signalDuringFailure = 0;
    scriptedPrinter.statuses.clear();
    scriptedPrinter.statusQueries = 0;
    PrinterSetting setting{};
    setting.backend = &scriptedPrinterBackend;
    ConfigurePrinter(setting);
}

std::string PrintedBytes() {
    return {reinterpret_cast<const char*>(scriptedPrinter.captured),
            static_cast<size_t>(scriptedPrinter.capturedCount)};
}

bool IsTextOrPaperMove(unsigned char byte) {
    return (byte >= kFirstPrintable && byte <= kLastPrintable) || byte == kLineFeed ||
           byte == kFormFeed || byte == kCarriageReturn;
}
