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
// bounds every one of them. So each exchange with the scheduler runs in a
// child process, which makes its own connection, and the program waits for
// the child's answer the way it waits for any printer: until a note, or
// until the scheduler has been silent for printerAnswerLimitMs after a
// request. Then the child is killed, which also drops its connection.
#include <cups/cups.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/monotonic_clock.h"
#include "base/pc_keys.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/note_wait.h"
#include "platform/printer.h"
#include "printer/printer_backends.h"

namespace {

// The functions of libcups the back-end calls. The library is loaded when
// a queue is first used, so a program printing anywhere else never maps it
// and the encryption and Kerberos libraries it brings.
#define PENWICK_CUPS_FUNCTIONS(X) \
    X(cupsCancelJob2)             \
    X(cupsCreateJob)              \
    X(cupsDoRequest)              \
    X(cupsEncryption)             \
    X(cupsFinishDocument)         \
    X(cupsFreeDests)              \
    X(cupsFreeJobs)               \
    X(cupsGetJobs2)               \
    X(cupsGetNamedDest)           \
    X(cupsLastError)              \
    X(cupsServer)                 \
    X(cupsStartDocument)          \
    X(cupsWriteRequestData)       \
    X(httpAssembleURIf)           \
    X(httpClose)                  \
    X(httpConnect2)               \
    X(httpError)                  \
    X(ippAddString)               \
    X(ippAddStrings)              \
    X(ippFindAttribute)           \
    X(ippGetBoolean)              \
    X(ippGetCount)                \
    X(ippGetInteger)              \
    X(ippGetStatusCode)           \
    X(ippGetString)               \
    X(ippNewRequest)              \
    X(ippPort)

struct CupsLibrary {
#define PENWICK_CUPS_POINTER(name) \
    decltype(&::name) name = nullptr;  // NOLINT(bugprone-macro-parentheses): a declaration
    PENWICK_CUPS_FUNCTIONS(PENWICK_CUPS_POINTER)
#undef PENWICK_CUPS_POINTER
    bool tried = false;   // the load was attempted
    bool loaded = false;  // every function was found
};

CupsLibrary cups;

// Loads libcups once; false when it or one of its functions is missing.
bool LoadCups() {
    if (cups.tried) return cups.loaded;
    cups.tried = true;
    void* library = dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return false;
#define PENWICK_CUPS_FIND(name)                                             \
    cups.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name)); \
    if (cups.name == nullptr) return false;
    PENWICK_CUPS_FUNCTIONS(PENWICK_CUPS_FIND)
#undef PENWICK_CUPS_FIND
    cups.loaded = true;
    return true;
}

// How long reaching the scheduler may take.
constexpr int kConnectLimitMs = 5000;

// The most bytes one PrintLine or PrintByte sends: a 255-byte line, CR LF.
constexpr int kJobCapacity = 260;

// What the child tells the program, one byte each: a request answered
// (the silence limit starts again), then kOutcome and a SpoolerAnswer.
constexpr unsigned char kAnswered = 'a';
constexpr unsigned char kOutcome = 'o';

// The exchanges with the scheduler, each run in a child.
enum class SpoolerRequest { kStatus, kCreateJob, kSendDocument, kSendPage };

// What a request to the scheduler came to.
struct SpoolerAnswer {
    int errorNumber;  // 0, or why the request failed
    uint8_t status;   // the status byte, for a status request
    int job;          // the job created, for kCreateJob
    char reason[80];  // why a status request reads not ready; empty for none
};

// The queue and the current call's job.
struct SpoolerLink {
    char wantedQueue[sizeof(PrinterSetting::target)];  // as the user gave it; empty: default
    int job;                                           // the call's job, 0 before its first byte
    unsigned char bytes[kJobCapacity];                 // the call's bytes, sent at its end
    int length;                                        // how many
    const PrinterPage* page;                           // the held page of kSendPage
    int reportFd;                                      // in the child: where it reports
};

SpoolerLink spooler;

// The page jobs this run has sent, newest last; a queue busy with nothing
// else is ready for the next form.
struct OwnJobs {
    int ids[256];  // the latest job numbers, oldest overwritten first
    int count;     // how many were sent in all
};

OwnJobs ownJobs;

bool IsOwnJob(int id) {
    int kept = ownJobs.count < 256 ? ownJobs.count : 256;
    for (int i = 0; i < kept; ++i)
        if (ownJobs.ids[i] == id) return true;
    return false;
}

