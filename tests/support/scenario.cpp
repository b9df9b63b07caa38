/*
 * Runs the whole program in-process on scripted devices and leaves its traces for a test to read.
 * A test resets the scenario, runs it with a list of keys, then reads the screen, the printer
 * capture or the standard output. The captured output sits behind one file-wide descriptor,
 * replaced at each reset, so it must be read before the next one.
 */
#include "scenario.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "forms/copy_file.h"
#include "forms/form_state.h"
#include "forms/program_driver.h"
#include "layout/form_layout.h"

namespace {

int capturedOutputFd = -1;

}  // namespace

void ResetScenario() {
    ResetScriptedConsole();
    ResetScriptedPrinter();
    ResetFormLayout();
    // The descriptor starts at -1, so the first reset has nothing to close; later ones drop the
    // old capture and start an empty one.
    if (capturedOutputFd >= 0) close(capturedOutputFd);
    capturedOutputFd = memfd_create("standard-output", MFD_CLOEXEC);
    standardOutput = {capturedOutputFd, false};
}

int RunScripted(const std::vector<int>& keys, const ConsoleDevice* device) {
    ScriptKeys(keys);
    int status = RunProgram(device);
    // An early end leaves the copy file open, as the program would.
    if (formState.copyFile.fd >= 0) {
        close(formState.copyFile.fd);
        formState.copyFile.fd = -1;
    }
    return status;
}

void StartConsoleScenario(ConsoleStart start, const ConsoleDevice* device) {
    ResetScenario();
    ResetProgramState();
    StartConsole(device);
    if (start == ConsoleStart::kWithKeyboard) StartKeyboard();
}

std::string StandardOutputText() {
    // A fresh open reads from the start, whatever the program's offset.
    return FileText("/proc/self/fd/" + std::to_string(capturedOutputFd));
}

std::string FileText(const std::string& path, bool* found) {
    std::ifstream in(path, std::ios::binary);
    if (found != nullptr) *found = in.is_open();
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<int> FormWithoutCopy() {
    return {'N'};
}

std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TempFolder::TempFolder() {
    // mkdtemp overwrites the six X's in place, so the pattern has to be a writable array.
    char pattern[] = "/tmp/penwick-test-XXXXXX";
    path = mkdtemp(pattern);
}

TempFolder::~TempFolder() {
    // With an error code, remove_all reports failure without a filesystem exception, which must
    // not leave a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}
