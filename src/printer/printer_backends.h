// The printer back-ends, and what they share with the target parser and
// with their tests: the translations of device and spooler states to the
// PC BIOS status byte, and of their faults to run-time error numbers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/printer.h"
#include "platform/printer_backend.h"

// How long connecting to a raw TCP printer may take when the target sets no
// contimeout (socket://...?contimeout=).
extern int socketConnectLimitMs;
// Whether a raw TCP printer's waits may ask the kernel for acknowledgement
// events (true); tests and benchmarks turn it off to try the polling that
// is left where the kernel refuses them.
extern bool socketAckEventsAllowed;

// The back-ends.
extern const PrinterBackend printerFileBackend;    // a regular file, appended to
extern const PrinterBackend printerDeviceBackend;  // a character device or FIFO by its path
// The first existing device of a ':'-separated list, looked for again at
// every status query; nothing is opened while none exists.
extern const PrinterBackend printerDefaultDeviceBackend;
extern const PrinterBackend printerSocketBackend;   // a raw TCP printer, target HOST:PORT
extern const PrinterBackend printerSpoolerBackend;  // a CUPS queue; empty for the default

// The status of a printer that cannot be reached: not busy, not selected,
// so the readiness check fails on "not selected".
constexpr uint8_t kStatusUnreachable = kStatusNotBusy;

// The devices looked for when no printer is named, in order, joined by ':'.
constexpr const char kDefaultPrinterDevices[] = "/dev/usb/lp0:/dev/lp0";

// The port of a raw TCP printer when the target names none.
constexpr int kDefaultSocketPort = 9100;

// Character device majors of the Linux printer drivers.
constexpr unsigned kParallelPrinterMajor = 6;
constexpr unsigned kUsbPrinterMajor = 180;

// A parallel port's LPGETSTATUS value as the BIOS reports it: acknowledge
// and error are active low on the port, active high in the BIOS byte.
uint8_t ParallelStatusToBios(int lpStatus);
// A USB printer's LPGETSTATUS value as the BIOS reports it. USB printers
// report no busy line, so they always read not busy.
uint8_t UsbStatusToBios(int lpStatus);
// The error number of a failed device write. statusAfter is the BIOS status
// read again after the failure (it matters for EIO only).
int DeviceWriteErrorNumber(int err, uint8_t statusAfter);

// Splits "HOST[:PORT]" (HOST may be a bracketed IPv6 address). False when
// the host is empty or too long, or the port is not 1 to 65535; *reason,
// when asked for, then says which.
bool SplitSocketTarget(const char* text, char* host, size_t hostSize, int* port,
                       const char** reason = nullptr);

// IPP printer-state values.
constexpr int kSpoolerIdle = 3;
constexpr int kSpoolerProcessing = 4;
constexpr int kSpoolerStopped = 5;

// A spooler queue's state as the BIOS status byte.
uint8_t SpoolerStatusToBios(int printerState, bool acceptingJobs, int queuedJobs, bool outOfPaper);
// True for a printer-state-reasons keyword that means the paper is out.
bool SpoolerReasonIsOutOfPaper(const char* keyword);
// The error number of a failed spooler request, from its IPP status code.
int SpoolerErrorNumber(int ippStatus);

// One queue of the spooler as --list shows it: the status byte of the
// back-end's own query and its reason when not ready.
struct SpoolerQueue {
    char name[128];
    uint8_t status;
    bool isDefault;   // the default destination, which cups: alone reaches
    char reason[80];  // empty when ready
};

// The most queues one listing holds.
constexpr int kSpoolerQueuesListed = 64;

// Asks the scheduler, through the back-end's request process, for its
// queues and each one's status. Returns how many were written to queues
// (at most kSpoolerQueuesListed), or -1 with the reason (naming the
// scheduler) when it cannot be reached or does not answer.
int ListSpoolerQueues(SpoolerQueue* queues, char* reason, size_t reasonSize);

// A queue name the spooler could hold: printable, no blank, '/', '#' or '\\'.
bool SpoolerQueueNameIsValid(const char* name);
