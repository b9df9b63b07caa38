// The printer stream over the configured back-end.
#include "platform/printer.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "platform/failure.h"
#include "platform/printer_backends.h"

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

constexpr char kSocketScheme[] = "socket://";
constexpr char kSpoolerScheme[] = "cups:";

// True when text begins with prefix.
bool HasPrefix(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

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
    if (text == nullptr) {
        *setting = {};
        setting->backend = &printerDefaultDeviceBackend;
        std::memcpy(setting->target, kDefaultPrinterDevices, sizeof kDefaultPrinterDevices);
        return true;
    }
    if (*text == '\0' || std::strlen(text) >= sizeof setting->target) return false;
    *setting = {};
    if (HasPrefix(text, kSocketScheme)) {
        char host[sizeof setting->target];
        int port = 0;
        if (!SplitSocketTarget(text + std::strlen(kSocketScheme), host, sizeof host, &port))
            return false;
        setting->backend = &printerSocketBackend;
        bool bracket = std::strchr(host, ':') != nullptr;  // an IPv6 address
        std::snprintf(setting->target, sizeof setting->target, bracket ? "[%s]:%d" : "%s:%d", host,
                      port);
        return true;
    }
    if (HasPrefix(text, kSpoolerScheme)) {
        const char* queue = text + std::strlen(kSpoolerScheme);
        if (*queue != '\0' && !SpoolerQueueNameIsValid(queue)) return false;
        setting->backend = &printerSpoolerBackend;
        std::snprintf(setting->target, sizeof setting->target, "%s", queue);
        return true;
    }
    // Another scheme is a target of a kind not known here, not a file name.
    if (std::strstr(text, "://") != nullptr) return false;
    // Whatever exists and is not a plain file or folder is a device: a
    // character device, or a FIFO standing in for one.
    struct stat info {};
    bool device = stat(text, &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
    setting->backend = device ? &printerDeviceBackend : &printerFileBackend;
    std::snprintf(setting->target, sizeof setting->target, "%s", text);
    return true;
}

const char* PrinterTargetHelp() {
    return "  PATH                 a regular file (appended to) or a character device\n"
           "  socket://HOST[:PORT] a raw TCP printer (AppSocket), port 9100 by default\n"
           "  cups:QUEUE           a CUPS queue; cups: alone is the default destination\n"
           "                       (the server of CUPS_SERVER, client.conf or this host)\n"
           "  (no TARGET)          the first of /dev/usb/lp0 and /dev/lp0 that exists\n";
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
