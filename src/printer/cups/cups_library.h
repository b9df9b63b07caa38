// libcups as the spooler's request process reaches it: a table of the
// functions called, filled from the library when it is first needed, so a
// program that prints anywhere else never maps libcups and the encryption
// and Kerberos libraries it brings.
#pragma once

#include <cups/cups.h>

// The functions of libcups the spooler's requests call.
#define PENWICK_CUPS_FUNCTIONS(X) \
    X(cupsCancelJob2)             \
    X(cupsCreateJob)              \
    X(cupsDoRequest)              \
    X(cupsEncryption)             \
    X(cupsFinishDocument)         \
    X(cupsFreeDests)              \
    X(cupsFreeJobs)               \
    X(cupsGetDests2)              \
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
    X(ippFindNextAttribute)       \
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

extern CupsLibrary cups;

// Loads libcups once; false when it or one of its functions is missing.
bool LoadCups();
