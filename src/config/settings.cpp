// The settings file and the values that the command line shares with it.
#include "config/settings.h"

#include <strings.h>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "printer/page_layout.h"

namespace {

constexpr double kMaxOffsetMm = 50.0;
constexpr int kMaxFormLines = 255;

// Copies text without its leading and trailing blanks; false when too long.
bool CopyTrimmed(const char* begin, const char* end, char* out, size_t size) {
    while (begin < end && (*begin == ' ' || *begin == '\t'))
        ++begin;
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r' || end[-1] == '\n'))
        --end;
    size_t length = static_cast<size_t>(end - begin);
    if (length >= size) return false;
    std::memcpy(out, begin, length);
    out[length] = '\0';
    return true;
}

// The names of the profiles a file has, for the message of an unknown one.
struct ProfileNames {
    char text[256];  // "a, b, c"
    int count;
};

void AddProfileName(ProfileNames* names, const char* name) {
    size_t used = std::strlen(names->text);
    std::snprintf(names->text + used, sizeof names->text - used, "%s%s",
                  names->count > 0 ? ", " : "", name);
    ++names->count;
}

// Applies one `name = value` of the file to values; false with the reason.
bool ApplySetting(const char* name, const char* value, SettingValues* values, char* reason,
                  size_t size) {
    if (std::strcmp(name, "printer") == 0) {
        PrinterSetting ignored{};
        if (!ParsePrinterTarget(value, &ignored)) {
            std::snprintf(reason, size, "cannot understand the printer '%.200s'", value);
            return false;
        }
        // ParsePrinterTarget took it, so it fits.
        values->printer.emplace();
        std::memcpy(values->printer->text, value, std::strlen(value) + 1);
    } else if (std::strcmp(name, "page") == 0) {
        bool page = false;
        if (!ParseYesNo(value, &page)) {
            std::snprintf(reason, size, "page takes yes or no, not '%.200s'", value);
            return false;
        }
        values->page = page;
    } else if (std::strcmp(name, "offset") == 0) {
        OffsetMm offset{};
        if (!ParseOffset(value, &offset.left, &offset.top)) {
            std::snprintf(reason, size,
                          "offset takes LEFT,TOP in millimetres, each 0 to 50, not '%.200s'",
                          value);
            return false;
        }
        values->offset = offset;
    } else if (std::strcmp(name, "media") == 0) {
        MediaName media{};
        if (!ParseMediaName(value, media.text, sizeof media.text)) {
            std::snprintf(reason, size, "unknown media '%.200s' (%s)", value, KnownMediaNames());
            return false;
        }
        values->media = media;
    } else if (std::strcmp(name, "form-lines") == 0) {
        int lines = 0;
        if (!ParseFormLines(value, &lines)) {
            std::snprintf(reason, size, "form-lines takes 1 to 255, not '%.200s'", value);
            return false;
        }
        values->formLines = lines;
    } else {
        std::snprintf(reason, size,
                      "unknown setting '%s' (the settings are printer, page, offset, media and "
                      "form-lines)",
                      name);
        return false;
    }
    return true;
}

}  // namespace

bool SettingsFilePath(char* path, size_t size) {
    // A relative XDG_CONFIG_HOME is to be ignored.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') {
        return std::snprintf(path, size, "%s/penwick/penwick.conf", config) <
               static_cast<int>(size);
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') return false;
    return std::snprintf(path, size, "%s/.config/penwick/penwick.conf", home) <
           static_cast<int>(size);
}

