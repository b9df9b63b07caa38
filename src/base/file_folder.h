// Where the program opens its files by path (the copy file, a file
// printer): relative paths from a folder, the current one in the program.
// A harness that runs the program on untrusted keys confines it to a
// folder of its own.
#pragma once

#include <sys/types.h>

// The folder paths are opened from.
struct FileFolder {
    int fd;         // a folder opened with O_PATH or O_DIRECTORY, or AT_FDCWD
    bool confined;  // absolute paths, ".." and links that lead out are refused
};

extern FileFolder fileFolder;

// open(2) of path from fileFolder; -1 with errno on failure (EXDEV for a
// path that would leave a confined folder).
int OpenInFileFolder(const char* path, int flags, mode_t mode);
