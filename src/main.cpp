// penwick: a typewriter for pre-printed forms on a terminal and a printer.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/quoted_text.h"
#include "config/options.h"
#include "config/printer_listing.h"
#include "forms/calibration_page.h"
#include "forms/copy_file.h"
#include "forms/program_driver.h"
#include "layout/form_layout.h"
#include "platform/failure.h"
#include "platform/printer.h"
#include "platform/write_all.h"
#include "terminal/terminal.h"

namespace {

constexpr int kExitNoTerminal = 1;

// Restores the terminal at exit, for an end that bypasses main's return.
void GiveBackTerminal() {
    StopTerminal();
}

// The console of --calibrate: nothing is drawn and no key is read.
int NoKey(int* errorNumber) {
    *errorNumber = kErrorGeneralFailure;
    return kDeviceFailed;
}
void NoScreen() {}
void NoWait(int ms) {
    (void)ms;
}
bool NoColour() {
    return false;
}
const ConsoleDevice unseenConsoleDevice = {
    .readCode = NoKey,
    .present = NoScreen,
    .bell = NoScreen,
    .wait = NoWait,
    .isColour = NoColour,
    .keyWaiting = nullptr,
    .watchKeys = nullptr,
};

// Tells on standard error what failed and why, if anything did. The words
// name printers, files and folders as the user gave them, so they are
// quoted: a name cannot act on the terminal.
void TellExplanation() {
    if (programEndExplanation[0] != '\0')
        std::fprintf(stderr, "penwick: %s\n", Quoted(programEndExplanation).text);
}

// --calibrate: the alignment page without the screens; a failure is told
// on standard output, as the failure rule has it.
int RunCalibrationPage(const PrinterSetting& printer) {
    int status = RunCalibration(&unseenConsoleDevice, printer.page.formLines);
    TellExplanation();
    if (!programEndMessage.Empty()) {
        WriteAll(STDOUT_FILENO, programEndMessage.Data(), programEndMessage.Length());
        WriteAll(STDOUT_FILENO, "\r\n", 2);
    }
    return status;
}

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that
// nothing opened later (the printer, a copy file) takes one of their
// numbers and receives what is meant for standard output or error. False
// when even that fails.
bool FillClosedStandardDescriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        // The lowest free number is fd itself, the lower ones being open.
        int opened = open("/dev/null", O_RDWR | O_NOCTTY);
        if (opened != fd) return false;
    }
    return true;
}

// Runs the forms on the controlling terminal and gives it back; returns the
// exit status.
int RunOnTerminal() {
    std::setlocale(LC_ALL, "");
    std::signal(SIGPIPE, SIG_IGN);
    const char* error = nullptr;
    if (!StartTerminal(&error)) {
        std::fprintf(stderr, "penwick: %s\n", Quoted(error).text);  // it may name TERM
        return kExitNoTerminal;
    }
    // Whatever way the program leaves, the terminal is given back.
    std::atexit(GiveBackTerminal);
    standardOutput = {STDOUT_FILENO, StandardOutputIsTerminal()};
    int status = 0;
    try {
        status = RunProgram(&terminalConsoleDevice);
    } catch (...) {
        StopTerminal();
        throw;
    }
    // After an early end the keys typed ahead meant the form, not the shell.
    if (status != 0) DropTypedAhead();
    // The program's screen is gone once the terminal is restored, so what
    // it said last is said again in the shell.
    StopTerminal(programEndMessage.View());
    // Then, in words, what failed and why; standard output keeps only the
    // failure message.
    TellExplanation();
    if (!programEndMessage.Empty() && status != kExitBreak && !standardOutput.isConsole) {
        // The failure message goes to standard output too, like the copied lines.
        WriteAll(STDOUT_FILENO, programEndMessage.Data(), programEndMessage.Length());
        WriteAll(STDOUT_FILENO, "\r\n", 2);
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything else is opened.
    if (!FillClosedStandardDescriptors()) return kExitNoTerminal;
    // Messages quote paths and names in the user's character set.
    std::setlocale(LC_CTYPE, "");
    Options options;
    if (int status = ParseOptions(argc, argv, &options); status >= 0) return status;
    if (options.list) return ListPrinters(stdout, "/dev");
    PrinterSetting printer{};
    ResetFormLayout();
    if (int status = ResolveSettings(options, &printer, &formLayout); status >= 0) return status;
    ConfigurePrinter(printer);
    if (options.calibrate) return RunCalibrationPage(printer);
    return RunOnTerminal();
}
