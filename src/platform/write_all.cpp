#include "platform/write_all.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/console.h"
#include "platform/note_wait.h"

namespace {

// How long a descriptor that poll cannot watch rests between tries.
constexpr int kRetryMs = 10;

}  // namespace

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

void WaitForRoom(int fd, RoomWait how) {
    DescriptorWait wait = how == RoomWait::kRetryOnClock ? WaitForDescriptor(-1, 0, kRetryMs)
                                                         : WaitForDescriptor(fd, POLLOUT, -1);
    if (wait == DescriptorWait::kNoted) ActOnConsoleNotes();
}

int WriteAllWaiting(int fd, const void* bytes, int count, RoomWait how) {
    const char* next = static_cast<const char*>(bytes);
    while (count > 0) {
        // A blocking write could not be left at a note that came just before
        // it; the wait first lets it start only when there is room.
        if (how == RoomWait::kPollBlocking) WaitForRoom(fd, how);
        ssize_t written = write(fd, next, static_cast<size_t>(count));
        if (written < 0) {
            if (errno == EINTR) {
                ActOnConsoleNotes();
                continue;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK) return errno;
            WaitForRoom(fd, how);
            continue;
        }
        if (written == 0) return ENOSPC;
        next += written;
        count -= static_cast<int>(written);
    }
    return 0;
}
