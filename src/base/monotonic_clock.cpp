/*
 * Reads CLOCK_MONOTONIC and drops the part below a millisecond.
 */
#include "base/monotonic_clock.h"

#include <time.h>

long long MonotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}
