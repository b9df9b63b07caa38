// The printer stream over the configured back-end.
#include "platform/printer.h"

#include <cstdarg>
#include <cstdio>

#include "platform/console.h"
#include "platform/failure.h"
#include "platform/printer_backends.h"

namespace {

// The printer stream's state for the whole run.
struct PrinterStream {
    PrinterSetting setting;                    // what is opened and how
    bool open;                                 // OpenPrinter succeeded
    unsigned char buffer[kPrinterBufferSize];  // bytes not yet handed over
    int buffered;                              // how many of them
};

PrinterStream stream;

// The back-end's reason for the status of the last query; empty for none.
char notReadyReason[79];
uint8_t lastStatus;  // the byte of the last status query

// What a failed printer operation means for the user, by its error number.
void ExplainPrinterFailure(int error) {
    const char* shown = stream.setting.shown;
    switch (error) {
        case kErrorNotReady:
            ExplainFailure("the printer %s is not ready (switched off, offline or unreachable)",
                           shown);
            return;
        case kErrorOutOfPaper:
            ExplainFailure("the printer %s reported out of paper", shown);
            return;
        case kErrorWriteFault:
            ExplainFailure(
                "the printer %s reported a write fault: the device or the connection "
                "failed while a line was sent",
                shown);
            return;
        case kErrorGeneralFailure:
            ExplainFailure("the printer %s reported a general failure", shown);
            return;
        case kErrorDiskWrite:
            ExplainFailure("cannot write to the printer file %s: the disk is full", shown);
            return;
        default:
            ExplainFailure("the printer %s failed (error %d)", shown, error);
            return;
    }
}

void Flush() {
    if (stream.buffered == 0) return;
    int count = stream.buffered;
    stream.buffered = 0;
    // The device may block (a busy printer, a full pipe): the screen is shown first.
    PresentScreen();
    if (int error = stream.setting.backend->write(stream.buffer, count); error != 0) {
        ExplainPrinterFailure(error);
        FailOperation(error, kSitePrinterWrite);
    }
}

void Put(unsigned char byte) {
    stream.buffer[stream.buffered++] = byte;
    if (stream.buffered == kPrinterBufferSize) Flush();
}

// The end of every call: nothing waits in the buffer.
void EndCall() {
    Flush();
    if (stream.setting.backend->finish == nullptr) return;
    PresentScreen();
    if (int error = stream.setting.backend->finish(); error != 0) {
        ExplainPrinterFailure(error);
        FailOperation(error, kSitePrinterFinish);
    }
}

}  // namespace

void ConfigurePrinter(const PrinterSetting& setting) {
    stream = {};
    stream.setting = setting;
    if (setting.connectLimitMs > 0) socketConnectLimitMs = setting.connectLimitMs;
}

void OpenPrinter() {
    stream.buffered = 0;
    PresentScreen();
    if (int error = stream.setting.backend->open(stream.setting.target); error != 0) {
        if (error == kErrorAccessDenied) {
            ExplainFailure(
                "cannot open the printer %s: permission denied (a printer device "
                "needs the group lp: sudo adduser $USER lp, then log in again)",
                stream.setting.shown);
        } else if (error == kErrorNotReady) {
            ExplainFailure("cannot open the printer %s: it is not there or not ready",
                           stream.setting.shown);
        } else if (error == kErrorFileNotFound || error == kErrorPathNotFound) {
            ExplainFailure(
                "cannot open the printer %s: %s", stream.setting.shown,
                error == kErrorFileNotFound ? "it does not exist" : "its folder does not exist");
        } else {
            ExplainFailure("cannot open the printer %s (error %d)", stream.setting.shown, error);
        }
        FailOperation(error, kSitePrinterOpen);
    }
    stream.open = true;
}

void PrintLine(const Text255& text) {
    for (int i = 0; i < text.Length(); ++i)
        Put(text[i]);
    Put(13);
    Put(10);
    EndCall();
}

void PrintByte(unsigned char byte) {
    Put(byte);
    EndCall();
}

uint8_t QueryPrinterStatus(uint8_t port) {
    (void)port;  // only the port of the stream exists
    notReadyReason[0] = '\0';
    PresentScreen();
    lastStatus = stream.setting.backend->status();
    return lastStatus;
}

void NotePrinterNotReady(const char* format, ...) {
    if (notReadyReason[0] != '\0') return;
    va_list arguments;
    va_start(arguments, format);
    // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized): va_start is just above
    std::vsnprintf(notReadyReason, sizeof notReadyReason, format, arguments);
    va_end(arguments);
}

const char* PrinterNotReadyReason() {
    if (notReadyReason[0] != '\0') return notReadyReason;
    uint8_t status = lastStatus;
    if ((status & kStatusIoError) != 0) return "The printer reports an error.";
    if ((status & kStatusSelected) == 0) return "The printer is offline (not selected).";
    if ((status & kStatusOutOfPaper) != 0) return "The printer is out of paper.";
    if ((status & kStatusNotBusy) == 0) return "The printer is busy.";
    return "";
}
