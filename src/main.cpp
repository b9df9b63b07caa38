// penwick: a typewriter for pre-printed forms on a terminal and a printer.
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "forms/copy_file.h"
#include "forms/program_driver.h"
#include "platform/failure.h"
#include "platform/printer.h"
#include "platform/write_all.h"
#include "terminal/terminal.h"

namespace {

constexpr int kExitUsage = 2;
constexpr int kExitNoTerminal = 1;

void PrintUsage(FILE* out) {
    std::fputs("usage: penwick [--printer TARGET] [--help] [--version]\n", out);
}

// Restores the terminal at exit, for an end that bypasses main's return.
void GiveBackTerminal() {
    StopTerminal();
}

void PrintHelp() {
    PrintUsage(stdout);
    std::fputs(
        "\n"
        "Types one line at a time on an 80 x 25 form screen and sends each line to\n"
        "the printer when Enter is pressed.\n"
        "\n"
        "  --printer TARGET     where the lines go (else $PENWICK_PRINTER):\n",
        stdout);
    std::fputs(PrinterTargetHelp(), stdout);
    std::fputs(
        "  --help               show this text and exit\n"
        "  --version            show the version and exit\n",
        stdout);
}

// What the command line asks for.
struct Options {
    const char* printer;  // --printer TARGET, or null
};

// Reads the command line. Returns -1 to go on, or the exit status when the
// command line has been answered already (--help, --version, a usage error).
int ParseOptions(int argc, char** argv, Options* options) {
    *options = {};
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--help") == 0) {
            PrintHelp();
            return 0;
        }
        if (std::strcmp(arg, "--version") == 0) {
            std::printf("penwick %s\n", PENWICK_VERSION);
            return 0;
        }
        if (std::strcmp(arg, "--printer") == 0) {
            if (i + 1 == argc) {
                std::fputs("penwick: --printer needs a TARGET\n", stderr);
                PrintUsage(stderr);
                return kExitUsage;
            }
            options->printer = argv[++i];
        } else if (std::strncmp(arg, "--printer=", 10) == 0) {
            options->printer = arg + 10;
        } else {
            std::fprintf(stderr, "penwick: unknown option '%s'\n", arg);
            PrintUsage(stderr);
            return kExitUsage;
        }
    }
    return -1;
}

// Runs the forms on the controlling terminal and gives it back; returns the
// exit status.
int RunOnTerminal() {
    std::setlocale(LC_ALL, "");
    std::signal(SIGPIPE, SIG_IGN);
    const char* error = nullptr;
    if (!StartTerminal(&error)) {
        std::fprintf(stderr, "penwick: %s\n", error);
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
    // The program's screen is gone once the terminal is restored, so what
    // it said last is said again in the shell.
    StopTerminal(programEndMessage.View());
    // Then, in words, what failed and why; standard output keeps only the
    // failure message.
    if (programEndExplanation[0] != '\0')
        std::fprintf(stderr, "penwick: %s\n", programEndExplanation);
    if (!programEndMessage.Empty() && status != kExitBreak && !standardOutput.isConsole) {
        // The failure message goes to standard output too, like the copied lines.
        WriteAll(STDOUT_FILENO, programEndMessage.Data(), programEndMessage.Length());
        WriteAll(STDOUT_FILENO, "\r\n", 2);
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (int status = ParseOptions(argc, argv, &options); status >= 0) return status;
    const char* target = options.printer;
    if (target == nullptr) target = std::getenv("PENWICK_PRINTER");
    PrinterSetting printer{};
    if (!ParsePrinterTarget(target, &printer)) {
        std::fprintf(stderr, "penwick: cannot understand the printer '%s'\n",
                     target != nullptr ? target : "");
        PrintUsage(stderr);
        return kExitUsage;
    }
    ConfigurePrinter(printer);
    return RunOnTerminal();
}
