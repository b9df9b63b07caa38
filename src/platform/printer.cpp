// The printer stream over the configured back-end.
#include "platform/printer.h"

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

void Flush() {
    if (stream.buffered == 0) return;
    int count = stream.buffered;
    stream.buffered = 0;
    if (int error = stream.setting.backend->write(stream.buffer, count); error != 0) {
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
    if (int error = stream.setting.backend->finish(); error != 0)
        FailOperation(error, kSitePrinterFinish);
}

}  // namespace

void ConfigurePrinter(const PrinterSetting& setting) {
    stream = {};
    stream.setting = setting;
}

void OpenPrinter() {
    stream.buffered = 0;
    if (int error = stream.setting.backend->open(stream.setting.target); error != 0) {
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
    return stream.setting.backend->status();
}
