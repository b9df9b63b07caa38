// The papers a page printer's job may ask for, and how many lines fit on one.
#include "printer/page_layout.h"

#include <paper.h>
#include <strings.h>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>

namespace {

constexpr double kPointsPerMm = 72.0 / 25.4;
constexpr double kLinePoints = 12.0;  // 6 lines per inch
constexpr int kMostPageLines = 255;
constexpr double kLongestSideMm = 10000.0;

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

// A unit a custom paper's sides may be given in.
struct MediaUnit {
    const char* name;
    double mm;
};

constexpr MediaUnit kMediaUnits[] = {
    {"mm", 1.0},
    {"cm", 10.0},
    {"in", 25.4},
    {"pt", 25.4 / 72},
};

constexpr char kCustomPrefix[] = "Custom.";
constexpr size_t kCustomPrefixLength = sizeof kCustomPrefix - 1;

// The paper used for the page length when none is named.
constexpr double kDefaultHeightMm = 279.4;  // Letter

// A "Custom.WIDTHxHEIGHTunit" paper's height in mm; 0 when text is not one.
double CustomMediaHeightMm(const char* text) {
    if (strncasecmp(text, kCustomPrefix, kCustomPrefixLength) != 0) return 0;
    double width = 0;
    const char* end = ReadPlainDecimal(text + kCustomPrefixLength, &width);
    if (end == nullptr || (*end != 'x' && *end != 'X')) return 0;
    double height = 0;
    end = ReadPlainDecimal(end + 1, &height);
    if (end == nullptr) return 0;
    double mmPerUnit = 0;
    for (const MediaUnit& unit : kMediaUnits)
        if (std::strcmp(end, unit.name) == 0) mmPerUnit = unit.mm;
    if (mmPerUnit == 0 || !(width > 0) || !(height > 0) || height * mmPerUnit > kLongestSideMm)
        return 0;
    return height * mmPerUnit;
}

// The known paper names, then the custom form, between lead and tail;
// joiner goes before the custom form.
void FormatMediaNames(char* out, size_t size, std::string_view lead, std::string_view joiner,
                      std::string_view tail) {
    size_t used = 0;
    auto append = [&](std::string_view part) {
        if (used < size)
            used += static_cast<size_t>(std::snprintf(out + used, size - used, "%.*s",
                                                      static_cast<int>(part.size()), part.data()));
    };
    append(lead);
    for (size_t i = 0; i < std::size(kMedia); ++i) {
        if (i > 0) append(", ");
        append(kMedia[i].name);
    }
    append(joiner);
    append("Custom.WIDTHxHEIGHT with ");
    for (size_t i = 0; i < std::size(kMediaUnits); ++i) {
        if (i > 0) append(i + 1 < std::size(kMediaUnits) ? ", " : " or ");
        append(kMediaUnits[i].name);
    }
    append(tail);
}

// "Custom.WxHpt" for a paper of that size in points, six digits at most as
// %g writes them, in any locale; false when it does not fit.
bool CustomMediaName(double widthPoints, double heightPoints, char* media, size_t size) {
    char name[64] = "Custom.";
    char* end = name + std::strlen(name);
    char* last = name + sizeof name - 3;
    auto width = std::to_chars(end, last, widthPoints, std::chars_format::general, 6);
    if (width.ec != std::errc{} || width.ptr == last) return false;
    *width.ptr = 'x';
    auto height = std::to_chars(width.ptr + 1, last, heightPoints, std::chars_format::general, 6);
    if (height.ec != std::errc{}) return false;
    std::memcpy(height.ptr, "pt", 3);
    if (CustomMediaHeightMm(name) == 0 || std::strlen(name) >= size) return false;
    std::memcpy(media, name, std::strlen(name) + 1);
    return true;
}

}  // namespace

const char* ReadPlainDecimal(const char* text, double* value) {
    const char* end = text;
    int digits = 0;
    int points = 0;
    for (; (*end >= '0' && *end <= '9') || *end == '.'; ++end)
        (*end == '.' ? points : digits) += 1;
    if (digits == 0 || points > 1) return nullptr;
    // The scan has kept out what from_chars would take beyond plain
    // decimals: a sign, "inf", "nan".
    auto [stop, error] = std::from_chars(text, end, *value, std::chars_format::fixed);
    if (error != std::errc{} || stop != end) return nullptr;
    return end;
}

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
    std::memcpy(media, kCustomPrefix, kCustomPrefixLength);
    std::memcpy(media + kCustomPrefixLength, text + kCustomPrefixLength,
                length - kCustomPrefixLength + 1);
    return true;
}

bool SystemMediaName(char* media, size_t size) {
    paperinit();
    char* name = systempapername();
    bool found = false;
    if (const paper* info = name != nullptr ? paperinfo(name) : nullptr; info != nullptr) {
        for (const Media& known : kMedia) {
            if (strcasecmp(papername(info), known.name) == 0) {
                found = std::snprintf(media, size, "%s", known.name) < static_cast<int>(size);
                break;
            }
        }
        if (!found) found = CustomMediaName(paperpswidth(info), paperpsheight(info), media, size);
    }
    std::free(name);  // NOLINT(cppcoreguidelines-no-malloc): libpaper's allocation
    paperdone();
    if (!found && size > 0) media[0] = '\0';
    return found;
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
    static char names[160];
    if (names[0] == '\0') FormatMediaNames(names, sizeof names, "", " or ", "");
    return names;
}

const char* MediaNamesHelp() {
    static char help[200];
    if (help[0] == '\0')
        FormatMediaNames(help, sizeof help, "  MEDIA                ",
                         ", or\n                       ", "\n");
    return help;
}
