// What the printer stream asks of a back-end: one function table, chosen by
// the target parser and handed to the stream in the printer setting, so
// the stream knows no back-end by name.
#pragma once

#include <cstdint>

#include "platform/printer.h"

// One held page as the stream hands it over.
struct PrinterPage {
    const unsigned char* bytes;  // the page's bytes, never starting with a form feed
    int count;
    int form;                   // 1 for the run's first form
    int page;                   // 1 for the form's first page
    const PageSetting* layout;  // where it goes on paper
};

// One kind of printer target. Every operation returns 0 or a run-time
// error number (a system error mapped, or 150 plus a device fault code).
struct PrinterBackend {
    // Opens the target named by the printer setting.
    int (*open)(const char* target);
    // Hands every one of count bytes to the device (partial writes and
    // EINTR continue the same write).
    int (*write)(const unsigned char* bytes, int count);
    // Ends one PrintLine or PrintByte: all of its bytes are with the device.
    // May be null when write already leaves nothing behind.
    int (*finish)();
    // The status byte; never fails.
    uint8_t (*status)();
    // Sends one held page as a job of its own (a spooler job, a
    // connection). Null: the page goes through write and finish.
    int (*sendPage)(const PrinterPage& page);
    // Ends a form: waits until the printer's end has acknowledged every byte
    // sent, then lets go of what only a form needs (a connection). May be
    // null when a finished call leaves nothing unconfirmed.
    int (*endForm)();
};

// Gives the reason the printer is not ready, during a status query; the
// first reason of a query stands.
void NotePrinterNotReady(const char* format, ...) __attribute__((format(printf, 1, 2)));

// How long a printer or spooler may take to answer when it must: the
// printer's close of its end after a form, the scheduler's answer to a
// request. 10 s; tests shorten it.
extern int printerAnswerLimitMs;
