// The printer stream: one output stream opened once for the run, and the
// PC BIOS status byte for the readiness check.
//
// The stream keeps a 128-byte buffer that is emptied whenever it fills and
// at the end of every call, so every byte of PrintLine or PrintByte has
// reached the device when the call returns. What the device is (a file, a
// character device, a socket, a spooler queue) is a back-end chosen by the
// printer setting (printer_backend.h).
#pragma once

#include <cstdint>

#include "base/byte_text.h"

// Bits of the PC BIOS printer status byte, the one vocabulary of printer
// states: the back-ends translate into it and the readiness check reads it.
constexpr uint8_t kStatusNotBusy = 0x80;
constexpr uint8_t kStatusAcknowledge = 0x40;
constexpr uint8_t kStatusOutOfPaper = 0x20;
constexpr uint8_t kStatusSelected = 0x10;
constexpr uint8_t kStatusIoError = 0x08;
constexpr uint8_t kStatusTimeOut = 0x01;
constexpr uint8_t kStatusReady = kStatusNotBusy | kStatusSelected;  // 90h

constexpr int kPrinterBufferSize = 128;

struct PrinterBackend;

// The longest page the stream holds: 255 lines of 255 characters and CR LF.
constexpr int kPageBufferSize = 255 * 257;

// How the printed lines are laid out on paper. All zero: the plain stream,
// every line at once and Ctrl-F a form feed.
struct PageSetting {
    bool holdPages;  // --page: each page goes out whole at its end, as one job
    int formLines;   // lines per page or form, 1..255; 0 for none
    int leftPoints;  // where column 1 lands, from the paper's left edge (cups: only)
    int topPoints;   // where line 1 lands, from the paper's top edge (cups: only)
    char media[64];  // paper the spooler is asked for; empty for its own default
};

// The target the printer stream opens, and the back-end that reaches it.
struct PrinterSetting {
    const PrinterBackend* backend;
    char target[256];    // NUL-terminated; as the back-end understands it
    char shown[256];     // NUL-terminated; the printer as the user named it, for messages
    int connectLimitMs;  // socket://: the bound on connecting; 0 for the default
    PageSetting page;    // filled in from the options, after the target is understood
};

// Understands a --printer value or PENWICK_PRINTER; null (neither given)
// chooses the default devices. False when it cannot be understood (a usage
// error); *reason, when asked for, then says what is wrong ("the port is
// out of range (1 to 65535)").
bool ParsePrinterTarget(const char* text, PrinterSetting* setting, const char** reason = nullptr);

// The lines of --help that list the forms of TARGET, each ending in '\n'.
const char* PrinterTargetHelp();

// Chooses what OpenPrinter opens; called once before the program runs.
void ConfigurePrinter(const PrinterSetting& setting);
// The printer setting of the run, as ConfigurePrinter took it.
const PrinterSetting& ConfiguredPrinter();

// Opens the configured target for the whole run; a failure ends the
// program. Says nothing of readiness: that is the status query's job.
void OpenPrinter();
// Sends the text's bytes, then CR LF; all of them are with the device on
// return. A refused write ends the program.
void PrintLine(const Text255& text);
// Sends one byte (the form feed, or a line feed alone), at once.
void PrintByte(unsigned char byte);
// Ctrl-F: a form feed; with a form length, the line feeds to the top of the
// next form instead; with held pages, the end of the page.
void PrintFormFeed();
// Ends a form on the printer: a held page goes out, then every byte sent
// has been acknowledged by the printer's end (where the device can say so)
// and a connection made for the form is closed cleanly. A delivery that
// failed ends the program.
void EndPrinterForm();
// The file (or device, or FIFO) the printer writes into, as a back-end that
// opens one notes it after its open: fd is its descriptor.
void NotePrinterFile(int fd);
// True when the open descriptor fd is the printer's own file (same device
// and inode): a copy into it would empty what was printed.
bool IsPrinterFile(int fd);
// Lines per page or form (the form length, or the page length with held
// pages); 0 when the paper has no length.
int PrinterFormLength();
// Lines the paper has moved since the top of the page or form; 0 without a
// form length.
int PrinterLinesSinceTop();
// The PC BIOS status byte of the port, read now; never fails and sends
// nothing to the printer.
uint8_t QueryPrinterStatus(uint8_t port);
// Why the last status query did not read ready, in one line of at most 78
// characters: the back-end's own reason when it gave one, else what the
// status bits say; empty when they say nothing.
const char* PrinterNotReadyReason();
