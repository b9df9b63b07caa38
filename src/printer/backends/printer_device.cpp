// Printer back-ends for character devices: a parallel port (lp) or a USB
// printer (usblp), told apart by the device's major number, with their
// status read by LPGETSTATUS; any other device (a pty, a FIFO) is written
// as it is and reads ready. The default back-end looks for the first
// existing device of a list at every status query, so a printer plugged in
// while the prompt waits is found when the user presses C.
#include <fcntl.h>
#include <linux/lp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/console.h"
#include "platform/failure.h"
#include "platform/printer.h"
#include "platform/write_all.h"
#include "printer/printer_backends.h"

namespace {

enum class DeviceKind { kOther, kParallel, kUsb };

// The device the stream writes to.
struct PrinterDevice {
    int fd = -1;                                           // open device, or -1
    DeviceKind kind = DeviceKind::kOther;                  // how its status is read
    dev_t node = 0;                                        // st_rdev of the open device
    ino_t inode = 0;                                       // st_ino of its node, to see a replug
    char candidates[sizeof(PrinterSetting::target)] = {};  // default back-end: paths by ':'
};

PrinterDevice device;

// Closes the device, if one is open.
void CloseDevice() {
    if (device.fd >= 0) close(device.fd);
    device.fd = -1;
}

// Opens path for writing without waiting for a reader or the printer;
// returns 0 or the errno.
int OpenDevice(const char* path) {
    CloseDevice();
    // O_NONBLOCK keeps the open itself from waiting (a FIFO without a reader
    // fails with ENXIO), and keeps every write from blocking where neither
    // Ctrl-Break nor a signal could end it: a device that takes no more is
    // waited for in WaitForRoom.
    int fd = open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return errno;
    struct stat info {};
    if (fstat(fd, &info) < 0) {
        int err = errno;
        close(fd);
        return err;
    }
    device.fd = fd;
    device.node = info.st_rdev;
    device.inode = info.st_ino;
    device.kind = DeviceKind::kOther;
    if (S_ISCHR(info.st_mode) && major(info.st_rdev) == kParallelPrinterMajor)
        device.kind = DeviceKind::kParallel;
    if (S_ISCHR(info.st_mode) && major(info.st_rdev) == kUsbPrinterMajor)
        device.kind = DeviceKind::kUsb;
    // A fault is then reported instead of the driver retrying without end.
    if (device.kind != DeviceKind::kOther) ioctl(fd, LPABORT, 1);
    return 0;
}

// Reads the open device's status byte; false when there is no device or it
// failed the request (unplugged), and the status then reads unreachable.
bool ReadDeviceStatus(uint8_t* status) {
    *status = kStatusUnreachable;
    if (device.fd < 0) return false;
    *status = kStatusReady;
    if (device.kind == DeviceKind::kOther) return true;
    int lpStatus = 0;
    if (ioctl(device.fd, LPGETSTATUS, &lpStatus) < 0) {
        // A driver without the request reads ready; one that fails it is gone.
        if (errno == ENOTTY || errno == EINVAL) return true;
        *status = kStatusUnreachable;
        return false;
    }
    *status = device.kind == DeviceKind::kParallel ? ParallelStatusToBios(lpStatus)
                                                   : UsbStatusToBios(lpStatus);
    return true;
}

// The open device's status byte.
uint8_t DeviceStatus() {
    uint8_t status = 0;
    ReadDeviceStatus(&status);
    return status;
}

// Hands every byte to the open device, waiting while it takes none;
// returns 0 or the error number.
int WriteDevice(const unsigned char* bytes, int count) {
    // The parallel-port driver has no poll: it would always read ready.
    RoomWait how =
        device.kind == DeviceKind::kParallel ? RoomWait::kRetryOnClock : RoomWait::kPollNonBlocking;
    while (count > 0) {
        ssize_t written = write(device.fd, bytes, static_cast<size_t>(count));
        if (written < 0 && errno == EINTR) {
            ActOnConsoleNotes();
            continue;
        }
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            WaitForRoom(device.fd, how);
            continue;
        }
        if (written <= 0) {
            // A device that takes nothing without an error is as good as one
            // that reports an I/O error.
            int err = written < 0 ? errno : EIO;
            return DeviceWriteErrorNumber(err, err == EIO ? DeviceStatus() : 0);
        }
        bytes += written;
        count -= static_cast<int>(written);
    }
    return 0;
}

// The printer back-end's open of a device named by its path.
int OpenNamedDevice(const char* target) {
    int err = OpenDevice(target);
    if (err == 0) return 0;
    // A device whose printer is absent (its node gone with it) or taken is
    // not ready; everything else is the open's own error.
    if (err == ENOENT || err == ENXIO || err == ENODEV || err == EBUSY) return kErrorNotReady;
    return ErrorNumberForOpen(err, target);
}

