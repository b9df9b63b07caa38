// The settings that stay: printer, page mode, offset, media and form length
// from the command line, PENWICK_PRINTER and the settings file, and the
// printer setting they make.
//
// The file holds `name = value` lines, `#` comment lines and blank lines;
// a `[NAME]` line starts a profile whose values override the ones above the
// first profile when --form NAME chooses it.
#pragma once

#include <cstddef>

#include "platform/printer.h"
#include "printer/page_layout.h"

// One source's values; a flag says whether the source gave each one.
struct SettingValues {
    char printer[256];  // a TARGET as --printer takes it
    bool printerGiven;
    bool page;  // held pages
    bool pageGiven;
    double offsetLeftMm;  // 0..50
    double offsetTopMm;   // 0..50
    bool offsetGiven;
    char media[64];  // a known paper name
    bool mediaGiven;
    int formLines;  // 1..255
    bool formLinesGiven;
};

// Where a usage error is told: the message, without "penwick: " or a line end.
struct SettingsError {
    char text[512];
};

// The settings file's path: $XDG_CONFIG_HOME/penwick/penwick.conf, else
// ~/.config/penwick/penwick.conf. False when neither can be formed.
bool SettingsFilePath(char* path, size_t size);

// Reads the settings file for the profile `form` (null or empty: none) over
// values. A missing file leaves values as they were. False with error on an
// unreadable file, an unknown name or bad value (naming file and line), or
// a form the file does not have (listing the ones it has).
bool ReadSettingsFile(const char* path, const char* form, SettingValues* values,
                      SettingsError* error);

// The value parsers the command line and the file share; false when the
// text is not a value of that kind.
bool ParseYesNo(const char* text, bool* value);
bool ParseOffset(const char* text, double* leftMm, double* topMm);
bool ParseFormLines(const char* text, int* lines);

// The layout the printer stream uses, from the settings that stand after
// every source has been applied. spooler: the printer is a cups: queue,
// the only kind whose jobs carry an offset and a paper.
PageSetting PageSettingFor(const SettingValues& values, bool spooler);
