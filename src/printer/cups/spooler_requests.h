// The exchanges with the CUPS scheduler, as the back-end asks them of its
// request process and as that process serves them with libcups. A request
// is the struct below followed by its bytes (a line's, a page's).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/printer.h"
#include "printer/printer_backends.h"

// What the back-end asks.
enum class SpoolerRequestKind : uint8_t {
    kHello,         // the first of each process: loads libcups; the reason names the scheduler
    kStatus,        // the queue's state as the status byte, with the reason when not ready
    kCreateJob,     // a raw job for one PrintLine or PrintByte
    kSendDocument,  // the bytes of that call as its job's one document
    kSendPage,      // a held page as one text/plain job of its own
    kListQueues,    // every queue of the scheduler with its status: a SpoolerQueueList
};

struct SpoolerRequest {
    SpoolerRequestKind kind;
    char queue[256];     // as the user gave it; empty: the default destination
    int job;             // kSendDocument: the job created for the call
    int form;            // kSendPage: 1 for the run's first form
    int page;            // kSendPage: 1 for the form's first page
    PageSetting layout;  // kSendPage: where the page goes on paper
    int count;           // how many bytes follow
};

// What a request came to.
struct SpoolerAnswer {
    int errorNumber;  // 0, or why the request failed
    uint8_t status;   // the status byte, for a status request
    int job;          // the job created, for kCreateJob and kSendPage
    char reason[80];  // why a status request reads not ready; empty for none
};

// The answer to kListQueues.
struct SpoolerQueueList {
    SpoolerAnswer answer;  // the reason when the scheduler gives no list
    int count;             // how many queues follow
    SpoolerQueue queues[kSpoolerQueuesListed];
};

// The most bytes a request carries after its struct: a held page.
constexpr size_t kSpoolerRequestBytes = kPageBufferSize + 1;

// In the request process: serves one request (a SpoolerRequest and its
// bytes) and writes its SpoolerAnswer.
size_t ServeSpoolerRequest(const unsigned char* request, size_t size, unsigned char* answer,
                           size_t capacity);

// Writes a reason, cut to size as every reason is to fit its row, unless
// text already holds one: the first reason stands.
void SayCut(char* text, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Remembers a page job this run has sent: a queue busy with nothing but
// those is ready for the next form.
void RecordOwnJob(int id);
// Forgets them, for a new run.
void ForgetOwnJobs();