// In the child: tells the program that the scheduler answered a request.
void ReportAnswer() {
    unsigned char answered = kAnswered;
    if (write(spooler.reportFd, &answered, 1) < 0) {
        // the program has stopped listening; the child ends anyway
    }
}

// In the child: connects to the scheduler libcups chooses; null when none.
http_t* ConnectInChild() {
    return cups.httpConnect2(cups.cupsServer(), cups.ippPort(), nullptr, AF_UNSPEC,
                             cups.cupsEncryption(), 1, kConnectLimitMs, nullptr);
}

// In the child: the wanted queue, or the default destination now; false
// when there is none.
bool ResolveQueue(http_t* http, char* queue, size_t size) {
    if (spooler.wantedQueue[0] != '\0') {
        std::snprintf(queue, size, "%s", spooler.wantedQueue);
        return true;
    }
    cups_dest_t* dest = cups.cupsGetNamedDest(http, nullptr, nullptr);
    ReportAnswer();
    if (dest == nullptr) return false;
    std::snprintf(queue, size, "%s", dest->name);
    cups.cupsFreeDests(1, dest);
    return true;
}

// In the child: the error number of the failed request.
int FailedRequest(http_t* http) {
    ipp_status_t status = cups.cupsLastError();
    if (status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE || cups.httpError(http) != 0)
        return kErrorNotReady;
    return SpoolerErrorNumber(status);
}

// In the child: the reason a status request reads not ready, cut to fit
// the row it is shown on.
__attribute__((format(printf, 3, 4))) void SayWhy(char* reason, size_t size, const char* format,
                                                  ...) {
    va_list arguments;
    va_start(arguments, format);
    // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized): va_start is just above
    std::vsnprintf(reason, size, format, arguments);
    va_end(arguments);
}

// In the child: how many of the queue's unfinished jobs are not this run's
// pages.
int ForeignJobs(http_t* http, const char* queue) {
    cups_job_t* jobs = nullptr;
    int count = cups.cupsGetJobs2(http, &jobs, queue, 0, CUPS_WHICHJOBS_ACTIVE);
    ReportAnswer();
    int foreign = 0;
    for (int i = 0; i < count; ++i)
        if (!IsOwnJob(jobs[i].id)) ++foreign;
    if (count > 0) cups.cupsFreeJobs(count, jobs);
    // Unknown (the request failed): counted as busy, as before.
    return count < 0 ? 1 : foreign;
}

// In the child: the queue's state as the status byte, and the reason when
// it is not ready.
uint8_t AskStatus(char* reason, size_t size) {
    http_t* http = ConnectInChild();
    if (http == nullptr) {
        SayWhy(reason, size, "The CUPS scheduler (%s) cannot be reached.", cups.cupsServer());
        return kStatusUnreachable;
    }
    char queue[256];
    if (!ResolveQueue(http, queue, sizeof queue)) {
        SayWhy(reason, size, "CUPS has no default queue: name one with --printer cups:QUEUE.");
        return kStatusUnreachable;
    }
    static const char* const kAttributes[] = {"printer-state", "printer-is-accepting-jobs",
                                              "printer-state-reasons", "queued-job-count"};
    char uri[HTTP_MAX_URI];
    cups.httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost",
                          cups.ippPort(), "/printers/%s", queue);
    ipp_t* request = cups.ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    cups.ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                       sizeof kAttributes / sizeof kAttributes[0], nullptr, kAttributes);
    ipp_t* response = cups.cupsDoRequest(http, request, "/");
    ReportAnswer();
    if (response == nullptr || cups.ippGetStatusCode(response) > IPP_STATUS_OK_EVENTS_COMPLETE) {
        if (cups.cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) {
            SayWhy(reason, size, "There is no CUPS queue named %s.", queue);
        } else {
            SayWhy(reason, size, "The CUPS scheduler did not answer for the queue %s.", queue);
        }
        return kStatusUnreachable;
    }
    ipp_attribute_t* state = cups.ippFindAttribute(response, "printer-state", IPP_TAG_ENUM);
    ipp_attribute_t* accepting =
        cups.ippFindAttribute(response, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
    ipp_attribute_t* jobs = cups.ippFindAttribute(response, "queued-job-count", IPP_TAG_INTEGER);
    ipp_attribute_t* reasons =
        cups.ippFindAttribute(response, "printer-state-reasons", IPP_TAG_KEYWORD);
    bool outOfPaper = false;
    for (int i = 0; i < cups.ippGetCount(reasons); ++i)
        outOfPaper =
            outOfPaper || SpoolerReasonIsOutOfPaper(cups.ippGetString(reasons, i, nullptr));
    int queued = jobs != nullptr ? cups.ippGetInteger(jobs, 0) : 0;
    if (queued > 0 && ownJobs.count > 0) queued = ForeignJobs(http, queue);
    uint8_t status = SpoolerStatusToBios(
        state != nullptr ? cups.ippGetInteger(state, 0) : kSpoolerIdle,
        accepting == nullptr || cups.ippGetBoolean(accepting, 0), queued, outOfPaper);
    if ((status & kStatusSelected) == 0) {
        SayWhy(reason, size,
               accepting != nullptr && !cups.ippGetBoolean(accepting, 0)
                   ? "The CUPS queue %s is rejecting jobs."
                   : "The CUPS queue %s is stopped.",
               queue);
    } else if ((status & kStatusNotBusy) == 0) {
        SayWhy(reason, size, "The CUPS queue %s is busy with other jobs.", queue);
    }
    return status;
}

