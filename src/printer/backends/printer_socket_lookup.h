// Finding a raw TCP printer's addresses from its host name without letting
// the lookup hold the program: a name server that never answers must not
// outlast the connect bound, Ctrl-Break or a termination signal.
#pragma once

#include <sys/socket.h>

// The addresses of a host, as many as the connect tries.
constexpr int kMostLookupAddresses = 16;

struct LookupAddress {
    int family;
    int socktype;
    int protocol;
    socklen_t length;
    sockaddr_storage address;
};

struct LookupAnswer {
    int count;  // addresses found; 0 when the name is not known
    LookupAddress addresses[kMostLookupAddresses];
};

enum class LookupResult {
    kFound,     // at least one address
    kUnknown,   // the name server answered that there is no such host
    kNoAnswer,  // no answer before the deadline
};

// The lookup itself, run in a child process of the program's own: fills
// answer from getaddrinfo. A seam: tests put one there that never answers.
extern void (*socketHostLookup)(const char* host, const char* port, LookupAnswer* answer);

// Finds host's stream addresses for port by deadlineMs on the monotonic
// clock. A numeric address is read at once; a name is looked up in a child
// process, which is killed when the deadline passes or a note comes (the
// note then ends the program here).
LookupResult LookUpSocketHost(const char* host, const char* port, long long deadlineMs,
                              LookupAnswer* answer);
