// Printer back-end for a CUPS queue: every PrintLine and every PrintByte
// is one raw job, so an impact printer behind a raw queue prints each line
// at Enter. A call returns once the scheduler has accepted its whole job.
// The status comes from the queue's state, its reasons and its job count.
// A held page is one text/plain job instead, laid out at 10 characters and
// 6 lines per inch from the offset, so CUPS typesets it for a page printer
// where an impact printer would have put it.
//
// libcups' request calls wait on their own (a minute per answer, with
// reconnects), and neither a timeout callback nor a non-blocking connection
// bounds every one of them. So the exchanges with the scheduler run in one
// request process per run, which loads libcups (the program never maps
// it), holds the connection and serves the requests as they come. The
// program waits for each answer the way it waits for any printer: until a
// note, or until the scheduler has been silent for printerAnswerLimitMs.
// Then the process is killed, which also drops its connection, and the
// request is not sent again: the next request starts a new process.
#include <cstdio>
#include <cstring>

#include "platform/failure.h"
#include "platform/printer.h"
#include "printer/cups/request_process.h"
#include "printer/cups/spooler_requests.h"
#include "printer/printer_backends.h"

namespace {

// The most bytes one PrintLine or PrintByte sends: a 255-byte line, CR LF.
constexpr int kJobCapacity = 260;

// The queue and the current call's job, in the program.
struct SpoolerLink {
    char wantedQueue[sizeof(PrinterSetting::target)];  // as the user gave it; empty: default
    int job;                                           // the call's job, 0 before its first byte
    int length;                                        // how many bytes the call has
    RequestProcess process;                            // where the requests are served
    char server[80];      // the scheduler the process asks, as its first answer named it
    bool libraryMissing;  // the process could not load libcups
};

SpoolerLink spooler{{}, 0, 0, {ServeSpoolerRequest, 0, -1, -1}, {}, false};

// A request with the bytes it carries, as the process reads it.
struct RequestMessage {
    SpoolerRequest request;
    unsigned char bytes[kSpoolerRequestBytes];
};

RequestMessage message;

// The request of this kind for the wanted queue, without bytes.
SpoolerRequest& NewRequest(SpoolerRequestKind kind) {
    message.request = {};
    message.request.kind = kind;
    std::snprintf(message.request.queue, sizeof message.request.queue, "%s", spooler.wantedQueue);
    return message.request;
}

// Sends one request to the process and waits for its answer, which
// begins with a SpoolerAnswer; a scheduler silent for the answer limit is
// not ready, a process that died untold a general failure.
void Exchange(const void* request, size_t size, SpoolerAnswer* answer, size_t answerSize) {
    RequestEnd end = AskRequestProcess(&spooler.process, request, size, answer, answerSize,
                                       printerAnswerLimitMs);
    if (end == RequestEnd::kSilent) *answer = {kErrorNotReady, kStatusUnreachable, 0, {}};
    if (end == RequestEnd::kCannotStart)
        *answer = {kErrorTooManyOpenFiles, kStatusUnreachable, 0, {}};
    if (end == RequestEnd::kLost) *answer = {kErrorGeneralFailure, kStatusUnreachable, 0, {}};
}

// Asks the request process the request in `message`. A new process first
// loads libcups and names its scheduler; when it cannot, the request is
// not ready.
void AskInto(SpoolerAnswer* answer, size_t answerSize) {
    if (spooler.process.pid == 0) {
        SpoolerRequest hello{};
        hello.kind = SpoolerRequestKind::kHello;
        SpoolerAnswer greeted{};
        Exchange(&hello, sizeof hello, &greeted, sizeof greeted);
        spooler.libraryMissing = spooler.process.pid != 0 && greeted.errorNumber != 0;
        if (greeted.errorNumber != 0) {
            *answer = greeted;
            return;
        }
        std::snprintf(spooler.server, sizeof spooler.server, "%s", greeted.reason);
    }
    Exchange(&message, sizeof message.request + static_cast<size_t>(message.request.count), answer,
             answerSize);
}

SpoolerAnswer Ask() {
    SpoolerAnswer answer{};
    AskInto(&answer, sizeof answer);
    return answer;
}

// Why a request that gave no reason of its own failed: the library, or a
// scheduler that went silent.
void SayWhyUnanswered(char* reason, size_t size) {
    if (spooler.libraryMissing) {
        SayCut(reason, size, "libcups cannot be loaded: install the package libcups2.");
    } else if (spooler.server[0] == '\0') {
        // The process went silent before it could name its scheduler.
        SayCut(reason, size, "The CUPS scheduler did not answer within %d s.",
               printerAnswerLimitMs / 1000);
    } else {
        SayCut(reason, size, "The CUPS scheduler (%s) did not answer within %d s.", spooler.server,
               printerAnswerLimitMs / 1000);
    }
}

// The back-end's open: remembers the queue; the scheduler is asked later.
int OpenSpooler(const char* target) {
    EndRequestProcess(&spooler.process);
    spooler.server[0] = '\0';
    spooler.job = 0;
    spooler.length = 0;
    ForgetOwnJobs();
    std::snprintf(spooler.wantedQueue, sizeof spooler.wantedQueue, "%s", target);
    return 0;
}

// The queue's state as the status byte; unreachable when it cannot be asked.
uint8_t SpoolerStatus() {
    NewRequest(SpoolerRequestKind::kStatus);
    SpoolerAnswer answer = Ask();
    if (answer.reason[0] == '\0' && answer.errorNumber != 0)
        SayWhyUnanswered(answer.reason, sizeof answer.reason);
    if (answer.reason[0] != '\0') NotePrinterNotReady("%s", answer.reason);
    return answer.status;
}

// The first bytes of a call create its job; all of them are kept for its
// document, sent at the call's end.
int WriteSpooler(const unsigned char* bytes, int count) {
    if (spooler.job == 0) {
        NewRequest(SpoolerRequestKind::kCreateJob);
        SpoolerAnswer created = Ask();
        if (created.job == 0)
            return created.errorNumber != 0 ? created.errorNumber : kErrorNotReady;
        spooler.job = created.job;
        spooler.length = 0;
    }
    if (spooler.length + count > kJobCapacity) return kErrorGeneralFailure;
    std::memcpy(message.bytes + spooler.length, bytes, static_cast<size_t>(count));
    spooler.length += count;
    return 0;
}

// Sends the call's bytes as its job's document and waits until the
// scheduler has accepted it.
int FinishSpoolerJob() {
    if (spooler.job == 0) return 0;
    SpoolerRequest& request = NewRequest(SpoolerRequestKind::kSendDocument);
    request.job = spooler.job;
    request.count = spooler.length;
    int error = Ask().errorNumber;
    spooler.job = 0;
    spooler.length = 0;
    return error;
}

// A held page as one text/plain job; returns once the scheduler has it.
int SendSpoolerPage(const PrinterPage& page) {
    SpoolerRequest& request = NewRequest(SpoolerRequestKind::kSendPage);
    request.form = page.form;
    request.page = page.page;
    request.layout = *page.layout;
    request.count = page.count;
    std::memcpy(message.bytes, page.bytes, static_cast<size_t>(page.count));
    SpoolerAnswer sent = Ask();
    if (sent.job == 0) return sent.errorNumber != 0 ? sent.errorNumber : kErrorNotReady;
    RecordOwnJob(sent.job);
    return 0;
}

}  // namespace

