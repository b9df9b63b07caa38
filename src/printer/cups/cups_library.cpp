#include "printer/cups/cups_library.h"

#include <dlfcn.h>

CupsLibrary cups;

bool LoadCups() {
    if (cups.tried) return cups.loaded;
    cups.tried = true;
    void* library = dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return false;
#define PENWICK_CUPS_FIND(name)                                             \
    cups.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name)); \
    if (cups.name == nullptr) return false;
    PENWICK_CUPS_FUNCTIONS(PENWICK_CUPS_FIND)
#undef PENWICK_CUPS_FIND
    cups.loaded = true;
    return true;
}
