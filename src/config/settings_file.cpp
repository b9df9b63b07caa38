// The settings files: finding them, reading them safely, and the rules of
// their lines.
#include "config/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "config/settings_fields.h"
#include "config/settings_text.h"
#include "printer/page_layout.h"

namespace {

constexpr size_t kMostFileBytes = size_t{1024} * 1024;
constexpr size_t kMostLineBytes = 1022;  // without the line end
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
constexpr char kFileInFolder[] = "/penwick/penwick.conf";

// What a value's reading needs to know of the file it is in.
struct ValueContext {
    std::string_view file;    // the settings file
    std::string_view folder;  // its folder
    int line;                 // the value's line
    bool firstOfSection;      // the first line of this key in its section
};

// One key of the file: its name and how its value is taken.
struct SettingKey {
    const char* name;
    bool (*apply)(const std::string& value, const ValueContext& context, SettingValues* values,
                  std::string* reason);
    bool repeats;  // may be given more than once in a section
};

// A printer path as the file means it: "~/" is the home folder, and a
// relative path is taken from the settings file's folder.
bool ResolvePrinterPath(const std::string& value, const ValueContext& context, std::string* path,
                        std::string* reason) {
    *path = value;
    bool scheme = value.rfind("socket://", 0) == 0 || value.rfind("cups:", 0) == 0 ||
                  value.find("://") != std::string::npos;
    if (scheme || value.empty() || value[0] == '/') return true;
    if (value.rfind("~/", 0) == 0) {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] != '/') {
            *reason = "the printer '" + Q(value) + "' needs HOME, and there is none";
            return false;
        }
        *path = std::string(home) + value.substr(1);
    } else {
        *path = std::string(context.folder) + "/" + value;
    }
    return true;
}

bool ApplyPrinter(const std::string& value, const ValueContext& context, SettingValues* values,
                  std::string* reason) {
    std::string path;
    if (!ResolvePrinterPath(value, context, &path, reason)) return false;
    PrinterSetting ignored{};
    const char* why = "";
    if (path.size() >= sizeof(PrinterName::text) ||
        !ParsePrinterTarget(path.c_str(), &ignored, &why)) {
        *reason = "cannot understand the printer '" + Q(value) + "'";
        if (path.size() >= sizeof(PrinterName::text)) {
            *reason += " (too long)";
        } else {
            *reason += std::string(": ") + why;
        }
        return false;
    }
    values->printer.emplace();
    std::memcpy(values->printer->text, path.c_str(), path.size() + 1);
    return true;
}

bool ApplyPage(const std::string& value, const ValueContext& /*context*/, SettingValues* values,
               std::string* reason) {
    bool page = false;
    if (!ParseYesNo(value.c_str(), &page)) {
        *reason = "page takes yes or no, not '" + Q(value) + "'";
        return false;
    }
    values->page = page;
    return true;
}

bool ApplyOffset(const std::string& value, const ValueContext& /*context*/, SettingValues* values,
                 std::string* reason) {
    OffsetMm offset{};
    if (!ParseOffset(value.c_str(), &offset.left, &offset.top)) {
        *reason = "offset takes LEFT,TOP in millimetres, each 0 to 50, not '" + Q(value) + "'";
        return false;
    }
    values->offset = offset;
    return true;
}

bool ApplyMedia(const std::string& value, const ValueContext& /*context*/, SettingValues* values,
                std::string* reason) {
    MediaName media{};
    if (!ParseMediaName(value.c_str(), media.text, sizeof media.text)) {
        *reason = "unknown media '" + Q(value) + "' (" + KnownMediaNames() + ")";
        return false;
    }
    values->media = media;
    return true;
}

bool ApplyFormLines(const std::string& value, const ValueContext& context, SettingValues* values,
                    std::string* reason) {
    int lines = 0;
    if (!ParseFormLines(value.c_str(), &lines)) {
        *reason = "form-lines takes 1 to 255, not '" + Q(value) + "'";
        return false;
    }
    values->formLines = lines;
    values->formLinesFrom = "form-lines at " + Q(context.file) + ":" + std::to_string(context.line);
    return true;
}

bool ApplyField(const std::string& value, const ValueContext& context, SettingValues* values,
                std::string* reason) {
    // A section's fields replace the whole list of the sections below it.
    if (context.firstOfSection) {
        values->fields.emplace();
        values->fields->count = 0;
        values->fields->file = context.file;
    }
    return AddField(value, context.line, &*values->fields, reason);
}

bool ApplyFill(const std::string& value, const ValueContext& /*context*/, SettingValues* values,
               std::string* reason) {
    unsigned char fill = 0;
    if (!ParseFill(value, &fill, reason)) return false;
    values->fill = fill;
    return true;
}

bool ApplyWordsSuffix(const std::string& value, const ValueContext& /*context*/,
                      SettingValues* values, std::string* reason) {
    Text<20> suffix;
    if (!ParseWordsSuffix(value, &suffix, reason)) return false;
    values->wordsSuffix = suffix;
    return true;
}

