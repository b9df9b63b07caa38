// The papers a page printer's job may ask for, and how many lines fit on one.
#include "printer/page_layout.h"

#include <strings.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr double kPointsPerMm = 72.0 / 25.4;
constexpr double kLinePoints = 12.0;  // 6 lines per inch
constexpr int kMostPageLines = 255;

// A paper the spooler knows by name.
struct Media {
    const char* name;  // as the spooler spells it
    double widthMm;
    double heightMm;
};

constexpr Media kMedia[] = {
    {"Letter", 215.9, 279.4},  {"Legal", 215.9, 355.6}, {"Executive", 184.15, 266.7},
    {"Tabloid", 279.4, 431.8}, {"A3", 297.0, 420.0},    {"A4", 210.0, 297.0},
    {"A5", 148.0, 210.0},
};

// The paper used for the page length when none is named.
constexpr double kDefaultHeightMm = 279.4;  // Letter

// A "Custom.WIDTHxHEIGHTunit" paper's height in mm; 0 when text is not one.
double CustomMediaHeightMm(const char* text) {
    if (strncasecmp(text, "Custom.", 7) != 0) return 0;
    const char* cursor = text + 7;
    char* end = nullptr;
    double width = std::strtod(cursor, &end);
    if (end == cursor || (*end != 'x' && *end != 'X')) return 0;
    cursor = end + 1;
    double height = std::strtod(cursor, &end);
    if (end == cursor) return 0;
    double mmPerUnit = 0;
    if (std::strcmp(end, "mm") == 0) mmPerUnit = 1;
    if (std::strcmp(end, "cm") == 0) mmPerUnit = 10;
    if (std::strcmp(end, "in") == 0) mmPerUnit = 25.4;
    if (std::strcmp(end, "pt") == 0) mmPerUnit = 25.4 / 72;
    if (mmPerUnit == 0 || !(width > 0) || !(height > 0) || height * mmPerUnit > 10000) return 0;
    return height * mmPerUnit;
}

}  // namespace

bool ParseMediaName(const char* text, char* media, size_t size) {
    for (const Media& known : kMedia) {
        if (strcasecmp(text, known.name) == 0) {
            std::snprintf(media, size, "%s", known.name);
            return true;
        }
    }
    size_t length = std::strlen(text);
    if (CustomMediaHeightMm(text) == 0 || length >= size) return false;
    // The spooler spells the prefix with a capital, whatever the user typed.
    std::memcpy(media, text, length + 1);
    const char prefix[] = "Custom";
    for (size_t i = 0; i + 1 < sizeof prefix; ++i)
        media[i] = prefix[i];
    return true;
}

double MediaHeightPoints(const char* media) {
    for (const Media& known : kMedia)
        if (strcasecmp(media, known.name) == 0) return known.heightMm * kPointsPerMm;
    return CustomMediaHeightMm(media) * kPointsPerMm;
}

int MillimetresToPoints(double mm) {
    return static_cast<int>(std::lround(mm * kPointsPerMm));
}

int PageLinesFor(const char* media, int topPoints) {
    // The whole lines that fit between the offset and the paper's bottom.
    double height = media[0] != '\0' ? MediaHeightPoints(media) : kDefaultHeightMm * kPointsPerMm;
    int lines = static_cast<int>(std::floor((height - topPoints) / kLinePoints + 1e-6));
    return lines < 1 ? 1 : (lines > kMostPageLines ? kMostPageLines : lines);
}

const char* KnownMediaNames() {
    return "Letter, Legal, Executive, Tabloid, A3, A4, A5 or Custom.WIDTHxHEIGHT with mm, cm, in "
           "or pt";
}

const char* MediaNamesHelp() {
    return "  MEDIA                Letter, Legal, Executive, Tabloid, A3, A4, A5, or\n"
           "                       Custom.WIDTHxHEIGHT with mm, cm, in or pt\n";
}
