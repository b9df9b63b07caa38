// The values that the command line and the settings files share.
#include "config/settings.h"

#include <strings.h>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "printer/page_layout.h"

namespace {

// The bound itself is allowed: 50 passes and 50.1 does not, for each of the two distances.
constexpr double kMaxOffsetMm = 50.0;
constexpr int kMaxFormLines = 255;

}  // namespace

// What counts is whether a value was given, not what it is: a page of false in over replaces a
// page of true in under.
void OverlaySettings(const SettingValues& over, SettingValues* under) {
    if (over.printer) under->printer = over.printer;
    if (over.page) under->page = over.page;
    if (over.offset) under->offset = over.offset;
    if (over.media) under->media = over.media;
    // The length and its origin move together; otherwise the message of FieldsFitTheForm would
    // blame a source whose length no longer stands.
    if (over.formLines) {
        under->formLines = over.formLines;
        under->formLinesFrom = over.formLinesFrom;
    }
    if (over.fields) under->fields = over.fields;
    if (over.fill) under->fill = over.fill;
    if (over.wordsSuffix) under->wordsSuffix = over.wordsSuffix;
    if (over.grouping) under->grouping = over.grouping;
    if (over.dateFormat) under->dateFormat = over.dateFormat;
}

bool ParseYesNo(const char* text, bool* value) {
    static const char* const kYes[] = {"yes", "true", "on", "1"};
    static const char* const kNo[] = {"no", "false", "off", "0"};
    for (const char* word : kYes) {
        // Case is ignored but the whole word must match: "YES" is taken, "y" is not. When no word
        // matches, *value is left untouched.
        if (strcasecmp(text, word) == 0) {
            *value = true;
            return true;
        }
    }
    for (const char* word : kNo) {
        if (strcasecmp(text, word) == 0) {
            *value = false;
            return true;
        }
    }
    return false;
}

bool ParseOffset(const char* text, double* leftMm, double* topMm) {
    double parts[2] = {0, 0};
    const char* cursor = text;
    // For "3.5, 10" the first turn reads 3.5 and steps over the comma, the second skips the blank
    // and reads 10. The results are stored only after the end check, so "12, 60" changes neither
    // output.
    for (int i = 0; i < 2; ++i) {
        while (*cursor == ' ')
            ++cursor;
        cursor = ReadPlainDecimal(cursor, &parts[i]);
        if (cursor == nullptr || parts[i] > kMaxOffsetMm) return false;
        while (*cursor == ' ')
            ++cursor;
        // The test of i comes first so that the second turn does not move the cursor, which must
        // still point at the end of the text for the check below.
        if (i == 0 && *cursor++ != ',') return false;
    }
    if (*cursor != '\0') return false;
    *leftMm = parts[0];
    *topMm = parts[1];
    return true;
}

bool ParseFormLines(const char* text, int* lines) {
    // One to three digits: no sign, blank or point.
    size_t length = std::strlen(text);
    // from_chars would take a leading '-', so the first character is tested here. Three digits
    // make at most 999, which cannot overflow an int.
    if (length == 0 || length > 3 || text[0] < '0' || text[0] > '9') return false;
    int value = 0;
    auto [end, error] = std::from_chars(text, text + length, value);
    // The end check refuses "6a", where the conversion stops at the letter; the range check
    // refuses 0 and 256.
    if (error != std::errc{} || end != text + length || value < 1 || value > kMaxFormLines)
        return false;
    *lines = value;
    return true;
}

PageSetting PageSettingFor(const SettingValues& values, bool spooler) {
    PageSetting page{};
    page.holdPages = values.page.value_or(false);
    if (values.formLines) page.formLines = *values.formLines;
    // Without held pages no paper is looked up: a given form length still goes along, while offset
    // and media stay zero.
    if (!page.holdPages) return page;
    // The paper: the one a spooler's job names, else the system's.
    char paper[sizeof page.media] = "";
    if (values.media && spooler) {
        std::snprintf(paper, sizeof paper, "%s", values.media->text);
    } else {
        SystemMediaName(paper, sizeof paper);
    }
    if (spooler) {
        if (values.offset) {
            page.leftPoints = MillimetresToPoints(values.offset->left);
            page.topPoints = MillimetresToPoints(values.offset->top);
        }
        // paper was declared with the size of page.media, so the whole array is copied, terminator
        // included. A job thus names its paper even when that came from the system.
        std::memcpy(page.media, paper, sizeof page.media);
    }
    // A length given by the user wins over the computed one. This must follow the offset block,
    // because the computation takes topPoints, which stays 0 for a printer that is no queue.
    if (!values.formLines) page.formLines = PageLinesFor(paper, page.topPoints);
    return page;
}
