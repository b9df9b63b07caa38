#include "platform/write_all.h"

#include <unistd.h>

#include <cerrno>

int WriteAll(int fd, const void* bytes, int count) {
    const char* next = static_cast<const char*>(bytes);
    while (count > 0) {
        ssize_t written = write(fd, next, static_cast<size_t>(count));
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (written == 0) return ENOSPC;
        next += written;
        count -= static_cast<int>(written);
    }
    return 0;
}
