// The printer stream over the configured back-end.
#include "platform/printer.h"

#include <cstring>

#include "platform/failure.h"

namespace {

constexpr uint16_t kPrinterSegment = 0x0002;
constexpr FailureSite kSiteOpen{kPrinterSegment, 0x0010};
constexpr FailureSite kSiteWrite{kPrinterSegment, 0x0020};
constexpr FailureSite kSiteFinish{kPrinterSegment, 0x0030};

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
        FailOperation(error, kSiteWrite);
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
    if (int error = stream.setting.backend->finish(); error != 0) FailOperation(error, kSiteFinish);
}

}  // namespace

bool ParsePrinterTarget(const char* text, PrinterSetting* setting) {
    if (text == nullptr || *text == '\0') return false;
    size_t length = std::strlen(text);
    if (length >= sizeof setting->target) return false;
    setting->backend = &printerFileBackend;
    std::memcpy(setting->target, text, length + 1);
    return true;
}

const char* PrinterTargetHelp() {
    return "  PATH                 a regular file (appended to) or a character device\n";
}

void ConfigurePrinter(const PrinterSetting& setting) {
    stream = {};
    stream.setting = setting;
}

void OpenPrinter() {
    stream.buffered = 0;
    if (int error = stream.setting.backend->open(stream.setting.target); error != 0) {
        FailOperation(error, kSiteOpen);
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
