// Printer back-end for a regular file: appended to (nothing printed
// earlier is ever lost), created when missing, and always ready.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/file_folder.h"
#include "platform/failure.h"
#include "platform/printer.h"
#include "platform/write_all.h"
#include "printer/printer_backends.h"

namespace {

int printerFd = -1;

int OpenFile(const char* target) {
    int fd = OpenInFileFolder(
        target, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        int err = errno;
        // Access denied as the failure rule has it, but no advice on groups.
        if (err == EISDIR)
            ExplainFailure("cannot open the printer %s: it is a folder, not a printer",
                           ConfiguredPrinter().shown);
        return ErrorNumberForOpenAt(err, fileFolder.fd, target);
    }
    printerFd = fd;
    return 0;
}

int WriteFile(const unsigned char* bytes, int count) {
    // A disk that takes fewer bytes than asked is full, whatever errno says.
    return WriteAllWaiting(printerFd, bytes, count, RoomWait::kPollNonBlocking) == 0
               ? 0
               : kErrorDiskWrite;
}

uint8_t FileStatus() {
    return kStatusReady;
}

}  // namespace

const PrinterBackend printerFileBackend = {
    .open = OpenFile,
    .write = WriteFile,
    .finish = nullptr,
    .status = FileStatus,
    .sendPage = nullptr,
    .endForm = nullptr,
};
