// The request process holds one connection to the scheduler libcups
// chooses for the whole run, made at the first request and made again
// after one that failed on it. After every answer the process reports
// progress, so a scheduler that answers slowly but steadily is waited for
// and a silent one is not.
#include "printer/cups/spooler_requests.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/pc_keys.h"
#include "platform/failure.h"
#include "platform/first_reason.h"
#include "printer/cups/cups_library.h"
#include "printer/cups/request_process.h"
#include "printer/printer_backends.h"

namespace {

// How long reaching the scheduler may take.
constexpr int kConnectLimitMs = 5000;

// The page jobs this run has sent, newest last.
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

// The connection the requests share; null before the first and after a
// failure.
http_t* connection = nullptr;

// The queue of the call's job, as resolved when it was created, so its
// document goes where the job is.
struct LineJob {
    int job;
    char queue[256];
};

LineJob lineJob;

// The connection to the scheduler; null when it cannot be reached.
http_t* Connect() {
    if (connection == nullptr)
        connection = cups.httpConnect2(cups.cupsServer(), cups.ippPort(), nullptr, AF_UNSPEC,
                                       cups.cupsEncryption(), 1, kConnectLimitMs, nullptr);
    return connection;
}

// Drops the connection after a request that failed on it, so the next
// request starts on a fresh one.
void DropConnection() {
    if (connection == nullptr) return;
    cups.httpClose(connection);
    connection = nullptr;
}

// The wanted queue, or the default destination now; false when there is none.
bool ResolveQueue(http_t* http, const char* wanted, char* queue, size_t size) {
    if (wanted[0] != '\0') {
        std::snprintf(queue, size, "%s", wanted);
        return true;
    }
    cups_dest_t* dest = cups.cupsGetNamedDest(http, nullptr, nullptr);
    ReportRequestProgress();
    if (dest == nullptr) return false;
    std::snprintf(queue, size, "%s", dest->name);
    cups.cupsFreeDests(1, dest);
    return true;
}

// The error number of the failed request. A connection that failed is
// dropped.
int FailedRequest(http_t* http) {
    ipp_status_t status = cups.cupsLastError();
    if (cups.httpError(http) != 0) {
        DropConnection();
        return kErrorNotReady;
    }
    if (status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE) return kErrorNotReady;
    return SpoolerErrorNumber(status);
}

// The reason a status request reads not ready, cut to fit the row it is
// shown on; the first one given stands.
#define SayWhy(answer, ...) SayCut((answer)->reason, sizeof(answer)->reason, __VA_ARGS__)

// How many of the queue's unfinished jobs are not this run's pages.
int ForeignJobs(http_t* http, const char* queue) {
    cups_job_t* jobs = nullptr;
    int count = cups.cupsGetJobs2(http, &jobs, queue, 0, CUPS_WHICHJOBS_ACTIVE);
    ReportRequestProgress();
    int foreign = 0;
    for (int i = 0; i < count; ++i)
        if (!IsOwnJob(jobs[i].id)) ++foreign;
    if (count > 0) cups.cupsFreeJobs(count, jobs);
    // Unknown (the request failed): counted as busy, as before.
    return count < 0 ? 1 : foreign;
}

// The queue's attributes that make its status; null with the reason when
// the scheduler gives none.
ipp_t* AskQueueAttributes(http_t* http, const char* queue, SpoolerAnswer* answer) {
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
    ReportRequestProgress();
    if (response != nullptr && cups.ippGetStatusCode(response) <= IPP_STATUS_OK_EVENTS_COMPLETE)
        return response;
    if (response != nullptr) cups.ippDelete(response);
    if (cups.httpError(http) != 0) DropConnection();
    if (cups.cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) {
        SayWhy(answer, "There is no CUPS queue named %s.", queue);
    } else {
        SayWhy(answer, "The CUPS scheduler did not answer for the queue %s.", queue);
    }
    return nullptr;
}

// The status byte the queue's attributes make.
uint8_t StatusOfQueue(http_t* http, const char* queue, ipp_t* response, SpoolerAnswer* answer) {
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
    bool isAccepting = accepting == nullptr || cups.ippGetBoolean(accepting, 0) != 0;
    uint8_t status =
        SpoolerStatusToBios(state != nullptr ? cups.ippGetInteger(state, 0) : kSpoolerIdle,
                            isAccepting, queued, outOfPaper);
    if ((status & kStatusSelected) == 0) {
        SayWhy(
            answer,
            isAccepting ? "The CUPS queue %s is stopped." : "The CUPS queue %s is rejecting jobs.",
            queue);
    } else if ((status & kStatusNotBusy) == 0) {
        SayWhy(answer, "The CUPS queue %s is busy with other jobs.", queue);
    }
    return status;
}

// The queue's state as the status byte, and the reason when it is not ready.
void AskStatus(const SpoolerRequest& request, SpoolerAnswer* answer) {
    answer->status = kStatusUnreachable;
    http_t* http = Connect();
    if (http == nullptr) {
        SayWhy(answer, "The CUPS scheduler (%s) cannot be reached.", cups.cupsServer());
        return;
    }
    char queue[256];
    if (!ResolveQueue(http, request.queue, queue, sizeof queue)) {
        SayWhy(answer, "CUPS has no default queue: name one with --printer cups:QUEUE.");
        return;
    }
    ipp_t* response = AskQueueAttributes(http, queue, answer);
    if (response == nullptr) return;
    answer->status = StatusOfQueue(http, queue, response, answer);
    cups.ippDelete(response);
}

// True when the scheduler answers that the queue does not exist.
bool QueueIsGone(http_t* http, const char* queue) {
    cups_dest_t* dest = cups.cupsGetNamedDest(http, queue, nullptr);
    ReportRequestProgress();
    if (dest != nullptr) {
        cups.cupsFreeDests(1, dest);
        return false;
    }
    return cups.cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND;
}

// Creates a job on the queue; its id, or 0 with the error number. A queue
// deleted since the form began fails as an internal error, not as the
// missing queue it is.
int CreateJobOn(http_t* http, const char* queue, const char* title, int optionCount,
                cups_option_t* options, int* error) {
    int job = cups.cupsCreateJob(http, queue, title, optionCount, options);
    ReportRequestProgress();
    if (job != 0) return job;
    *error = FailedRequest(http);
    if (*error != kErrorNotReady && QueueIsGone(http, queue)) *error = kErrorNotReady;
    return 0;
}

// Sends the bytes as the job's one document; 0 or the error number. A job
// whose document fails is cancelled, so no part of it is printed.
int SendJobDocument(http_t* http, const char* queue, int job, const char* name, const char* format,
                    const unsigned char* bytes, int count) {
    int error = 0;
    if (cups.cupsStartDocument(http, queue, job, name, format, 1) != HTTP_STATUS_CONTINUE ||
        cups.cupsWriteRequestData(http, reinterpret_cast<const char*>(bytes),
                                  static_cast<size_t>(count)) != HTTP_STATUS_CONTINUE ||
        cups.cupsFinishDocument(http, queue) > IPP_STATUS_OK_EVENTS_COMPLETE) {
        error = FailedRequest(http);
    }
    ReportRequestProgress();
    if (error != 0) {
        // The half-sent request leaves the connection unusable.
        DropConnection();
        http = Connect();
        if (http != nullptr) cups.cupsCancelJob2(http, queue, job, 0);
    }
    return error;
}

// The connection and queue of one request; false with the error number
// when the scheduler or the queue cannot be had.
bool Reach(const SpoolerRequest& request, http_t** http, char* queue, size_t size,
           SpoolerAnswer* answer) {
    *http = Connect();
    if (*http != nullptr && ResolveQueue(*http, request.queue, queue, size)) return true;
    answer->errorNumber = kErrorNotReady;
    return false;
}

// Creates the call's job.
void CreateLineJob(const SpoolerRequest& request, SpoolerAnswer* answer) {
    http_t* http = nullptr;
    char queue[256];
    if (!Reach(request, &http, queue, sizeof queue, answer)) return;
    answer->job = CreateJobOn(http, queue, "penwick", 0, nullptr, &answer->errorNumber);
    lineJob.job = answer->job;
    std::snprintf(lineJob.queue, sizeof lineJob.queue, "%s", queue);
}

// The call's bytes as its job's one raw document, on the queue the job
// was created on.
void SendLineDocument(const SpoolerRequest& request, const unsigned char* bytes,
                      SpoolerAnswer* answer) {
    http_t* http = nullptr;
    char queue[256];
    if (request.job == lineJob.job && lineJob.job != 0) {
        http = Connect();
        std::snprintf(queue, sizeof queue, "%s", lineJob.queue);
    } else if (!Reach(request, &http, queue, sizeof queue, answer)) {
        return;
    }
    lineJob.job = 0;
    if (http == nullptr) {
        answer->errorNumber = kErrorNotReady;
        return;
    }
    answer->errorNumber =
        SendJobDocument(http, queue, request.job, "line", CUPS_FORMAT_RAW, bytes, request.count);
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

// The held page as one text/plain job.
void SendPage(const SpoolerRequest& request, const unsigned char* bytes, SpoolerAnswer* answer) {
    http_t* http = nullptr;
    char queue[256];
    if (!Reach(request, &http, queue, sizeof queue, answer)) return;
    PageJobOptions options{};
    BuildPageOptions(request.layout, &options);
    char title[64];
    std::snprintf(title, sizeof title, "penwick form %d page %d", request.form, request.page);
    int job = CreateJobOn(http, queue, title, options.count, options.options, &answer->errorNumber);
    if (job == 0) return;
    // The job is the page: a form feed at its end would only ask the
    // typesetter for what the end of the job does anyway.
    int count = request.count;
    if (count > 0 && bytes[count - 1] == kFormFeed) --count;
    answer->errorNumber = SendJobDocument(http, queue, job, title, CUPS_FORMAT_TEXT, bytes, count);
    if (answer->errorNumber == 0) {
        answer->job = job;
        RecordOwnJob(job);
    }
}

// Every queue of the scheduler (instances aside) with the status the
// back-end's own query gives it.
void ListQueues(SpoolerQueueList* list) {
    http_t* http = Connect();
    if (http == nullptr) {
        list->answer.errorNumber = kErrorNotReady;
        SayWhy(&list->answer, "The CUPS scheduler (%s) cannot be reached.", cups.cupsServer());
        return;
    }
    cups_dest_t* dests = nullptr;
    int count = cups.cupsGetDests2(http, &dests);
    ReportRequestProgress();
    if (count == 0 && cups.cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) {
        list->answer.errorNumber = FailedRequest(http);
        SayWhy(&list->answer, "The CUPS scheduler (%s) gives no queues.", cups.cupsServer());
    }
    for (int i = 0; i < count && list->count < kSpoolerQueuesListed; ++i) {
        if (dests[i].instance != nullptr) continue;
        SpoolerQueue& queue = list->queues[list->count++];
        std::snprintf(queue.name, sizeof queue.name, "%s", dests[i].name);
        queue.isDefault = dests[i].is_default != 0;
        SpoolerAnswer status{0, kStatusUnreachable, 0, {}};
        if (ipp_t* response = AskQueueAttributes(http, queue.name, &status); response != nullptr) {
            status.status = StatusOfQueue(http, queue.name, response, &status);
            cups.ippDelete(response);
        }
        queue.status = status.status;
        std::snprintf(queue.reason, sizeof queue.reason, "%s", status.reason);
    }
    if (count > 0) cups.cupsFreeDests(count, dests);
}

// Names the scheduler libcups will ask, for the program's messages;
// nothing is sent to it.
void SayHello(SpoolerAnswer* answer) {
    std::snprintf(answer->reason, sizeof answer->reason, "%s", cups.cupsServer());
}

}  // namespace

void SayCut(char* text, size_t size, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    SayFirstReason(text, size, format, arguments);
    va_end(arguments);
}

size_t ServeSpoolerRequest(const unsigned char* request, size_t size, unsigned char* answer,
                           size_t capacity) {
    SpoolerAnswer out{0, kStatusUnreachable, 0, {}};
    SpoolerRequest asked{};
    if (size < sizeof asked || capacity < sizeof(SpoolerQueueList)) return 0;
    std::memcpy(&asked, request, sizeof asked);
    if (asked.kind == SpoolerRequestKind::kListQueues && LoadCups()) {
        static SpoolerQueueList list;
        list = {};
        ListQueues(&list);
        std::memcpy(answer, &list, sizeof list);
        return sizeof list;
    }
    const unsigned char* bytes = request + sizeof asked;
    if (asked.count < 0 || static_cast<size_t>(asked.count) > size - sizeof asked) {
        asked.count = 0;
    }
    if (!LoadCups()) {
        out.errorNumber = kErrorNotReady;
    } else if (asked.kind == SpoolerRequestKind::kHello) {
        SayHello(&out);
    } else if (asked.kind == SpoolerRequestKind::kStatus) {
        AskStatus(asked, &out);
    } else if (asked.kind == SpoolerRequestKind::kCreateJob) {
        CreateLineJob(asked, &out);
    } else if (asked.kind == SpoolerRequestKind::kSendDocument) {
        SendLineDocument(asked, bytes, &out);
    } else if (asked.kind == SpoolerRequestKind::kSendPage) {
        SendPage(asked, bytes, &out);
    }
    std::memcpy(answer, &out, sizeof out);
    return sizeof out;
}

void RecordOwnJob(int id) {
    ownJobs.ids[ownJobs.count % 256] = id;
    ++ownJobs.count;
}

void ForgetOwnJobs() {
    ownJobs.count = 0;
}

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
