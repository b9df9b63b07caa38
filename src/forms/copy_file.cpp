#include "forms/copy_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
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

}  // namespace

void CreateCopyFile() {
    CopyFile& file = formState.copyFile;
    file.fd = -1;
    file.toStandardOutput = formState.copyFileName.Empty();
    if (file.toStandardOutput) return;
    char path[1024];
    if (!PathInLocale(formState.copyFileName, path, sizeof path)) {
        FailOperation(kErrorPathNotFound, kSiteCopyCreate);
    }
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) FailOperation(ErrorNumberForOpen(errno, path), kSiteCopyCreate);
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
    if (WriteAll(fd, record, line.Length() + 2) != 0)
        FailOperation(kErrorDiskWrite, kSiteCopyWrite);
}

void CloseCopyFile() {
    CopyFile& file = formState.copyFile;
    if (file.toStandardOutput) return;
    int fd = file.fd;
    file.fd = -1;
    if (close(fd) != 0 && errno != EINTR)
        FailOperation(ErrorNumberForOpen(errno, nullptr), kSiteCopyClose);
}
