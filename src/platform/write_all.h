// Writing every byte to a descriptor.
#pragma once

// Writes all count bytes, continuing after partial writes and EINTR.
// Returns 0, or the errno of the failure (ENOSPC for a write that made no
// progress). For the terminal and the shell after the program's screen.
int WriteAll(int fd, const void* bytes, int count);

// How a descriptor that takes no more bytes for now is waited for.
enum class RoomWait {
    kPollNonBlocking,  // an O_NONBLOCK descriptor that poll can watch (FIFO, pipe, USB printer)
    kPollBlocking,     // one that is not ours to make non-blocking (standard output)
    kRetryOnClock,     // O_NONBLOCK, but poll cannot watch it (the parallel-port driver)
};

// Waits until fd can take bytes again (kRetryOnClock: a short while). A
// Ctrl-Break or termination signal noted meanwhile, or a key that is one,
// ends the program there.
void WaitForRoom(int fd, RoomWait how);

// As WriteAll, but every wait for the descriptor goes through WaitForRoom,
// so a stuck reader never keeps Ctrl-Break or a signal from ending the
// program.
int WriteAllWaiting(int fd, const void* bytes, int count, RoomWait how);
