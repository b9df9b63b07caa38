#include "forms/copy_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <cwchar>

#include "forms/form_state.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/failure.h"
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
    if (ErrorNumberForOpen(err, path) == kErrorPathNotFound && err == ENOENT) {
        const char* slash = std::strrchr(path, '/');
        int folderLength = slash != nullptr ? static_cast<int>(slash - path) : 0;
        ExplainFailure("cannot create the copy file \"%s\": the folder \"%.*s\" does not exist",
                       path, folderLength, path);
        return;
    }
    ExplainFailure("cannot create the copy file \"%s\": %s", path, SystemErrorWords(err));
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
    PresentScreen();  // an open may block (a network file system)
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        int err = errno;
        ExplainCreateFailure(path, err);
        FailOperation(ErrorNumberForOpen(err, path), kSiteCopyCreate);
    }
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
    int fd = file.toStandardOutput ? standardOutput.fd : file.fd;
    PresentScreen();  // a write may block (a pipe that is not read)
    if (int err = WriteAll(fd, record, line.Length() + 2); err != 0) {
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
