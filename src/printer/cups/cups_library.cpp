#include "printer/cups/cups_library.h"

#include <dlfcn.h>

#include <algorithm>
#include <iterator>

CupsLibrary cups;

namespace {

// Takes one function of the library into its slot; false when it is missing.
template <typename Function>
bool Find(void* library, const char* name, Function** slot) {
    *slot = reinterpret_cast<Function*>(dlsym(library, name));
    return *slot != nullptr;
}

}  // namespace

bool LoadCups() {
    if (cups.tried) return cups.loaded;
    cups.tried = true;
    void* library = dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return false;
#define PENWICK_CUPS_FIND(name) Find(library, #name, &cups.name),
    // Every function of the table looked up; loaded when none is missing.
    const bool found[] = {PENWICK_CUPS_FUNCTIONS(PENWICK_CUPS_FIND)};
#undef PENWICK_CUPS_FIND
    cups.loaded = std::all_of(std::begin(found), std::end(found), [](bool one) { return one; });
    return cups.loaded;
}
