#include "printer/cups/request_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>

#include "base/monotonic_clock.h"
#include "platform/console.h"
#include "platform/note_wait.h"
#include "platform/write_all.h"

namespace {

// What the process writes to the program: a progress byte, or the outcome
// byte, the answer's length (4 bytes) and the answer.
constexpr unsigned char kProgress = 'a';
constexpr unsigned char kOutcome = 'o';

// The largest request and answer the process takes. Untouched until the
// process uses them, so the program's own copies cost no memory.
constexpr size_t kRequestCapacity = size_t{128} * 1024;
constexpr size_t kAnswerCapacity = size_t{32} * 1024;
unsigned char requestBuffer[kRequestCapacity];
unsigned char answerBuffer[kAnswerCapacity];

// In the process: where progress and answers go.
int progressFd = -1;

// Reads exactly size bytes; false at the end of the pipe or an error.
bool ReadWhole(int fd, void* bytes, size_t size) {
    auto* at = static_cast<unsigned char*>(bytes);
    while (size > 0) {
        ssize_t count = read(fd, at, size);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        at += count;
        size -= static_cast<size_t>(count);
    }
    return true;
}

// Closes every descriptor from 3 up but the two the process keeps, so that
// it holds none of the program's files, terminal or printers.
void CloseDescriptorsBut(int first, int second) {
    int low = first < second ? first : second;
    int high = first < second ? second : first;
    if (low > 3) close_range(3, static_cast<unsigned>(low - 1), 0);
    if (high > low + 1)
        close_range(static_cast<unsigned>(low + 1), static_cast<unsigned>(high - 1), 0);
    close_range(static_cast<unsigned>(high + 1), ~0U, 0);
}

// In the process: serves requests until the program closes its pipe.
[[noreturn]] void ServeRequests(RequestServer serve, int requestFd) {
    for (;;) {
        uint32_t size = 0;
        if (!ReadWhole(requestFd, &size, sizeof size) || size > kRequestCapacity ||
            !ReadWhole(requestFd, requestBuffer, size))
            _exit(0);
        constexpr size_t kHeader = 1 + sizeof(uint32_t);
        size_t length =
            serve(requestBuffer, size, answerBuffer + kHeader, kAnswerCapacity - kHeader);
        auto length32 = static_cast<uint32_t>(length);
        answerBuffer[0] = kOutcome;
        std::memcpy(answerBuffer + 1, &length32, sizeof length32);
        if (WriteAll(progressFd, answerBuffer, static_cast<int>(kHeader + length)) != 0) _exit(0);
    }
}

// Starts the process; false when it cannot be.
bool StartRequestProcess(RequestProcess* process) {
    int toProcess[2];
    int fromProcess[2];
    if (pipe2(toProcess, O_CLOEXEC) < 0) return false;
    if (pipe2(fromProcess, O_CLOEXEC) < 0) {
        close(toProcess[0]);
        close(toProcess[1]);
        return false;
    }
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        // The program decides when the process ends, and it never outlives it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(0);
        std::signal(SIGINT, SIG_IGN);
        std::signal(SIGTERM, SIG_DFL);
        std::signal(SIGHUP, SIG_DFL);
        CloseDescriptorsBut(toProcess[0], fromProcess[1]);
        progressFd = fromProcess[1];
        ServeRequests(process->serve, toProcess[0]);
    }
    close(toProcess[0]);
    close(fromProcess[1]);
    if (pid < 0) {
        close(toProcess[1]);
        close(fromProcess[0]);
        return false;
    }
    *process = {process->serve, pid, toProcess[1], fromProcess[0]};
    return true;
}