int ListSpoolerQueues(SpoolerQueue* queues, char* reason, size_t reasonSize) {
    static SpoolerQueueList list;
    list = {};
    // A query of its own, on a connection of its own, to the scheduler
    // libcups chooses now.
    EndRequestProcess(&spooler.process);
    NewRequest(SpoolerRequestKind::kListQueues);
    AskInto(&list.answer, sizeof list);
    EndRequestProcess(&spooler.process);
    if (list.answer.errorNumber != 0) {
        if (list.answer.reason[0] == '\0')
            SayWhyUnanswered(list.answer.reason, sizeof list.answer.reason);
        std::snprintf(reason, reasonSize, "%s", list.answer.reason);
        return -1;
    }
    int count = list.count < kSpoolerQueuesListed ? list.count : kSpoolerQueuesListed;
    std::memcpy(queues, list.queues, sizeof list.queues[0] * static_cast<size_t>(count));
    return count;
}

bool SpoolerQueueNameIsValid(const char* name) {
    size_t length = std::strlen(name);
    if (length == 0 || length > 127) return false;
    for (const char* c = name; *c != '\0'; ++c) {
        unsigned char byte = static_cast<unsigned char>(*c);
        if (byte <= ' ' || byte == 0x7F || byte == '/' || byte == '#' || byte == '\\') return false;
    }
    return true;
}

const PrinterBackend printerSpoolerBackend = {
    .open = OpenSpooler,
    .write = WriteSpooler,
    .finish = FinishSpoolerJob,
    .status = SpoolerStatus,
    .sendPage = SendSpoolerPage,
    .endForm = nullptr,
};
