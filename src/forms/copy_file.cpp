#include "forms/copy_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <cwchar>

#include "base/cp437.h"
#include "base/file_folder.h"
#include "forms/form_state.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/printer.h"
#include "platform/write_all.h"

StandardOutput standardOutput = {1, false};

namespace {

// The typed path (code page 437) in the locale's encoding, NUL-terminated.
// False when a character has no form there.
bool PathInLocale(const Text<255>& typed, char* out, size_t capacity) {
    std::mbstate_t state{};
    size_t used = 0;
    for (int i = 0; i < typed.Length(); ++i) {
        char bytes[MB_LEN_MAX];
        size_t count = std::wcrtomb(bytes, static_cast<wchar_t>(cp437ToUnicode[typed[i]]), &state);
        if (count == static_cast<size_t>(-1) || used + count >= capacity) return false;
        for (size_t b = 0; b < count; ++b)
            out[used++] = bytes[b];
    }
    out[used] = '\0';
    return true;
}

// Says why the copy file at path cannot be created: for a missing folder,
// which one.
void ExplainCreateFailure(const char* path, int err) {
    if (ErrorNumberForOpenAt(err, fileFolder.fd, path) == kErrorPathNotFound && err == ENOENT) {
        const char* slash = std::strrchr(path, '/');
        int folderLength = slash != nullptr ? static_cast<int>(slash - path) : 0;
        struct stat info {};
        if (fstatat(fileFolder.fd, path, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(info.st_mode)) {
            ExplainFailure(
                "cannot create the copy file \"%s\": it is a link into a folder that "
                "does not exist",
                path);
            return;
        }
        ExplainFailure("cannot create the copy file \"%s\": the folder \"%.*s\" does not exist",
                       path, folderLength, path);
        return;
    }
    ExplainFailure("cannot create the copy file \"%s\": %s", path, SystemErrorWords(err));
}

// True when path names a FIFO.
bool IsFifo(const char* path) {
    struct stat info {};
    return fstatat(fileFolder.fd, path, &info, 0) == 0 && S_ISFIFO(info.st_mode);
}

// Empties the opened copy file, as creating it over an existing one does;
// but one file cannot be both the copy and the printer: what was printed
// into it would be lost.
void EmptyCopyFile(int fd, const char* path) {
    if (IsPrinterFile(fd)) {
        close(fd);
        ExplainFailure(
            "cannot create the copy file \"%s\": it is the printer's file, and emptying it "
            "would lose what was printed",
            path);
        FailOperation(kErrorAccessDenied, kSiteCopyCreate);
    }
    struct stat info {};
    if (fstat(fd, &info) == 0 && !S_ISREG(info.st_mode))
        return;  // a FIFO, a device: nothing to empty
    if (ftruncate(fd, 0) != 0) {
        int err = errno;
        close(fd);
        ExplainCreateFailure(path, err);
        FailOperation(ErrorNumberForOpen(err, nullptr), kSiteCopyCreate);
    }
}

}  // namespace

void CreateCopyFile() {
    CopyFile& file = formState.copyFile;
    file.fd = -1;
    file.toStandardOutput = formState.copyFileName.Empty();
    if (file.toStandardOutput) return;
    char path[1024];
    if (!PathInLocale(formState.copyFileName, path, sizeof path)) {
        ExplainFailure(
            "cannot create the copy file: its name has a character that this "
            "locale's encoding cannot hold");
        FailOperation(kErrorPathNotFound, kSiteCopyCreate);
    }
    // O_NONBLOCK: neither the open of a FIFO nor a write to it may block
    // where Ctrl-Break and the signals cannot end the wait. No O_TRUNC: the
    // file is emptied only once it is known not to be the printer's.
    constexpr int kFlags = O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    PresentScreen();  // an open may block (a network file system)
    int fd = OpenInFileFolder(path, kFlags, 0666);
    // A FIFO without a reader has nothing to poll: it is tried again until
    // a reader comes, as a blocking open would wait for one.
    while (fd < 0 && errno == ENXIO && IsFifo(path)) {
        WaitForRoom(-1, RoomWait::kRetryOnClock);
        fd = OpenInFileFolder(path, kFlags, 0666);
    }
    if (fd < 0) {
        int err = errno;
        ExplainCreateFailure(path, err);
        FailOperation(ErrorNumberForOpenAt(err, fileFolder.fd, path), kSiteCopyCreate);
    }
    EmptyCopyFile(fd, path);
    file.fd = fd;
}

void WriteCopyLine(const Text<255>& line) {
    const CopyFile& file = formState.copyFile;
    if (file.toStandardOutput && standardOutput.isConsole) {
        WriteText(line);
        WriteLineEnd();
        return;
    }
    unsigned char record[255 + 2];
    for (int i = 0; i < line.Length(); ++i)
        record[i] = line[i];
    record[line.Length()] = 13;
    record[line.Length() + 1] = 10;
    // Standard output is shared with the shell: it stays blocking.
    int fd = file.toStandardOutput ? standardOutput.fd : file.fd;
    // A pipe that is not read is waited for in WaitForDescriptor, which
    // shows the screen first; a regular file never waits.
    RoomWait how = file.toStandardOutput ? RoomWait::kPollBlocking : RoomWait::kPollNonBlocking;
    if (int err = WriteAllWaiting(fd, record, line.Length() + 2, how); err != 0) {
        if (file.toStandardOutput) {
            ExplainFailure("cannot write the copy to standard output: %s", SystemErrorWords(err));
        } else {
            ExplainFailure("cannot write to the copy file \"%.*s\": %s",
                           formState.copyFileName.Length(), formState.copyFileName.View().data(),
                           SystemErrorWords(err));
        }
        FailOperation(kErrorDiskWrite, kSiteCopyWrite);
    }
}

void CloseCopyFile() {
    CopyFile& file = formState.copyFile;
    if (file.toStandardOutput) return;
    int fd = file.fd;
    file.fd = -1;
    if (close(fd) != 0 && errno != EINTR) {
        int err = errno;
        ExplainFailure("cannot close the copy file \"%.*s\": %s", formState.copyFileName.Length(),
                       formState.copyFileName.View().data(), SystemErrorWords(err));
        FailOperation(ErrorNumberForOpen(err, nullptr), kSiteCopyClose);
    }
}
