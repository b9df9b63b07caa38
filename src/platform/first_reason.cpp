// The first-reason-stands message buffer.
#include "platform/first_reason.h"

#include <cstdio>

void SayFirstReason(char* reason, size_t size, const char* format, va_list arguments) {
    // Size is tested first: a buffer of zero bytes has no first byte to read.
    if (size == 0 || reason[0] != '\0') return;
    std::vsnprintf(reason, size, format, arguments);
}
