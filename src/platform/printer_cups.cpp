// Printer back-end for a CUPS queue: every PrintLine and every PrintByte
// is one raw job, so an impact printer behind a raw queue prints each line
// at Enter. A call returns once the scheduler has accepted its whole job.
// A held page is one text/plain job instead, laid out at 10 characters and
// 6 lines per inch from the offset, so CUPS typesets it for a page printer
// where an impact printer would have put it.
// The status comes from the queue's state, its reasons and its job count.
#include <cups/cups.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstring>

#include "platform/failure.h"
#include "platform/pc_keys.h"
#include "platform/printer.h"
#include "platform/printer_backends.h"

namespace {

// The queue name as the user gave it; empty for the default destination.
char wantedQueue[sizeof(PrinterSetting::target)];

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
    X(ippDelete)                  \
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

// The connection to the scheduler and the job of the current call.
struct SpoolerLink {
    http_t* http = nullptr;  // connection to the scheduler, or null
    char queue[256] = {};    // the queue the jobs go to
    int job = 0;             // job of the current call, 0 between calls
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

// Drops the connection; the next request makes a new one.
void Disconnect() {
    if (spooler.http != nullptr) cups.httpClose(spooler.http);
    spooler.http = nullptr;
}

// Connects to the scheduler libcups chooses; true when connected.
bool Connect() {
    if (spooler.http != nullptr) return true;
    if (!LoadCups()) return false;
    spooler.http = cups.httpConnect2(cups.cupsServer(), cups.ippPort(), nullptr, AF_UNSPEC,
                                     cups.cupsEncryption(), 1, kConnectLimitMs, nullptr);
    return spooler.http != nullptr;
}

// Sets spooler.queue to the wanted queue, or the default destination now;
// false when there is none.
bool ResolveQueue() {
    if (wantedQueue[0] != '\0') {
        std::snprintf(spooler.queue, sizeof spooler.queue, "%s", wantedQueue);
        return true;
    }
    cups_dest_t* dest = cups.cupsGetNamedDest(spooler.http, nullptr, nullptr);
    if (dest == nullptr) return false;
    std::snprintf(spooler.queue, sizeof spooler.queue, "%s", dest->name);
    cups.cupsFreeDests(1, dest);
    return true;
}

// The error number of a failed request; a broken connection is dropped.
int FailedRequest() {
    ipp_status_t status = cups.cupsLastError();
    if (status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE || spooler.http == nullptr ||
        cups.httpError(spooler.http) != 0) {
        Disconnect();
        return kErrorNotReady;
    }
    return SpoolerErrorNumber(status);
}

// Cancels the job of the current call after a failure, so that no part
// of a line is printed.
void AbandonJob() {
    if (spooler.job == 0) return;
    int job = spooler.job;
    spooler.job = 0;
    Disconnect();  // the half-sent request leaves the connection unusable
    if (Connect()) cups.cupsCancelJob2(spooler.http, spooler.queue, job, 0);
}

// The back-end's open: remembers the queue; the scheduler is asked later.
int OpenSpooler(const char* target) {
    Disconnect();
    spooler.job = 0;
    ownJobs.count = 0;
    std::snprintf(wantedQueue, sizeof wantedQueue, "%s", target);
    return 0;
}

// How many of the queue's unfinished jobs are not this run's pages.
int ForeignJobs() {
    cups_job_t* jobs = nullptr;
    int count = cups.cupsGetJobs2(spooler.http, &jobs, spooler.queue, 0, CUPS_WHICHJOBS_ACTIVE);
    int foreign = 0;
    for (int i = 0; i < count; ++i)
        if (!IsOwnJob(jobs[i].id)) ++foreign;
    if (count > 0) cups.cupsFreeJobs(count, jobs);
    // Unknown (the request failed): counted as busy, as before.
    return count < 0 ? 1 : foreign;
}

// The queue's state as the status byte; unreachable when it cannot be asked.
uint8_t SpoolerStatus() {
    if (!LoadCups()) {
        NotePrinterNotReady("libcups cannot be loaded: install the package libcups2.");
        return kStatusUnreachable;
    }
    if (!Connect()) {
        NotePrinterNotReady("The CUPS scheduler (%s) cannot be reached.", cups.cupsServer());
        return kStatusUnreachable;
    }
    if (!ResolveQueue()) {
        NotePrinterNotReady("CUPS has no default queue: name one with --printer cups:QUEUE.");
        Disconnect();
        return kStatusUnreachable;
    }
    static const char* const kAttributes[] = {"printer-state", "printer-is-accepting-jobs",
                                              "printer-state-reasons", "queued-job-count"};
    char uri[HTTP_MAX_URI];
    cups.httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost",
                          cups.ippPort(), "/printers/%s", spooler.queue);
    ipp_t* request = cups.ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    cups.ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                       sizeof kAttributes / sizeof kAttributes[0], nullptr, kAttributes);
    ipp_t* response = cups.cupsDoRequest(spooler.http, request, "/");
    if (response == nullptr || cups.ippGetStatusCode(response) > IPP_STATUS_OK_EVENTS_COMPLETE) {
        if (cups.cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) {
            NotePrinterNotReady("There is no CUPS queue named %s.", spooler.queue);
        } else {
            NotePrinterNotReady("The CUPS scheduler did not answer for the queue %s.",
                                spooler.queue);
        }
        cups.ippDelete(response);
        FailedRequest();
        return kStatusUnreachable;
    }
    ipp_attribute_t* state = cups.ippFindAttribute(response, "printer-state", IPP_TAG_ENUM);
    ipp_attribute_t* accepting =
        cups.ippFindAttribute(response, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
    ipp_attribute_t* jobs = cups.ippFindAttribute(response, "queued-job-count", IPP_TAG_INTEGER);
    ipp_attribute_t* reasons =
        cups.ippFindAttribute(response, "printer-state-reasons", IPP_TAG_KEYWORD);
    int queued = jobs != nullptr ? cups.ippGetInteger(jobs, 0) : 0;
    if (queued > 0 && ownJobs.count > 0) queued = ForeignJobs();
    bool outOfPaper = false;
    for (int i = 0; i < cups.ippGetCount(reasons); ++i)
        outOfPaper =
            outOfPaper || SpoolerReasonIsOutOfPaper(cups.ippGetString(reasons, i, nullptr));
    uint8_t status = SpoolerStatusToBios(
        state != nullptr ? cups.ippGetInteger(state, 0) : kSpoolerIdle,
        accepting == nullptr || cups.ippGetBoolean(accepting, 0), queued, outOfPaper);
    if ((status & kStatusSelected) == 0) {
        NotePrinterNotReady(accepting != nullptr && !cups.ippGetBoolean(accepting, 0)
                                ? "The CUPS queue %s is rejecting jobs."
                                : "The CUPS queue %s is stopped.",
                            spooler.queue);
    } else if ((status & kStatusNotBusy) == 0) {
        NotePrinterNotReady("The CUPS queue %s is busy with other jobs.", spooler.queue);
    }
    cups.ippDelete(response);
    return status;
}

// Sends bytes as part of the call's job; the first bytes of a call create
// the job and start its one raw document.
int WriteSpooler(const unsigned char* bytes, int count) {
    if (spooler.job == 0) {
        if (!Connect() || !ResolveQueue()) {
            Disconnect();
            return kErrorNotReady;
        }
        int job = cups.cupsCreateJob(spooler.http, spooler.queue, "penwick", 0, nullptr);
        if (job == 0) return FailedRequest();
        spooler.job = job;
        if (cups.cupsStartDocument(spooler.http, spooler.queue, job, "line", CUPS_FORMAT_RAW, 1) !=
            HTTP_STATUS_CONTINUE) {
            int error = FailedRequest();
            AbandonJob();
            return error;
        }
    }
    if (cups.cupsWriteRequestData(spooler.http, reinterpret_cast<const char*>(bytes),
                                  static_cast<size_t>(count)) != HTTP_STATUS_CONTINUE) {
        int error = FailedRequest();
        AbandonJob();
        return error;
    }
    return 0;
}

// Ends the call's job and waits until the scheduler has accepted it.
int FinishSpoolerJob() {
    if (spooler.job == 0) return 0;
    ipp_status_t status = cups.cupsFinishDocument(spooler.http, spooler.queue);
    if (status > IPP_STATUS_OK_EVENTS_COMPLETE) {
        int error = FailedRequest();
        AbandonJob();
        return error;
    }
    spooler.job = 0;
    return 0;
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

// A held page as one text/plain job; returns once the scheduler has it.
int SendSpoolerPage(const PrinterPage& page) {
    if (!Connect() || !ResolveQueue()) {
        Disconnect();
        return kErrorNotReady;
    }
    PageJobOptions options{};
    BuildPageOptions(*page.layout, &options);
    char title[64];
    std::snprintf(title, sizeof title, "penwick form %d page %d", page.form, page.page);
    int job =
        cups.cupsCreateJob(spooler.http, spooler.queue, title, options.count, options.options);
    if (job == 0) return FailedRequest();
    spooler.job = job;
    // The job is the page: a form feed at its end would only ask the
    // typesetter for what the end of the job does anyway.
    int count = page.count;
    if (count > 0 && page.bytes[count - 1] == kFormFeed) --count;
    if (cups.cupsStartDocument(spooler.http, spooler.queue, job, title, CUPS_FORMAT_TEXT, 1) !=
            HTTP_STATUS_CONTINUE ||
        cups.cupsWriteRequestData(spooler.http, reinterpret_cast<const char*>(page.bytes),
                                  static_cast<size_t>(count)) != HTTP_STATUS_CONTINUE) {
        int error = FailedRequest();
        AbandonJob();
        return error;
    }
    if (int error = FinishSpoolerJob(); error != 0) return error;
    ownJobs.ids[ownJobs.count % 256] = job;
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