bool ReadSettingsFile(const char* path, const char* form, SettingValues* values,
                      SettingsError* error) {
    bool wantForm = form != nullptr && form[0] != '\0';
    FILE* file = std::fopen(path, "r");
    if (file == nullptr) {
        if (errno == ENOENT || errno == ENOTDIR) {
            if (!wantForm) return true;
            std::snprintf(error->text, sizeof error->text,
                          "there is no form '%s': there is no settings file %s", form, path);
            return false;
        }
        std::snprintf(error->text, sizeof error->text, "cannot read %s: %s", path,
                      std::strerror(errno));
        return false;
    }
    // The values of the chosen profile apply after all the common ones.
    SettingValues profile{};
    bool inSection = false;  // past the first [NAME] line
    bool inChosen = false;   // in a section of the chosen profile
    bool formFound = false;
    ProfileNames names{};
    char line[1024];
    int number = 0;
    bool ok = true;
    while (ok && std::fgets(line, sizeof line, file) != nullptr) {
        ++number;
        char reason[400] = "";
        size_t length = std::strlen(line);
        if (length == sizeof line - 1 && line[length - 1] != '\n') {
            std::snprintf(reason, sizeof reason, "the line is longer than %d bytes",
                          static_cast<int>(sizeof line) - 2);
            ok = false;
        }
        const char* start = line;
        while (*start == ' ' || *start == '\t')
            ++start;
        if (ok && (*start == '#' || *start == '\0' || *start == '\n' || *start == '\r')) continue;
        if (ok && *start == '[') {
            const char* close = std::strchr(start, ']');
            char name[128];
            char rest[8];
            if (close == nullptr || !CopyTrimmed(start + 1, close, name, sizeof name) ||
                name[0] == '\0' || !CopyTrimmed(close + 1, line + length, rest, sizeof rest) ||
                rest[0] != '\0') {
                std::snprintf(reason, sizeof reason, "a profile line is [NAME]");
                ok = false;
            } else {
                inSection = true;
                inChosen = wantForm && std::strcmp(name, form) == 0;
                formFound = formFound || inChosen;
                AddProfileName(&names, name);
            }
        } else if (ok) {
            const char* equals = std::strchr(start, '=');
            char name[64];
            char value[512];
            if (equals == nullptr || !CopyTrimmed(start, equals, name, sizeof name) ||
                name[0] == '\0' || !CopyTrimmed(equals + 1, line + length, value, sizeof value)) {
                std::snprintf(reason, sizeof reason, "not a 'name = value' line");
                ok = false;
            } else {
                // Every line is checked; only the common ones and the
                // chosen profile's apply.
                SettingValues scratch{};
                SettingValues* target = !inSection ? values : (inChosen ? &profile : &scratch);
                ok = ApplySetting(name, value, target, reason, sizeof reason);
            }
        }
        if (!ok) std::snprintf(error->text, sizeof error->text, "%s:%d: %s", path, number, reason);
    }
    if (ok && std::ferror(file)) {
        std::snprintf(error->text, sizeof error->text, "cannot read %s: %s", path,
                      std::strerror(errno));
        ok = false;
    }
    std::fclose(file);
    if (!ok) return false;
    if (wantForm && !formFound) {
        if (names.count == 0) {
            std::snprintf(error->text, sizeof error->text, "there is no form '%s': %s has none",
                          form, path);
        } else {
            std::snprintf(error->text, sizeof error->text,
                          "there is no form '%s' in %s; it has: %s", form, path, names.text);
        }
        return false;
    }
    OverlaySettings(profile, values);
    return true;
}

void OverlaySettings(const SettingValues& over, SettingValues* under) {
    if (over.printer) under->printer = over.printer;
    if (over.page) under->page = over.page;
    if (over.offset) under->offset = over.offset;
    if (over.media) under->media = over.media;
    if (over.formLines) under->formLines = over.formLines;
}

bool ParseYesNo(const char* text, bool* value) {
    static const char* const kYes[] = {"yes", "true", "on", "1"};
    static const char* const kNo[] = {"no", "false", "off", "0"};
    for (const char* word : kYes) {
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
    for (int i = 0; i < 2; ++i) {
        while (*cursor == ' ')
            ++cursor;
        cursor = ReadPlainDecimal(cursor, &parts[i]);
        if (cursor == nullptr || parts[i] > kMaxOffsetMm) return false;
        while (*cursor == ' ')
            ++cursor;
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
    if (length == 0 || length > 3 || text[0] < '0' || text[0] > '9') return false;
    int value = 0;
    auto [end, error] = std::from_chars(text, text + length, value);
    if (error != std::errc{} || end != text + length || value < 1 || value > kMaxFormLines)
        return false;
    *lines = value;
    return true;
}

PageSetting PageSettingFor(const SettingValues& values, bool spooler) {
    PageSetting page{};
    page.holdPages = values.page.value_or(false);
    if (values.formLines) page.formLines = *values.formLines;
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
        std::memcpy(page.media, paper, sizeof page.media);
    }
    if (!values.formLines) page.formLines = PageLinesFor(paper, page.topPoints);
    return page;
}
