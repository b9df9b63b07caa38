// A message buffer where the first reason given stands: the innermost
// place that knows why something failed says so first, and the more
// general words of its callers are dropped. Empty (its first byte NUL)
// means no reason yet.
#pragma once

#include <cstdarg>
#include <cstddef>

// Formats into reason (size bytes, NUL-terminated, cut to fit) unless it
// already holds one.
void SayFirstReason(char* reason, size_t size, const char* format, va_list arguments)
    __attribute__((format(printf, 3, 0)));
