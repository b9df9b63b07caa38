// Printer back-end for a regular file: appended to (nothing printed
// earlier is ever lost), created when missing, and always ready.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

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
        // Access denied as the failure rule has it, but no advice on groups:
        // a file is no device.
        if (err == EISDIR)
            ExplainFailure("cannot open the printer %s: it is a folder, not a printer",
                           ConfiguredPrinter().shown);
        else if (err == EACCES || err == EPERM || err == EROFS)
            ExplainFailure("cannot open the printer %s: %s", ConfiguredPrinter().shown,
                           SystemErrorWords(err));
        return ErrorNumberForOpenAt(err, fileFolder.fd, target);
    }
    printerFd = fd;
    NotePrinterFile(fd);
    return 0;
}

int WriteFile(const unsigned char* bytes, int count) {
    // A file at the size limit (RLIMIT_FSIZE) would end the program by
    // SIGXFSZ, without a word; ignored, it is a short write like any other.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous {};
    sigaction(SIGXFSZ, &ignore, &previous);
    int err = WriteAllWaiting(printerFd, bytes, count, RoomWait::kPollNonBlocking);
    sigaction(SIGXFSZ, &previous, nullptr);
    if (err == 0) return 0;
    if (err == EFBIG)
        ExplainFailure("cannot write to the printer file %s: %s", ConfiguredPrinter().shown,
                       SystemErrorWords(err));
    // A disk that takes fewer bytes than asked is full, whatever errno says.
    return kErrorDiskWrite;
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
