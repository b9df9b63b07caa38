// Any stream of key codes, in any state: the program never crashes, ends
// normally or where the keys run out, and the printer only ever receives
// text, line ends, line feeds and form feeds.
#include <unistd.h>

#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "scenario.h"

// Copy files that the keys ask for land in a folder of the fuzzer's own.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static TempFolder folder;
    if (chdir(folder.path.c_str()) != 0) std::abort();
    std::setlocale(LC_CTYPE, "C.UTF-8");
    return 0;
}

// A typed copy-file path may fairly be one that cannot be created.
bool CopyFileRefused(int status) {
    return status >= 2 && status <= 5;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<int> keys(data, data + size);
    ResetScenario();
    // The printer reports not ready now and then, so the prompt is fuzzed too.
    if (size > 0 && (data[0] & 1) != 0) scriptedPrinter.statuses = {0x10, 0x90};
    int status = RunScripted(keys);
    if (status != 0 && status != kScriptedKeysExhausted && !CopyFileRefused(status)) std::abort();
    for (int i = 0; i < scriptedPrinter.capturedCount; ++i) {
        if (!IsTextOrPaperMove(scriptedPrinter.captured[i])) std::abort();
    }
    return 0;
}