// Writes the request to the process; false when it has gone (no reader).
// The pipe's SIGPIPE is held back and taken, so a process that died
// between requests cannot end the program.
bool SendRequest(const RequestProcess& process, const void* request, size_t size) {
    sigset_t pipeSignal;
    sigset_t previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    auto size32 = static_cast<uint32_t>(size);
    int error = WriteAll(process.requestFd, &size32, sizeof size32);
    if (error == 0) error = WriteAll(process.requestFd, request, static_cast<int>(size));
    if (error == EPIPE) {
        timespec now{};
        sigtimedwait(&pipeSignal, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return error == 0;
}

// Where the answer's bytes go as they arrive: the kind byte, the length,
// then the answer (what does not fit is read and dropped).
struct AnswerReader {
    unsigned char* answer;
    size_t answerSize;
    unsigned char kind;
    unsigned char length[sizeof(uint32_t)];
    size_t held;  // bytes of the current part read so far
    enum { kKind, kLength, kBody, kDone } part;
};

// Where the next bytes go and how many may be read there.
unsigned char* NextPlace(AnswerReader* reader, size_t* room) {
    static unsigned char dropped[4096];
    if (reader->part == AnswerReader::kKind) {
        *room = 1;
        return &reader->kind;
    }
    if (reader->part == AnswerReader::kLength) {
        *room = sizeof reader->length - reader->held;
        return reader->length + reader->held;
    }
    uint32_t length = 0;
    std::memcpy(&length, reader->length, sizeof length);
    size_t left = length - reader->held;
    if (reader->held < reader->answerSize) {
        *room = std::min(left, reader->answerSize - reader->held);
        return reader->answer + reader->held;
    }
    *room = std::min(left, sizeof dropped);
    return dropped;
}

// Takes count bytes just read at the reader's place; true on progress.
bool TakeBytes(AnswerReader* reader, size_t count) {
    if (reader->part == AnswerReader::kKind) {
        if (reader->kind == kProgress) return true;
        reader->part = AnswerReader::kLength;
        reader->held = 0;
        return false;
    }
    reader->held += count;
    uint32_t length = 0;
    std::memcpy(&length, reader->length, sizeof length);
    if (reader->part == AnswerReader::kLength && reader->held == sizeof reader->length) {
        reader->part = AnswerReader::kBody;
        reader->held = 0;
    }
    if (reader->part == AnswerReader::kBody && reader->held == length)
        reader->part = AnswerReader::kDone;
    return false;
}

// Reads the process's progress and answer until the answer is whole, the
// silence limit runs out, a note comes or the process ends.
RequestEnd AwaitAnswer(RequestProcess* process, void* answer, size_t answerSize,
                       int silenceLimitMs) {
    std::memset(answer, 0, answerSize);
    AnswerReader reader{
        static_cast<unsigned char*>(answer), answerSize, 0, {}, 0, AnswerReader::kKind};
    long long deadline = MonotonicMs() + silenceLimitMs;
    while (reader.part != AnswerReader::kDone) {
        int left = static_cast<int>(deadline - MonotonicMs());
        DescriptorWait wait = left > 0 ? WaitForDescriptor(process->answerFd, POLLIN, left)
                                       : DescriptorWait::kTimedOut;
        if (wait != DescriptorWait::kReady) {
            EndRequestProcess(process);
            if (wait == DescriptorWait::kNoted) ActOnConsoleNotes();
            return RequestEnd::kSilent;
        }
        size_t room = 0;
        unsigned char* place = NextPlace(&reader, &room);
        ssize_t count = read(process->answerFd, place, room);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) {
            EndRequestProcess(process);
            return RequestEnd::kLost;
        }
        if (TakeBytes(&reader, static_cast<size_t>(count)))
            deadline = MonotonicMs() + silenceLimitMs;
    }
    return RequestEnd::kAnswered;
}

}  // namespace

RequestEnd AskRequestProcess(RequestProcess* process, const void* request, size_t size,
                             void* answer, size_t answerSize, int silenceLimitMs) {
    // A process that ended between requests never had this one: a new one
    // takes it.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (process->pid == 0 && !StartRequestProcess(process)) return RequestEnd::kCannotStart;
        if (SendRequest(*process, request, size))
            return AwaitAnswer(process, answer, answerSize, silenceLimitMs);
        EndRequestProcess(process);
    }
    return RequestEnd::kLost;
}

void ReportRequestProgress() {
    unsigned char progress = kProgress;
    if (write(progressFd, &progress, 1) < 0) {
        // the program has stopped listening; the process ends at its next read
    }
}

void EndRequestProcess(RequestProcess* process) {
    if (process->pid == 0) return;
    kill(process->pid, SIGKILL);
    while (waitpid(process->pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    close(process->requestFd);
    close(process->answerFd);
    *process = {process->serve, 0, -1, -1};
}