// In the child: true when the scheduler answers that the queue does not exist.
bool QueueIsGone(http_t* http, const char* queue) {
    cups_dest_t* dest = cups.cupsGetNamedDest(http, queue, nullptr);
    ReportAnswer();
    if (dest != nullptr) {
        cups.cupsFreeDests(1, dest);
        return false;
    }
    return cups.cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND;
}

// In the child: creates the call's job; its id, or 0 with the error number.
int CreateJob(int* error) {
    http_t* http = ConnectInChild();
    char queue[256];
    if (http == nullptr || !ResolveQueue(http, queue, sizeof queue)) {
        *error = kErrorNotReady;
        return 0;
    }
    int job = cups.cupsCreateJob(http, queue, "penwick", 0, nullptr);
    ReportAnswer();
    if (job != 0) return job;
    *error = FailedRequest(http);
    // A queue deleted since the form began fails as an internal error, not
    // as the missing queue it is.
    if (*error != kErrorNotReady && QueueIsGone(http, queue)) *error = kErrorNotReady;
    return 0;
}

// In the child: the call's bytes as the job's one raw document; 0 or the
// error number. A job whose document fails is cancelled, so no part of a
// line is printed.
int SendDocument() {
    http_t* http = ConnectInChild();
    char queue[256];
    if (http == nullptr || !ResolveQueue(http, queue, sizeof queue)) return kErrorNotReady;
    int error = 0;
    if (cups.cupsStartDocument(http, queue, spooler.job, "line", CUPS_FORMAT_RAW, 1) !=
            HTTP_STATUS_CONTINUE ||
        cups.cupsWriteRequestData(http, reinterpret_cast<const char*>(spooler.bytes),
                                  static_cast<size_t>(spooler.length)) != HTTP_STATUS_CONTINUE ||
        cups.cupsFinishDocument(http, queue) > IPP_STATUS_OK_EVENTS_COMPLETE) {
        error = FailedRequest(http);
    }
    ReportAnswer();
    if (error != 0) {
        // The half-sent request leaves the connection unusable.
        cups.httpClose(http);
        http = ConnectInChild();
        if (http != nullptr) cups.cupsCancelJob2(http, queue, spooler.job, 0);
    }
    return error;
}

// The options of a page job: the layout of an impact printer's 10
// characters and 6 lines per inch, from the offset and nothing else.
struct PageJobOptions {
    cups_option_t options[9];
    char values[9][64];
    int count;
};

void AddPageOption(PageJobOptions* job, const char* name, const char* value) {
    std::snprintf(job->values[job->count], sizeof job->values[0], "%s", value);
    // libcups takes the name as char* but only reads it.
    job->options[job->count] = {const_cast<char*>(name), job->values[job->count]};
    ++job->count;
}

void BuildPageOptions(const PageSetting& layout, PageJobOptions* job) {
    char points[16];
    job->count = 0;
    AddPageOption(job, "cpi", "10");
    AddPageOption(job, "lpi", "6");
    std::snprintf(points, sizeof points, "%d", layout.leftPoints);
    AddPageOption(job, "page-left", points);
    std::snprintf(points, sizeof points, "%d", layout.topPoints);
    AddPageOption(job, "page-top", points);
    // Without these the driver's printable area moves the text.
    AddPageOption(job, "page-right", "0");
    AddPageOption(job, "page-bottom", "0");
    // A line too long for the paper loses its end rather than pushing
    // every later line down.
    AddPageOption(job, "wrap", "false");
    AddPageOption(job, "print-scaling", "none");
    if (layout.media[0] != '\0') AddPageOption(job, "media", layout.media);
}

