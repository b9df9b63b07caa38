// A host name looked up in a child process: getaddrinfo has no bound and
// sees no signal, so it runs where it can be given up on. Never a thread:
// a thread stuck in the resolver could not be stopped, and the program
// keeps to one.
#include "printer/backends/printer_socket_lookup.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "base/monotonic_clock.h"
#include "platform/console.h"
#include "platform/note_wait.h"

namespace {

// Copies what getaddrinfo found into the answer, up to its room.
void CopyAddresses(const addrinfo* found, LookupAnswer* answer) {
    answer->count = 0;
    for (const addrinfo* at = found; at != nullptr && answer->count < kMostLookupAddresses;
         at = at->ai_next) {
        if (at->ai_addrlen > sizeof(sockaddr_storage)) continue;
        LookupAddress& address = answer->addresses[answer->count++];
        address.family = at->ai_family;
        address.socktype = at->ai_socktype;
        address.protocol = at->ai_protocol;
        address.length = at->ai_addrlen;
        std::memcpy(&address.address, at->ai_addr, at->ai_addrlen);
    }
}

// getaddrinfo for a stream socket; numericOnly reads an address and never
// asks a name server.
bool GetAddresses(const char* host, const char* port, bool numericOnly, LookupAnswer* answer) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG | (numericOnly ? AI_NUMERICHOST : 0);
    addrinfo* found = nullptr;
    if (getaddrinfo(host, port, &hints, &found) != 0) return false;
    CopyAddresses(found, answer);
    freeaddrinfo(found);
    return answer->count > 0;
}

void LookUpWithTheResolver(const char* host, const char* port, LookupAnswer* answer) {
    if (!GetAddresses(host, port, false, answer)) answer->count = 0;
}

// Kills the lookup's child and collects it.
void EndChild(pid_t child) {
    kill(child, SIGKILL);
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// Reads the whole answer from the pipe; false when the child ended without
// giving it.
bool ReadAnswer(int fd, LookupAnswer* answer) {
    auto* bytes = reinterpret_cast<unsigned char*>(answer);
    size_t got = 0;
    while (got < sizeof *answer) {
        ssize_t n = read(fd, bytes + got, sizeof *answer - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

// In the child: the lookup, its answer written in one piece, and the end,
// without the parent's exit handlers.
[[noreturn]] void RunLookupChild(int fd, const char* host, const char* port) {
    // The parent's noting handlers mean nothing here; the parent kills.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGHUP, SIG_DFL);
    LookupAnswer answer{};
    socketHostLookup(host, port, &answer);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&answer);
    size_t sent = 0;
    while (sent < sizeof answer) {
        ssize_t n = write(fd, bytes + sent, sizeof answer - sent);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    _exit(0);
}

}  // namespace

void (*socketHostLookup)(const char* host, const char* port,
                         LookupAnswer* answer) = LookUpWithTheResolver;

LookupResult LookUpSocketHost(const char* host, const char* port, long long deadlineMs,
                              LookupAnswer* answer) {
    *answer = {};
    if (GetAddresses(host, port, true, answer)) return LookupResult::kFound;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return LookupResult::kUnknown;
    pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return LookupResult::kUnknown;
    }
    if (child == 0) {
        close(fds[0]);
        RunLookupChild(fds[1], host, port);
    }
    close(fds[1]);
    DescriptorWait wait = WaitForDescriptor(
        fds[0], POLLIN, static_cast<int>(std::max(0LL, deadlineMs - MonotonicMs())));
    bool answered = wait == DescriptorWait::kReady && ReadAnswer(fds[0], answer);
    close(fds[0]);
    EndChild(child);
    if (wait == DescriptorWait::kNoted) ActOnConsoleNotes();
    if (wait == DescriptorWait::kTimedOut) return LookupResult::kNoAnswer;
    if (!answered) answer->count = 0;
    return answer->count > 0 ? LookupResult::kFound : LookupResult::kUnknown;
}
