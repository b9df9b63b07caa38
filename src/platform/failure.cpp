// The failure rule and the program's other ends.
#include "platform/failure.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/console.h"
#include "platform/first_reason.h"

Text<64> programEndMessage;
char programEndExplanation[512];

namespace {

// Appends value as `width` digits of the given base, upper case.
void AppendDigits(Text<64>& text, unsigned value, unsigned base, int width) {
    char digits[8];
    for (int i = width - 1; i >= 0; --i) {
        digits[i] = "0123456789ABCDEF"[value % base];
        value /= base;
    }
    text.Append(std::string_view(digits, static_cast<size_t>(width)));
}

// The path that opening `path` ends at: a symbolic link in the last place
// is followed (relative links from the link's own folder), up to the
// kernel's own limit of links. NUL-terminated in out.
void FollowFinalLinks(int directoryFd, const char* path, char* out, size_t capacity) {
    size_t length = std::strlen(path);
    if (length >= capacity) length = capacity - 1;
    std::memcpy(out, path, length);
    out[length] = '\0';
    for (int links = 0; links < 40; ++links) {
        struct stat info {};
        if (fstatat(directoryFd, out, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(info.st_mode))
            return;
        char target[4096];
        ssize_t got = readlinkat(directoryFd, out, target, sizeof target - 1);
        if (got <= 0) return;
        target[got] = '\0';
        // A relative link is read from the folder that holds it.
        const char* slash = std::strrchr(out, '/');
        size_t keep =
            (target[0] == '/' || slash == nullptr) ? 0 : static_cast<size_t>(slash - out) + 1;
        size_t targetLength = static_cast<size_t>(got);
        if (keep + targetLength >= capacity) return;
        std::memcpy(out + keep, target, targetLength + 1);
    }
}

// True when the directory that would hold path exists.
bool ParentDirectoryExists(int directoryFd, const char* path) {
    char resolved[4096];
    FollowFinalLinks(directoryFd, path, resolved, sizeof resolved);
    const char* slash = std::strrchr(resolved, '/');
    if (slash == nullptr) return true;
    char parent[4096];
    size_t length = static_cast<size_t>(slash - resolved);
    if (length == 0) return true;  // the root
    std::memcpy(parent, resolved, length);
    parent[length] = '\0';
    struct stat info {};
    return fstatat(directoryFd, parent, &info, 0) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

Text<64> FailureMessage(int errorNumber, FailureSite site) {
    Text<64> message("Runtime error ");
    AppendDigits(message, static_cast<unsigned>(errorNumber) % 1000, 10, 3);
    message.Append(" at ");
    AppendDigits(message, site.segment, 16, 4);
    message.Append(":");
    AppendDigits(message, site.offset, 16, 4);
    message.Append(".");
    return message;
}

void FailOperation(int errorNumber, FailureSite site) {
    // A note taken before the failure showed (during the failing operation)
    // came first, and ends the program as it would have anyway, without the
    // failure's words.
    if (!console.ending && (consoleBreakNoted != 0 || consoleSignalNoted != 0)) {
        programEndExplanation[0] = '\0';
        ActOnConsoleNotes();
    }
    // From here the failure decides: a note that comes while the message is
    // written stays noted, and changes neither the message nor the status.
    console.ending = true;
    programEndMessage = FailureMessage(errorNumber, site);
    WriteText(programEndMessage);
    WriteLineEnd();
    EndProgram(errorNumber);
}

void EndProgram(int status) {
    PresentScreen();
    throw ProgramEnd{status};
}

void ExplainFailure(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    SayFirstReason(programEndExplanation, sizeof programEndExplanation, format, arguments);
    va_end(arguments);
}

const char* SystemErrorWords(int err) {
    switch (err) {
        case ENOENT:
            return "it does not exist";
        case EACCES:
        case EPERM:
            return "permission denied";
        case EROFS:
            return "the file system is read-only";
        case EISDIR:
            return "it is a folder";
        case ENOTDIR:
            return "a part of the path is not a folder";
        case ENAMETOOLONG:
            return "the name is too long";
        case ELOOP:
            return "too many symbolic links";
        case EMFILE:
        case ENFILE:
            return "too many files are open";
        case ENOSPC:
            return "the disk is full";
        case EDQUOT:
            return "the disk quota is used up";
        case EFBIG:
            return "the file is too large";
        case EIO:
            return "an input/output error";
        case ETXTBSY:
            return "the file is in use";
        case ENXIO:
        case ENODEV:
            return "no such device, or nobody reading";
        case EBUSY:
            return "the device is busy";
        case ECONNREFUSED:
            return "the connection was refused";
        case ECONNRESET:
            return "the connection was reset";
        case EPIPE:
            return "the connection was closed";
        case ETIMEDOUT:
            return "no answer in time";
        case EHOSTUNREACH:
        case ENETUNREACH:
            return "the host cannot be reached";
        default:
            return std::strerror(err);
    }
}

int ErrorNumberForOpen(int err, const char* path) {
    return ErrorNumberForOpenAt(err, AT_FDCWD, path);
}

int ErrorNumberForOpenAt(int err, int directoryFd, const char* path) {
    switch (err) {
        case ENOENT:
            return (path != nullptr && !ParentDirectoryExists(directoryFd, path))
                       ? kErrorPathNotFound
                       : kErrorFileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
        case EILSEQ:
            return kErrorPathNotFound;
        case EMFILE:
        case ENFILE:
            return kErrorTooManyOpenFiles;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
        case EIO:
            return kErrorDiskWrite;
        default:  // EACCES, EPERM, EROFS, EISDIR, ETXTBSY and the like
            return kErrorAccessDenied;
    }
}