// In the child: the held page as one text/plain job; its id, or 0 with
// the error number. A page whose document fails is cancelled.
int SendPage(int* error) {
    const PrinterPage& page = *spooler.page;
    http_t* http = ConnectInChild();
    char queue[256];
    if (http == nullptr || !ResolveQueue(http, queue, sizeof queue)) {
        *error = kErrorNotReady;
        return 0;
    }
    PageJobOptions options{};
    BuildPageOptions(*page.layout, &options);
    char title[64];
    std::snprintf(title, sizeof title, "penwick form %d page %d", page.form, page.page);
    int job = cups.cupsCreateJob(http, queue, title, options.count, options.options);
    ReportAnswer();
    if (job == 0) {
        *error = FailedRequest(http);
        if (*error != kErrorNotReady && QueueIsGone(http, queue)) *error = kErrorNotReady;
        return 0;
    }
    // The job is the page: a form feed at its end would only ask the
    // typesetter for what the end of the job does anyway.
    int count = page.count;
    if (count > 0 && page.bytes[count - 1] == kFormFeed) --count;
    if (cups.cupsStartDocument(http, queue, job, title, CUPS_FORMAT_TEXT, 1) !=
            HTTP_STATUS_CONTINUE ||
        cups.cupsWriteRequestData(http, reinterpret_cast<const char*>(page.bytes),
                                  static_cast<size_t>(count)) != HTTP_STATUS_CONTINUE ||
        cups.cupsFinishDocument(http, queue) > IPP_STATUS_OK_EVENTS_COMPLETE) {
        *error = FailedRequest(http);
    }
    ReportAnswer();
    if (*error != 0) {
        cups.httpClose(http);
        http = ConnectInChild();
        if (http != nullptr) cups.cupsCancelJob2(http, queue, job, 0);
        return 0;
    }
    return job;
}

// Ends and reaps the child.
void EndChild(pid_t child) {
    kill(child, SIGKILL);
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// Runs a request in a child and waits for its outcome, at most
// printerAnswerLimitMs after each answer; a scheduler silent for longer is
// not ready. A note ends the child and then the program.
SpoolerAnswer RunRequest(SpoolerRequest request) {
    SpoolerAnswer silent{kErrorNotReady, kStatusUnreachable, 0, {}};
    if (!LoadCups()) return silent;
    int report[2];
    if (pipe2(report, O_CLOEXEC) < 0) return {kErrorTooManyOpenFiles, kStatusUnreachable, 0, {}};
    pid_t parent = getpid();
    pid_t child = fork();
    if (child < 0) {
        close(report[0]);
        close(report[1]);
        return {kErrorGeneralFailure, kStatusUnreachable, 0, {}};
    }
    if (child == 0) {
        // The child: the program decides when it ends, and it never outlives it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(0);
        std::signal(SIGINT, SIG_IGN);
        std::signal(SIGTERM, SIG_DFL);
        std::signal(SIGHUP, SIG_DFL);
        close(report[0]);
        spooler.reportFd = report[1];
        SpoolerAnswer answer{0, kStatusUnreachable, 0, {}};
        if (request == SpoolerRequest::kStatus) {
            answer.status = AskStatus(answer.reason, sizeof answer.reason);
        } else if (request == SpoolerRequest::kCreateJob) {
            answer.job = CreateJob(&answer.errorNumber);
        } else if (request == SpoolerRequest::kSendDocument) {
            answer.errorNumber = SendDocument();
        } else {
            answer.job = SendPage(&answer.errorNumber);
        }
        unsigned char outcome[1 + sizeof answer];
        outcome[0] = kOutcome;
        std::memcpy(outcome + 1, &answer, sizeof answer);
        if (write(report[1], outcome, sizeof outcome) < 0) {
            // the program has stopped listening
        }
        _exit(0);
    }
    close(report[1]);
    SpoolerAnswer answer = silent;
    long long deadline = MonotonicMs() + printerAnswerLimitMs;
    unsigned char message[1 + sizeof answer];
    size_t held = 0;  // bytes of the outcome read so far
    for (;;) {
        int left = static_cast<int>(deadline - MonotonicMs());
        DescriptorWait wait =
            left > 0 ? WaitForDescriptor(report[0], POLLIN, left) : DescriptorWait::kTimedOut;
        if (wait == DescriptorWait::kNoted) {
            close(report[0]);
            EndChild(child);
            ActOnConsoleNotes();
            return silent;  // only while a failure is being reported
        }
        if (wait == DescriptorWait::kTimedOut) break;
        unsigned char byte = 0;
        ssize_t count = read(report[0], &byte, 1);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) {
            answer = {kErrorGeneralFailure, kStatusUnreachable, 0, {}};  // the child died untold
            break;
        }
        if (held == 0 && byte == kAnswered) {
            deadline = MonotonicMs() + printerAnswerLimitMs;
            continue;
        }
        message[held++] = byte;
        if (held == sizeof message) {
            std::memcpy(&answer, message + 1, sizeof answer);
            break;
        }
    }
    close(report[0]);
    EndChild(child);
    return answer;
}

