// The printer stream: one output stream opened once for the run, and the
// PC BIOS status byte for the readiness check.
//
// The stream keeps a 128-byte buffer that is emptied whenever it fills and
// at the end of every call, so every byte of PrintLine or PrintByte has
// reached the device when the call returns. What the device is (a file, a
// character device, a socket, a spooler queue) is a PrinterBackend.
#pragma once

#include <cstdint>

#include "platform/byte_text.h"

// Bits of the PC BIOS printer status byte.
constexpr uint8_t kStatusNotBusy = 0x80;
constexpr uint8_t kStatusAcknowledge = 0x40;
constexpr uint8_t kStatusOutOfPaper = 0x20;
constexpr uint8_t kStatusSelected = 0x10;
constexpr uint8_t kStatusIoError = 0x08;
constexpr uint8_t kStatusTimeOut = 0x01;
constexpr uint8_t kStatusReady = kStatusNotBusy | kStatusSelected;  // 90h

constexpr int kPrinterBufferSize = 128;

// One kind of printer target. Every operation returns 0 or a run-time
// error number (a system error mapped, or 150 plus a device fault code).
struct PrinterBackend {
    const char* name;
    // Opens the target named by the printer setting.
    int (*open)(const char* target);
    // Hands every one of count bytes to the device (partial writes and
    // EINTR continue the same write).
    int (*write)(const unsigned char* bytes, int count);
    // Ends one PrintLine or PrintByte: all of its bytes are with the device.
    int (*finish)();
    // The status byte; never fails.
    uint8_t (*status)();
};

// The target the printer stream opens, and the back-end that reaches it.
struct PrinterSetting {
    const PrinterBackend* backend;
    char target[256];  // NUL-terminated; as the back-end understands it
};

// Understands a --printer value or PENWICK_PRINTER; null (neither given)
// chooses the default devices. False when it cannot be understood (a usage
// error).
bool ParsePrinterTarget(const char* text, PrinterSetting* setting);

// The lines of --help that list the forms of TARGET, each ending in '\n'.
const char* PrinterTargetHelp();

// Chooses what OpenPrinter opens; called once before the program runs.
void ConfigurePrinter(const PrinterSetting& setting);

void OpenPrinter();
void PrintLine(const Text255& text);
void PrintByte(unsigned char byte);
uint8_t QueryPrinterStatus(uint8_t port);

// The back-ends.
extern const PrinterBackend printerFileBackend;    // a regular file, appended to
extern const PrinterBackend printerDeviceBackend;  // a character device or FIFO by its path
// The first existing device of a ':'-separated list, looked for again at
// every status query; nothing is opened while none exists.
extern const PrinterBackend printerDefaultDeviceBackend;
extern const PrinterBackend printerSocketBackend;   // a raw TCP printer, target HOST:PORT
extern const PrinterBackend printerSpoolerBackend;  // a CUPS queue; empty for the default