bool ApplyGrouping(const std::string& value, const ValueContext& /*context*/, SettingValues* values,
                   std::string* reason) {
    AmountGrouping grouping = AmountGrouping::kThousands;
    if (!ParseGrouping(value, &grouping, reason)) return false;
    values->grouping = grouping;
    return true;
}

bool ApplyDateFormat(const std::string& value, const ValueContext& /*context*/,
                     SettingValues* values, std::string* reason) {
    Text<80> format;
    if (!ParseDateFormat(value, &format, reason)) return false;
    values->dateFormat = format;
    return true;
}

constexpr SettingKey kSettingKeys[] = {
    {"printer", ApplyPrinter, false},
    {"page", ApplyPage, false},
    {"offset", ApplyOffset, false},
    {"media", ApplyMedia, false},
    {"form-lines", ApplyFormLines, false},
    {"field", ApplyField, true},
    {"fill", ApplyFill, false},
    {"words-suffix", ApplyWordsSuffix, false},
    {"grouping", ApplyGrouping, false},
    {"date-format", ApplyDateFormat, false},
};
constexpr size_t kKeyCount = std::size(kSettingKeys);

// "a, b and c": the keys, for the message of an unknown one.
std::string KeyNames() {
    std::string names;
    for (size_t i = 0; i < kKeyCount; ++i) {
        if (i > 0) names += i + 1 < kKeyCount ? ", " : " and ";
        names += kSettingKeys[i].name;
    }
    return names;
}

// A profile seen in a file, for the message of an unknown form.
struct ProfileSeen {
    std::string name;
    int line;
};

// What the reading of one file has seen so far.
struct FileReader {
    std::string path;
    std::string folder;
    const char* form;  // null: none chosen
    FileSettings* settings;
    std::vector<ProfileSeen> profiles;
    bool inTop = true;
    bool inChosen = false;
    SettingValues scratch;         // the values of a profile not chosen, checked only
    int keyLines[kKeyCount] = {};  // where each key was given in this section; 0: not yet
};

// A `[NAME]` line.
bool ReadProfileLine(std::string_view line, int number, FileReader* reader, std::string* reason) {
    size_t close = line.find(']');
    std::string_view name =
        close == std::string_view::npos ? "" : Trimmed(line.substr(1, close - 1));
    if (name.empty() || !Trimmed(line.substr(close + 1)).empty()) {
        *reason = "a profile line is [NAME]";
        return false;
    }
    for (const ProfileSeen& seen : reader->profiles) {
        if (seen.name == name) {
            *reason = "the profile [" + Q(name) + "] is given twice in this file, on lines " +
                      std::to_string(seen.line) + " and " + std::to_string(number);
            return false;
        }
    }
    reader->profiles.push_back({std::string(name), number});
    reader->inTop = false;
    reader->inChosen = reader->form != nullptr && name == reader->form;
    std::fill(std::begin(reader->keyLines), std::end(reader->keyLines), 0);
    reader->scratch = {};
    return true;
}

// A `name = value` line.
bool ReadValueLine(std::string_view line, int number, FileReader* reader, std::string* reason) {
    size_t equals = line.find('=');
    std::string_view name = equals == std::string_view::npos ? "" : Trimmed(line.substr(0, equals));
    if (name.empty()) {
        *reason = "not a 'name = value' line";
        return false;
    }
    std::string value(Trimmed(line.substr(equals + 1)));
    for (size_t key = 0; key < kKeyCount; ++key) {
        if (name != kSettingKeys[key].name) continue;
        int first = reader->keyLines[key];
        if (first != 0 && !kSettingKeys[key].repeats) {
            *reason = std::string(name) + " is given twice in this section, on lines " +
                      std::to_string(first) + " and " + std::to_string(number);
            return false;
        }
        if (first == 0) reader->keyLines[key] = number;
        // Every line is checked; only the top part's and the chosen
        // profile's apply.
        SettingValues* target = reader->inTop      ? &reader->settings->top
                                : reader->inChosen ? &reader->settings->profile
                                                   : &reader->scratch;
        ValueContext context{reader->path, reader->folder, number, first == 0};
        return kSettingKeys[key].apply(value, context, target, reason);
    }
    *reason = "unknown setting '" + Q(name) + "' (the settings are " + KeyNames() + ")";
    return false;
}

// One line of the file, without its line end.
bool ReadLine(std::string_view line, int number, FileReader* reader, std::string* reason) {
    if (line.size() > kMostLineBytes) {
        *reason = "the line is longer than " + std::to_string(kMostLineBytes) + " bytes";
        return false;
    }
    if (line.find('\0') != std::string_view::npos) {
        *reason = "the line holds a NUL byte";
        return false;
    }
    std::string_view text = Trimmed(line);
    if (text.empty() || text[0] == '#' || text[0] == ';') return true;
    if (text[0] == '[') return ReadProfileLine(text, number, reader, reason);
    return ReadValueLine(text, number, reader, reason);
}

