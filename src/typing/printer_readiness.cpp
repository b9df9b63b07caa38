// The printer readiness check at the start of every form: the user switches
// the printer on and presses C, or leaves the program with Esc.
#include "typing/printer_readiness.h"

#include <string_view>

#include "base/pc_keys.h"
#include "forms/form_state.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/printer.h"

namespace {

constexpr uint8_t kFirstPort = 0;

constexpr unsigned char kContinue = 'C';
constexpr unsigned char kContinueLower = 'c';

// Gives the user's hand time to leave the printer before the next test.
constexpr int kRetryDelayMs = 500;

// Where the prompt says why the printer is not ready: a row it leaves empty.
constexpr int kReasonRow = 6;

// Draws the prompt and reads codes until Esc, C or c; returns that code.
unsigned char AskToSwitchPrinterOn(const char* reason) {
    MoveCursor(2, 2);
    WriteText("           ********** PRINTER NOT ON **********");
    WriteLineEnd();
    WriteLineEnd();
    MoveCursor(2, 4);
    WriteText("Turn Printer On and Press C (for Continue) OR Press <Esc> to Quit. ");
    WriteLineEnd();
    if (*reason != '\0') {
        MoveCursor(2, kReasonRow);
        WriteText(std::string_view(reason).substr(0, kScreenColumns - 2));
        MoveCursor(1, 5);  // where the prompt leaves the cursor
    }
    // The 0 of an extended key is dropped and its scan code is tested as a
    // character, so F9 (67) counts as C.
    for (;;) {
        unsigned char key = ReadRawKey();
        if (key == kEscape || key == kContinue || key == kContinueLower) return key;
    }
}

}  // namespace

bool PrinterIsReady(uint8_t port) {
    uint8_t status = QueryPrinterStatus(port);
    return (status & kStatusNotBusy) != 0 && (status & kStatusSelected) != 0 &&
           (status & kStatusIoError) == 0;
}

void WaitForPrinter() {
    for (;;) {
        formState.quitRequested = false;
        // The status is read once per pass: switching the printer on shows
        // nothing until the user presses C.
        if (PrinterIsReady(kFirstPort)) return;
        if (AskToSwitchPrinterOn(PrinterNotReadyReason()) == kEscape) {
            SetAttribute(kNormalAttribute);
            ClearScreen();
            EndProgram(0);
        }
        ClearScreen();
        Wait(kRetryDelayMs);
    }
}
