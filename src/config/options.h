// The command line, PENWICK_PRINTER and the settings file, made into the
// printer setting of the run.
#pragma once

#include <cstdio>

#include "config/settings.h"
#include "layout/form_layout.h"
#include "platform/printer.h"

constexpr int kExitUsage = 2;

// What the command line asks for.
struct Options {
    SettingValues given;  // --printer, --page, --offset, --media, --form-lines
    const char* form;     // --form NAME, or null
    bool calibrate;       // --calibrate: print the alignment page and end
    bool list;            // --list: list what could be printed on and end
};

// Reads the command line with getopt_long. Returns -1 to go on, or the exit
// status when the command line has been answered already (--help,
// --version, a usage error).
int ParseOptions(int argc, char** argv, Options* options);

// Applies PENWICK_PRINTER and the settings files under the command line and
// checks what only goes together. Returns -1 to go on with *setting and the
// form's boxes and amount style laid over *layout, or the exit status of a
// usage error, which it has told on standard error.
int ResolveSettings(const Options& options, PrinterSetting* setting, FormLayout* layout);

// Ends an answer written to out (--help, --version, --list). False, said on
// standard error, when out did not take all of it: a text cut short is no
// answer.
bool FinishAnswer(FILE* out);