// Loads the whole file into text without ever waiting: a FIFO nobody
// writes, a device or a file too large is refused before a byte is read.
// missing: there is no such file, which is no error.
bool LoadFile(const std::string& path, std::string* text, bool* missing, SettingsError* error) {
    *missing = false;
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *missing = errno == ENOENT || errno == ENOTDIR;
        error->text = "cannot read " + Q(path) + ": " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    bool ok = fstat(fd, &info) == 0;
    if (!ok) error->text = "cannot read " + Q(path) + ": " + std::strerror(errno);
    if (ok && !S_ISREG(info.st_mode)) {
        error->text = Q(path) + " is not a regular file";
        ok = false;
    }
    if (ok && static_cast<size_t>(info.st_size) > kMostFileBytes) {
        error->text = Q(path) + " is larger than 1 MiB";
        ok = false;
    }
    char buffer[4096];
    while (ok) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error->text = "cannot read " + Q(path) + ": " + std::strerror(errno);
            ok = false;
        } else if (got == 0) {
            break;
        } else if (text->size() + static_cast<size_t>(got) > kMostFileBytes) {
            error->text = Q(path) + " is larger than 1 MiB";  // it grew while read
            ok = false;
        } else {
            text->append(buffer, static_cast<size_t>(got));
        }
    }
    close(fd);
    return ok;
}

// Reads one file's lines; false with error naming file and line.
bool ReadLines(std::string_view text, FileReader* reader, SettingsError* error) {
    if (text.substr(0, 3) == kByteOrderMark) text.remove_prefix(3);
    int number = 0;
    while (!text.empty()) {
        ++number;
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::string reason;
        if (!ReadLine(line, number, reader, &reason)) {
            error->text = Q(reader->path) + ":" + std::to_string(number) + ": " + reason;
            return false;
        }
    }
    return true;
}

// "a, b" or "a or b": for the message of an unknown form.
std::string Joined(const std::vector<std::string>& items, const char* separator) {
    std::string joined;
    for (const std::string& item : items)
        joined += (joined.empty() ? "" : separator) + Q(item);
    return joined;
}

std::string NoSuchForm(const char* form, const std::vector<std::string>& files,
                       const std::vector<std::string>& profiles) {
    std::string message = "there is no form '" + Q(form) + "'";
    if (files.empty()) {
        std::string user = UserSettingsFile();
        if (user.empty()) return "--form needs a settings file, and there is no HOME";
        return message + ": there is no settings file " + Q(user);
    }
    if (profiles.empty()) return message + ": " + Joined(files, " or ") + " has none";
    return message + " in " + Joined(files, " or ") +
           (files.size() > 1 ? "; they have: " : "; it has: ") + Joined(profiles, ", ");
}

}  // namespace

std::string UserSettingsFile() {
    // A relative XDG_CONFIG_HOME is to be ignored.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') return std::string(config) + kFileInFolder;
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') return {};
    return std::string(home) + "/.config" + kFileInFolder;
}

std::vector<std::string> SettingsFiles() {
    std::vector<std::string> files;
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    std::string_view list = dirs != nullptr && dirs[0] != '\0' ? dirs : "/etc/xdg";
    while (!list.empty()) {
        size_t colon = list.find(':');
        std::string_view folder = list.substr(0, colon);
        list.remove_prefix(colon == std::string_view::npos ? list.size() : colon + 1);
        // Relative folders are to be ignored, as XDG_CONFIG_HOME's is.
        if (!folder.empty() && folder[0] == '/')
            files.insert(files.begin(), std::string(folder) + kFileInFolder);
    }
    if (std::string user = UserSettingsFile(); !user.empty()) files.push_back(user);
    return files;
}

namespace {

// Reads every settings file that exists for the profile `form`: the files
// read and the profiles they have, in the order first seen.
bool ReadEveryFile(const char* form, FileSettings* settings, std::vector<std::string>* read,
                   std::vector<std::string>* profiles, SettingsError* error) {
    for (const std::string& path : SettingsFiles()) {
        std::string text;
        bool missing = false;
        if (!LoadFile(path, &text, &missing, error)) {
            if (!missing) return false;
            error->text.clear();
            continue;
        }
        FileReader reader{};
        reader.path = path;
        reader.folder = path.substr(0, path.rfind('/'));
        reader.form = form;
        reader.settings = settings;
        if (!ReadLines(text, &reader, error)) return false;
        read->push_back(path);
        for (const ProfileSeen& seen : reader.profiles) {
            if (std::find(profiles->begin(), profiles->end(), seen.name) == profiles->end())
                profiles->push_back(seen.name);
        }
    }
    return true;
}

}  // namespace

bool ReadSettingsFiles(const char* form, FileSettings* settings, SettingsError* error) {
    std::vector<std::string> read;
    std::vector<std::string> profiles;
    if (!ReadEveryFile(form, settings, &read, &profiles, error)) return false;
    if (form != nullptr && std::find(profiles.begin(), profiles.end(), form) == profiles.end()) {
        error->text = NoSuchForm(form, read, profiles);
        return false;
    }
    return true;
}

bool ListSettingsProfiles(std::vector<std::string>* files, std::vector<std::string>* profiles,
                          SettingsError* error) {
    FileSettings unused{};
    return ReadEveryFile(nullptr, &unused, files, profiles, error);
}
