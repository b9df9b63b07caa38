// Any stream of key codes, in any state: the program never crashes, ends
// normally or where the keys run out, keeps the cursor on the 80 x 25
// screen, and for every return of the line editor the printer receives
// exactly that line's bytes and the copy file that line, in order.
//
// Every file the keys make the program open lands in a folder of the
// fuzzer's own: the program opens its files from fileFolder, confined here.
// The fuzzer's working folder is left alone, so its logs, crash files and a
// relative corpus path work as usual.
//
// The line editor's returns and the copy file's life are watched through
// the driver's observer hooks.
#include <fcntl.h>
#include <unistd.h>

#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/file_folder.h"
#include "forms/copy_file.h"
#include "forms/form_state.h"
#include "forms/program_driver.h"
#include "platform/console.h"
#include "scenario.h"

namespace {

// What the run so far must have produced.
struct Expected {
    std::string printer;         // every byte sent for the editor's returns, in order
    std::string copyFile;        // this form's copy file
    std::string standardOutput;  // the copies to the empty path, over all forms
    int printerMark = 0;         // the printer's byte count when the last line was done
};

Expected expected;

[[noreturn]] void Violated(const char* what) {
    (void)what;  // readable in the debugger at the abort
    std::abort();
}

void CheckCursor() {
    if (console.cursorColumn < 1 || console.cursorColumn > kScreenColumns ||
        console.cursorRow < 1 || console.cursorRow > kScreenRows)
        Violated("cursor outside the screen");
}

// The bytes of the copy file's descriptor, read through a second open of it.
std::string CopyFileText(int fd) {
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    int reader = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (reader < 0) Violated("copy file cannot be read back");
    std::string text;
    char buffer[4096];
    ssize_t count = 0;
    while ((count = read(reader, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(count));
    close(reader);
    return text;
}

// The copy so far holds every line the editor returned, and only those.
void CheckCopy() {
    if (!formState.copyToFile) return;
    const CopyFile& file = formState.copyFile;
    if (file.toStandardOutput) {
        if (StandardOutputText() != expected.standardOutput) Violated("standard output copy");
    } else if (file.fd >= 0 && CopyFileText(file.fd) != expected.copyFile) {
        Violated("copy file");
    }
}

// True while the scripted printer has kept every byte (it has room for 64 KiB).
bool PrinterCaptureWhole() {
    return scriptedPrinter.capturedCount < static_cast<int>(sizeof scriptedPrinter.captured);
}

void CopyCreated() {
    expected.copyFile.clear();  // created empty
}

void CopyClosing() {
    CheckCopy();
}

// The bytes the printer received for the line just done are right for it:
// Enter sends the line and CR LF, or LF alone for an empty line; Ctrl-F a
// form feed; Esc in column 1 nothing.
void CheckLineSent(const std::string& text) {
    int before = expected.printerMark;
    expected.printerMark = scriptedPrinter.capturedCount;
    if (!PrinterCaptureWhole()) return;
    std::string sent(reinterpret_cast<const char*>(scriptedPrinter.captured) + before,
                     static_cast<size_t>(scriptedPrinter.capturedCount - before));
    bool right = !text.empty()
                     ? sent == text + "\r\n"
                     : (sent == "\n" || sent == "\f" || (sent.empty() && formState.quitRequested));
    if (!right) Violated("printer bytes of a return");
    expected.printer += sent;
}

void LineDone() {
    CheckCursor();
    std::string text(formState.lastLine.View());
    CheckLineSent(text);
    if (formState.copyToFile) {
        (formState.copyFile.toStandardOutput ? expected.standardOutput : expected.copyFile) +=
            text + "\r\n";
    }
    CheckCopy();
}

}  // namespace

// Copy files that the keys ask for land in a folder of the fuzzer's own.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static TempFolder folder;
    int fd = open(folder.path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) std::abort();
    fileFolder = {fd, true};
    formObserver = {
        .lineDone = LineDone,
        .copyCreated = CopyCreated,
        .copyClosing = CopyClosing,
    };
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
    expected = Expected{};
    // The printer reports not ready now and then, so the prompt is fuzzed too.
    if (size > 0 && (data[0] & 1) != 0) scriptedPrinter.statuses = {0x10, 0x90};
    int status = RunScripted(keys);
    if (status != 0 && status != kScriptedKeysExhausted && !CopyFileRefused(status)) std::abort();
    CheckCursor();
    for (int i = 0; i < scriptedPrinter.capturedCount; ++i) {
        if (!IsTextOrPaperMove(scriptedPrinter.captured[i])) std::abort();
    }
    // Nothing reached the printer but the returns' bytes.
    if (PrinterCaptureWhole() && PrintedBytes() != expected.printer) Violated("printer stream");
    if (formState.copyToFile && formState.copyFile.toStandardOutput &&
        StandardOutputText() != expected.standardOutput)
        Violated("standard output copy at the end");
    return 0;
}
