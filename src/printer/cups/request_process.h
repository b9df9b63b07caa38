// A helper process of the program's own that serves requests, for work
// whose waits the program cannot bound otherwise (a library call that
// waits on its own). The program sends a request over a pipe and waits for
// the answer as it waits for any printer: until a note, or until the
// process has been silent for the silence limit. A process that runs out
// of time or meets a note is killed, which also ends whatever it held; the
// next request starts a new one. A request is sent to one process only.
#pragma once

#include <sys/types.h>

#include <cstddef>

// What the process does with each request, run in the process. Writes the
// answer (at most capacity bytes) and returns its length.
using RequestServer = size_t (*)(const unsigned char* request, size_t size, unsigned char* answer,
                                 size_t capacity);

// One helper process and its two pipes.
struct RequestProcess {
    RequestServer serve;  // set by the user; the rest is kept here
    pid_t pid;            // 0: none running
    int requestFd;        // the program writes requests here
    int answerFd;         // and reads progress and answers here
};

// How a request ended.
enum class RequestEnd {
    kAnswered,     // the answer is in place
    kSilent,       // the process said nothing for the silence limit: it was killed
    kLost,         // the process ended without an answer
    kCannotStart,  // no process could be started (no descriptors, no processes)
};

// Sends the request and waits for its answer, starting the process first
// when none runs. Each progress report starts the silence limit again. A
// note ends the process and is acted on (ActOnConsoleNotes), so it returns
// only while a failure is being reported, as kSilent.
RequestEnd AskRequestProcess(RequestProcess* process, const void* request, size_t size,
                             void* answer, size_t answerSize, int silenceLimitMs);

// In the process: tells the program that the far end answered, so the
// silence limit starts again.
void ReportRequestProgress();

// Kills and reaps the process, if one runs.
void EndRequestProcess(RequestProcess* process);
