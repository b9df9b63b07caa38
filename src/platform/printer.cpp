// The printer stream over the configured back-end.
//
// With held pages the bytes of a page are kept until the page ends (Ctrl-F,
// the page length, the end of the form) and then go out together, as one
// job on a spooler or one connection to a raw TCP printer.
#include "platform/printer.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/pc_keys.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/first_reason.h"
#include "platform/printer_backend.h"

namespace {

// The page length when held pages are asked for without one: Letter.
constexpr int kDefaultPageLines = 66;

// The printer stream's state for the whole run.
struct PrinterStream {
    PrinterSetting setting;                    // what is opened and how
    bool open;                                 // OpenPrinter succeeded
    unsigned char buffer[kPrinterBufferSize];  // bytes not yet handed over
    int buffered;                              // how many of them
    int linesSinceTop;  // lines since the paper stood at a form or page top, 0..length-1
    int held;           // bytes of the held page
    bool pageHasText;   // the held page has something to see on it, not only line ends
    int form;           // the form being typed, from 1
    int pageOfForm;     // the page of that form being held, from 1
    bool reached;       // the printer has read ready or taken bytes at least once
    bool inFile;        // the back-end writes into a file of its own, named below
    dev_t fileDevice;   // that file's device
    ino_t fileInode;    // and inode
};

PrinterStream stream;

// The held page, its form feed included. Apart from the stream, so that
// resetting the stream does not touch it: a run without held pages never
// makes its memory resident.
unsigned char heldPage[kPageBufferSize + 1];

// The back-end's reason for the status of the last query; empty for none.
char notReadyReason[79];
uint8_t lastStatus;  // the byte of the last status query

// What a failed open means for the user, by its error number.
void ExplainOpenFailure(int error) {
    const char* shown = stream.setting.shown;
    switch (error) {
        case kErrorAccessDenied:
            ExplainFailure(
                "cannot open the printer %s: permission denied (a printer device "
                "needs the group lp: sudo adduser $USER lp, then log in again)",
                shown);
            return;
        case kErrorNotReady:
            ExplainFailure("cannot open the printer %s: it is not there or not ready", shown);
            return;
        case kErrorFileNotFound:
            ExplainFailure("cannot open the printer %s: it does not exist", shown);
            return;
        case kErrorPathNotFound:
            ExplainFailure("cannot open the printer %s: its folder does not exist", shown);
            return;
        default:
            ExplainFailure("cannot open the printer %s (error %d)", shown, error);
            return;
    }
}

// What a failed write, page or end of form means for the user, by its
// error number.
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

// A reason as the back-ends give it ("The CUPS scheduler ... cannot be
// reached.") as the clause after a colon: a capital that starts a word in
// lower case, and the full stop, go.
void ReasonAsClause(const char* reason, char* clause, size_t size) {
    std::snprintf(clause, size, "%s", reason);
    size_t length = std::strlen(clause);
    if (length > 0 && clause[length - 1] == '.') clause[length - 1] = '\0';
    if (std::isupper(static_cast<unsigned char>(clause[0])) != 0 &&
        std::islower(static_cast<unsigned char>(clause[1])) != 0)
        clause[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(clause[0])));
}

// A printer that is not ready, in the words the printer prompt has for it.
// One never reached is asked for its status to learn why, as the prompt
// would have.
void ExplainNotReady(FailureSite site) {
    if (!stream.reached && notReadyReason[0] == '\0') {
        lastStatus = stream.setting.backend->status();
    }
    // Only the back-end's own reason: the status bits alone say less than
    // the general words below.
    const char* reason = notReadyReason;
    if (reason[0] == '\0') {
        if (site == kSitePrinterOpen) {
            ExplainOpenFailure(kErrorNotReady);
        } else {
            ExplainPrinterFailure(kErrorNotReady);
        }
        return;
    }
    char clause[sizeof notReadyReason];
    ReasonAsClause(reason, clause, sizeof clause);
    if (site == kSitePrinterOpen) {
        ExplainFailure("cannot open the printer %s: %s", stream.setting.shown, clause);
    } else {
        ExplainFailure("the printer %s is not ready: %s", stream.setting.shown, clause);
    }
}

// The one way a printer operation fails: the words for the user, then the
// failure rule at the operation's place. A printer that was never reached
// fails where it would have been opened.
[[noreturn]] void FailPrinter(int error, FailureSite site) {
    if (error == kErrorNotReady && !stream.reached) site = kSitePrinterOpen;
    if (error == kErrorNotReady) {
        ExplainNotReady(site);
    } else if (site == kSitePrinterOpen) {
        ExplainOpenFailure(error);
    } else {
        ExplainPrinterFailure(error);
    }
    FailOperation(error, site);
}

// The check after every back-end operation: 0 goes on, anything else ends
// the program. A printer that took bytes has been reached.
void CheckPrinter(int error, FailureSite site) {
    if (error != 0) FailPrinter(error, site);
    if (site != kSitePrinterOpen) stream.reached = true;
}

}  // namespace

int printerAnswerLimitMs = 10000;

