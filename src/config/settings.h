// The settings that stay: printer, page mode, offset, media and form length
// from the command line, PENWICK_PRINTER and the settings files, and the
// printer setting they make.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "layout/form_layout.h"

#include "platform/printer.h"
#include "printer/page_layout.h"

// A printer as --printer takes it, NUL-terminated.
struct PrinterName {
    char text[256];
};
// Where column 1 of line 1 lands, from the paper's left and top edges.
struct OffsetMm {
    double left;  // 0..50
    double top;   // 0..50
};
// A known paper name, as the spooler spells it.
struct MediaName {
    char text[64];
};

// The boxes of one section of a settings file, in the order given.
struct FieldList {
    FormField fields[kMostFields];
    int fileLines[kMostFields];  // the settings file's line of each, for messages
    int count;
    std::string file;  // the settings file they are in
};

// One source's values: each is empty where the source does not give it.
struct SettingValues {
    std::optional<PrinterName> printer;
    std::optional<bool> page;  // held pages
    std::optional<OffsetMm> offset;
    std::optional<MediaName> media;
    std::optional<int> formLines;     // 1..255
    std::string formLinesFrom;        // where formLines was given, for messages
    std::optional<FieldList> fields;  // a section's fields replace the whole list below
    std::optional<unsigned char> fill;
    std::optional<Text<20>> wordsSuffix;
    std::optional<AmountGrouping> grouping;
    std::optional<Text<80>> dateFormat;
};

// Lays one source over another: each value that over gives replaces
// under's.
void OverlaySettings(const SettingValues& over, SettingValues* under);

// The value parsers the command line and the file share; false when the
// text is not a value of that kind.
bool ParseYesNo(const char* text, bool* value);
bool ParseOffset(const char* text, double* leftMm, double* topMm);
bool ParseFormLines(const char* text, int* lines);

// The layout the printer stream uses, from the settings that stand after
// every source has been applied. spooler: the printer is a cups: queue,
// the only kind whose jobs carry an offset and a paper.
PageSetting PageSettingFor(const SettingValues& values, bool spooler);
