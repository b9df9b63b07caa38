// The one way the program ends early: the failure rule and the other ends
// (Ctrl-Break, termination signals, Esc at the printer prompt).
//
// Every failed console, printer or file operation calls FailOperation with
// its run-time error number and the stable place of the operation. The
// message goes to the console at the cursor, and the program ends with the
// error number as its exit status. Ends unwind to RunProgram as a
// ProgramEnd, so tests see the status and the final screen without the
// test process ending.
#pragma once

#include <cstdint>

#include "base/byte_text.h"

// Where a failed operation was made, shown as SSSS:OOOO. Each subsystem owns
// a segment; each operation site within it a fixed offset.
struct FailureSite {
    uint16_t segment;
    uint16_t offset;
    bool operator==(const FailureSite&) const = default;
};

// Every place that can fail, one segment per subsystem. The numbers are
// what users report, so a site keeps its number once it has shipped.
constexpr FailureSite kSiteReadKey{0x0001, 0x0010};         // the console: a key read
constexpr FailureSite kSitePrinterOpen{0x0002, 0x0010};     // the printer stream: OpenPrinter
constexpr FailureSite kSitePrinterWrite{0x0002, 0x0020};    // a full buffer handed over
constexpr FailureSite kSitePrinterFinish{0x0002, 0x0030};   // the end of a PrintLine or PrintByte
constexpr FailureSite kSitePrinterPage{0x0002, 0x0040};     // a held page sent as its own job
constexpr FailureSite kSitePrinterEndForm{0x0002, 0x0050};  // the end of a form: all acknowledged
constexpr FailureSite kSiteCopyCreate{0x0003, 0x0010};      // the copy file: its creation
constexpr FailureSite kSiteCopyWrite{0x0003, 0x0020};       // a line written to it
constexpr FailureSite kSiteCopyClose{0x0003, 0x0030};       // its close at the end of a form

// Run-time error numbers.
constexpr int kErrorFileNotFound = 2;
constexpr int kErrorPathNotFound = 3;
constexpr int kErrorTooManyOpenFiles = 4;
constexpr int kErrorAccessDenied = 5;
constexpr int kErrorDiskWrite = 101;
constexpr int kErrorDeviceFault = 150;  // plus the device's fault code
constexpr int kErrorNotReady = 152;
constexpr int kErrorOutOfPaper = 159;
constexpr int kErrorWriteFault = 160;
constexpr int kErrorGeneralFailure = 162;

constexpr int kExitBreak = 255;

// Thrown by every end of the program; caught only by RunProgram.
struct ProgramEnd {
    int status;
};

// What the user must read after the terminal is restored: the failure
// message or "^C", without the line end. Empty for a quiet end.
extern Text<64> programEndMessage;

// What failed, on what, and why, in words, for standard error once the
// terminal is restored (without "penwick: " and the line end). Empty when
// the end needs no words. Set by ExplainFailure before FailOperation.
extern char programEndExplanation[512];
// Sets the explanation of the failure about to be reported. The first one
// given for a failure stands; a later, more general one is dropped.
void ExplainFailure(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A system error in words, lower case, as the explanations end: "permission
// denied", "the disk is full".
const char* SystemErrorWords(int err);

// Writes the failure message at the cursor and ends with errorNumber.
[[noreturn]] void FailOperation(int errorNumber, FailureSite site);
// Ends the program with the given status; writes nothing.
[[noreturn]] void EndProgram(int status);

// How an errno from opening, creating or closing a file maps to a run-time
// error number. path, when given, tells a missing file from a missing directory.
// A symbolic link is followed to where it points, so a link into a missing
// folder is a missing path too.
int ErrorNumberForOpen(int err, const char* path);
// The same for a path relative to the folder open at directoryFd (or AT_FDCWD).
int ErrorNumberForOpenAt(int err, int directoryFd, const char* path);

// Formats the failure message, e.g. "Runtime error 002 at 0003:0141.".
Text<64> FailureMessage(int errorNumber, FailureSite site);