namespace {

void Flush() {
    if (stream.buffered == 0) return;
    int count = stream.buffered;
    stream.buffered = 0;
    // A device that takes no bytes now (a busy printer, a full pipe) is
    // waited for in WaitForDescriptor, which shows the screen first.
    CheckPrinter(stream.setting.backend->write(stream.buffer, count), kSitePrinterWrite);
}

void Put(unsigned char byte) {
    stream.buffer[stream.buffered++] = byte;
    if (stream.buffered == kPrinterBufferSize) Flush();
}

// The end of every call: nothing waits in the buffer.
void EndCall() {
    Flush();
    if (stream.setting.backend->finish == nullptr) return;
    CheckPrinter(stream.setting.backend->finish(), kSitePrinterFinish);
}

bool HoldingPages() {
    return stream.setting.page.holdPages;
}

// Lines per page or form; 0 when there is no form length.
int FormLength() {
    if (stream.setting.page.formLines > 0) return stream.setting.page.formLines;
    return HoldingPages() ? kDefaultPageLines : 0;
}

void Hold(unsigned char byte) {
    // 255 lines of at most 257 bytes and one form feed always fit.
    if (stream.held == static_cast<int>(sizeof heldPage)) return;
    heldPage[stream.held++] = byte;
    if (byte != kLineFeed && byte != kCarriageReturn && byte != kFormFeed && byte != ' ')
        stream.pageHasText = true;
}

// Sends the held page and starts the next one. A page with nothing to see
// on it sends nothing: a blank sheet helps no one.
void EndPage(bool formFeed) {
    if (stream.pageHasText) {
        if (formFeed) Hold(kFormFeed);
        const PrinterBackend* backend = stream.setting.backend;
        if (backend->sendPage != nullptr) {
            PrinterPage page{heldPage, stream.held, stream.form, stream.pageOfForm,
                             &stream.setting.page};
            CheckPrinter(backend->sendPage(page), kSitePrinterPage);
        } else {
            CheckPrinter(backend->write(heldPage, stream.held), kSitePrinterWrite);
            EndCall();
        }
        ++stream.pageOfForm;
    }
    stream.held = 0;
    stream.pageHasText = false;
    stream.linesSinceTop = 0;
}

// One line has gone out (or into the held page): the paper moved one line.
void CountLine() {
    int length = FormLength();
    if (length == 0) return;
    stream.linesSinceTop = (stream.linesSinceTop + 1) % length;
    if (HoldingPages() && stream.linesSinceTop == 0) EndPage(false);
}

}  // namespace

void ConfigurePrinter(const PrinterSetting& setting) {
    stream = {};
    notReadyReason[0] = '\0';
    lastStatus = 0;
    stream.setting = setting;
    stream.form = 1;
    stream.pageOfForm = 1;
}

const PrinterSetting& ConfiguredPrinter() {
    return stream.setting;
}

void OpenPrinter() {
    stream.buffered = 0;
    PresentScreen();
    CheckPrinter(stream.setting.backend->open(stream.setting.target), kSitePrinterOpen);
    stream.open = true;
}

void PrintLine(const Text255& text) {
    if (HoldingPages()) {
        for (int i = 0; i < text.Length(); ++i)
            Hold(text[i]);
        Hold(kCarriageReturn);
        Hold(kLineFeed);
    } else {
        for (int i = 0; i < text.Length(); ++i)
            Put(text[i]);
        Put(kCarriageReturn);
        Put(kLineFeed);
        EndCall();
    }
    CountLine();
}

void PrintByte(unsigned char byte) {
    if (HoldingPages()) {
        if (byte == kFormFeed) {
            EndPage(true);
            return;
        }
        Hold(byte);
    } else {
        Put(byte);
        EndCall();
    }
    if (byte == kLineFeed) CountLine();
}

void NotePrinterFile(int fd) {
    struct stat info {};
    stream.inFile = fstat(fd, &info) == 0;
    stream.fileDevice = info.st_dev;
    stream.fileInode = info.st_ino;
}

bool IsPrinterFile(int fd) {
    struct stat info {};
    return stream.inFile && fstat(fd, &info) == 0 && info.st_dev == stream.fileDevice &&
           info.st_ino == stream.fileInode;
}

int PrinterFormLength() {
    return FormLength();
}

int PrinterLinesSinceTop() {
    return stream.linesSinceTop;
}

void PrintFormFeed() {
    if (HoldingPages()) {
        EndPage(true);
        return;
    }
    int length = FormLength();
    if (length == 0) {
        PrintByte(kFormFeed);
        return;
    }
    // Continuous forms: line feeds to the next form's top, none when there.
    if (stream.linesSinceTop == 0) return;
    for (int line = stream.linesSinceTop; line < length; ++line)
        Put(kLineFeed);
    EndCall();
    stream.linesSinceTop = 0;
}

void EndPrinterForm() {
    if (HoldingPages()) {
        EndPage(false);
        ++stream.form;
        stream.pageOfForm = 1;
    }
    Flush();
    if (stream.setting.backend->endForm == nullptr) return;
    CheckPrinter(stream.setting.backend->endForm(), kSitePrinterEndForm);
}

uint8_t QueryPrinterStatus(uint8_t port) {
    (void)port;  // only the port of the stream exists
    notReadyReason[0] = '\0';
    lastStatus = stream.setting.backend->status();
    constexpr uint8_t kReadyBits = kStatusNotBusy | kStatusSelected | kStatusIoError;
    if ((lastStatus & kReadyBits) == kStatusReady) stream.reached = true;
    return lastStatus;
}

void NotePrinterNotReady(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    SayFirstReason(notReadyReason, sizeof notReadyReason, format, arguments);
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
