#include "base/file_folder.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

FileFolder fileFolder = {AT_FDCWD, false};

int OpenInFileFolder(const char* path, int flags, mode_t mode) {
    if (!fileFolder.confined) return openat(fileFolder.fd, path, flags, mode);
    // The kernel decides what stays beneath: no lexical check can see
    // where a link leads.
    open_how how{};
    how.flags = static_cast<unsigned long long>(flags);
    how.mode = (flags & O_CREAT) != 0 ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    return static_cast<int>(syscall(SYS_openat2, fileFolder.fd, path, &how, sizeof how));
}