// The first candidate path that exists, copied to path; false when none does.
bool FirstExistingCandidate(char* path, size_t size, struct stat* info) {
    const char* next = device.candidates;
    while (*next != '\0') {
        const char* end = std::strchr(next, ':');
        size_t length = end != nullptr ? static_cast<size_t>(end - next) : std::strlen(next);
        if (length > 0 && length < size) {
            std::memcpy(path, next, length);
            path[length] = '\0';
            if (stat(path, info) == 0) return true;
        }
        if (end == nullptr) break;
        next = end + 1;
    }
    return false;
}

// Makes the open device the first candidate that exists now: keeps it when
// it is still the same node, reopens when another one is first or the
// device was replugged, and closes it when none exists.
void FindDefaultDevice() {
    char path[sizeof device.candidates];
    struct stat info {};
    if (!FirstExistingCandidate(path, sizeof path, &info)) {
        CloseDevice();
        // One path is a device the user named; a list is the default devices.
        if (std::strchr(device.candidates, ':') == nullptr) {
            NotePrinterNotReady("%s is not there: plug the printer in or switch it on.",
                                device.candidates);
        } else {
            NotePrinterNotReady("No printer device found (%s); name one with --printer.",
                                device.candidates);
        }
        return;
    }
    if (device.fd >= 0 && info.st_rdev == device.node && info.st_ino == device.inode) return;
    // A failed open leaves none open: not ready.
    if (int err = OpenDevice(path); err == EACCES || err == EPERM) {
        NotePrinterNotReady("Permission denied on %s: join the group lp, then log in again.", path);
    } else if (err != 0) {
        NotePrinterNotReady("Cannot open %s: %s.", path, SystemErrorWords(err));
    }
}

// The default back-end's open: remembers the candidates and opens the first
// that exists; none existing is not a failure, as the status will tell.
int OpenDefaultDevice(const char* target) {
    CloseDevice();
    device.node = 0;
    device.inode = 0;
    std::strncpy(device.candidates, target, sizeof device.candidates - 1);
    device.candidates[sizeof device.candidates - 1] = '\0';
    FindDefaultDevice();
    return 0;
}

// The default device's status, looked for again.
uint8_t DefaultDeviceStatus() {
    FindDefaultDevice();
    uint8_t status = 0;
    if (ReadDeviceStatus(&status) || device.fd < 0) return status;
    // The open device failed the request: unplugged, perhaps back already.
    CloseDevice();
    FindDefaultDevice();
    ReadDeviceStatus(&status);
    return status;
}

// Writes to the default device, which must exist by now.
int WriteDefaultDevice(const unsigned char* bytes, int count) {
    if (device.fd < 0) FindDefaultDevice();
    if (device.fd < 0) return kErrorNotReady;
    return WriteDevice(bytes, count);
}

}  // namespace

uint8_t ParallelStatusToBios(int lpStatus) {
    // The port's lines sit at the BIOS bits' places (linux/lp.h).
    constexpr int kLines =
        kStatusNotBusy | kStatusAcknowledge | kStatusOutOfPaper | kStatusSelected | kStatusIoError;
    constexpr int kActiveLow = kStatusAcknowledge | kStatusIoError;
    return static_cast<uint8_t>((lpStatus & kLines) ^ kActiveLow);
}

uint8_t UsbStatusToBios(int lpStatus) {
    // The USB class reports paper, selected and not-error at the same places.
    return static_cast<uint8_t>(kStatusNotBusy |
                                (lpStatus & (kStatusOutOfPaper | kStatusSelected)) |
                                (~lpStatus & kStatusIoError));
}

int DeviceWriteErrorNumber(int err, uint8_t statusAfter) {
    switch (err) {
        case ENOSPC:
            return kErrorOutOfPaper;
        case EIO:
            if ((statusAfter & kStatusOutOfPaper) != 0) return kErrorOutOfPaper;
            if ((statusAfter & kStatusSelected) == 0) return kErrorNotReady;
            return kErrorWriteFault;
        case EPIPE:  // a FIFO whose reader went away: the line is broken off
            return kErrorWriteFault;
        case EAGAIN:
        case ETIMEDOUT:
        case ENODEV:
        case ENXIO:
        case EBUSY:
            return kErrorNotReady;
        default:
            return kErrorGeneralFailure;
    }
}

const PrinterBackend printerDeviceBackend = {
    .open = OpenNamedDevice,
    .write = WriteDevice,
    .finish = nullptr,
    .status = DeviceStatus,
    .sendPage = nullptr,
    .endForm = nullptr,
};

const PrinterBackend printerDefaultDeviceBackend = {
    .open = OpenDefaultDevice,
    .write = WriteDefaultDevice,
    .finish = nullptr,
    .status = DefaultDeviceStatus,
    .sendPage = nullptr,
    .endForm = nullptr,
};