// The back-end's open: remembers the queue; the scheduler is asked later.
int OpenSpooler(const char* target) {
    spooler.job = 0;
    spooler.length = 0;
    ownJobs.count = 0;
    std::snprintf(spooler.wantedQueue, sizeof spooler.wantedQueue, "%s", target);
    return 0;
}

// The queue's state as the status byte; unreachable when it cannot be asked.
uint8_t SpoolerStatus() {
    if (!LoadCups()) {
        NotePrinterNotReady("libcups cannot be loaded: install the package libcups2.");
        return kStatusUnreachable;
    }
    SpoolerAnswer answer = RunRequest(SpoolerRequest::kStatus);
    if (answer.reason[0] != '\0') {
        NotePrinterNotReady("%s", answer.reason);
    } else if (answer.errorNumber != 0) {
        NotePrinterNotReady("The CUPS scheduler (%s) did not answer within %d s.",
                            cups.cupsServer(), printerAnswerLimitMs / 1000);
    }
    return answer.status;
}

// The first bytes of a call create its job; all of them are kept for its
// document, sent at the call's end.
int WriteSpooler(const unsigned char* bytes, int count) {
    if (spooler.job == 0) {
        SpoolerAnswer created = RunRequest(SpoolerRequest::kCreateJob);
        if (created.job == 0)
            return created.errorNumber != 0 ? created.errorNumber : kErrorNotReady;
        spooler.job = created.job;
        spooler.length = 0;
    }
    if (spooler.length + count > kJobCapacity) return kErrorGeneralFailure;
    std::memcpy(spooler.bytes + spooler.length, bytes, static_cast<size_t>(count));
    spooler.length += count;
    return 0;
}

// Sends the call's bytes as its job's document and waits until the
// scheduler has accepted it.
int FinishSpoolerJob() {
    if (spooler.job == 0) return 0;
    int error = RunRequest(SpoolerRequest::kSendDocument).errorNumber;
    spooler.job = 0;
    spooler.length = 0;
    return error;
}

// A held page as one text/plain job; returns once the scheduler has it.
int SendSpoolerPage(const PrinterPage& page) {
    spooler.page = &page;
    SpoolerAnswer sent = RunRequest(SpoolerRequest::kSendPage);
    spooler.page = nullptr;
    if (sent.job == 0) return sent.errorNumber != 0 ? sent.errorNumber : kErrorNotReady;
    ownJobs.ids[ownJobs.count % 256] = sent.job;
    ++ownJobs.count;
    return 0;
}

}  // namespace

int SpoolerErrorNumber(int ippStatus) {
    switch (ippStatus) {
        case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
        case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
        case IPP_STATUS_ERROR_BUSY:
        case IPP_STATUS_ERROR_TEMPORARY:
        case IPP_STATUS_ERROR_PRINTER_IS_DEACTIVATED:
        case IPP_STATUS_ERROR_NOT_FOUND:
            return kErrorNotReady;
        default:
            return kErrorGeneralFailure;
    }
}

uint8_t SpoolerStatusToBios(int printerState, bool acceptingJobs, int queuedJobs, bool outOfPaper) {
    uint8_t status = kStatusReady;
    if (printerState == kSpoolerStopped || !acceptingJobs) {
        status = kStatusNotBusy;  // not selected
    } else if (printerState == kSpoolerProcessing && queuedJobs > 0) {
        status = kStatusSelected;  // busy
    }
    if (outOfPaper) status |= kStatusOutOfPaper;
    return status;
}

bool SpoolerReasonIsOutOfPaper(const char* keyword) {
    // Reasons carry a severity suffix: media-empty-error, media-needed-report.
    if (keyword == nullptr) return false;
    return std::strncmp(keyword, "media-empty", 11) == 0 ||
           std::strncmp(keyword, "media-needed", 12) == 0;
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
