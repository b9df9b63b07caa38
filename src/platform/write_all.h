// Writing every byte to a descriptor.
#pragma once

// Writes all count bytes, continuing after partial writes and EINTR.
// Returns 0, or the errno of the failure (ENOSPC for a write that made no
// progress).
int WriteAll(int fd, const void* bytes, int count);
