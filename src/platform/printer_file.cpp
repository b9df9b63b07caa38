// Printer back-end for a path: a regular file is appended to (nothing
// printed earlier is ever lost) and always reads ready; a character device
// is written as it is.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/failure.h"
#include "platform/printer.h"
#include "platform/write_all.h"

namespace {

int printerFd = -1;

int OpenFile(const char* target) {
    int fd = open(target, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) return ErrorNumberForOpen(errno, target);
    printerFd = fd;
    return 0;
}

int WriteFile(const unsigned char* bytes, int count) {
    int err = WriteAll(printerFd, bytes, count);
    if (err == 0) return 0;
    struct stat info {};
    bool device = fstat(printerFd, &info) == 0 && S_ISCHR(info.st_mode);
    // A disk that takes fewer bytes than asked is full, whatever errno says.
    return device ? kErrorWriteFault : kErrorDiskWrite;
}

uint8_t FileStatus() {
    return kStatusReady;
}

}  // namespace

const PrinterBackend printerFileBackend = {
    "file", OpenFile, WriteFile, nullptr, FileStatus,
};
