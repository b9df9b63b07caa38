// The failure rule and the program's other ends.
#include "platform/failure.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/console.h"

Text<64> programEndMessage;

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

// True when the directory that would hold path exists.
bool ParentDirectoryExists(const char* path) {
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr) return true;
    char parent[4096];
    size_t length = static_cast<size_t>(slash - path);
    if (length == 0) return true;  // the root
    if (length >= sizeof parent) return false;
    std::memcpy(parent, path, length);
    parent[length] = '\0';
    struct stat info {};
    return stat(parent, &info) == 0 && S_ISDIR(info.st_mode);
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
    programEndMessage = FailureMessage(errorNumber, site);
    // Written straight into the model: a failure must not wait for notes.
    consoleBreakNoted = 0;
    consoleSignalNoted = 0;
    WriteText(programEndMessage);
    WriteLineEnd();
    EndProgram(errorNumber);
}

void EndProgram(int status) {
    PresentScreen();
    throw ProgramEnd{status};
}

int ErrorNumberForOpen(int err, const char* path) {
    switch (err) {
        case ENOENT:
            return (path != nullptr && !ParentDirectoryExists(path)) ? kErrorPathNotFound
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
