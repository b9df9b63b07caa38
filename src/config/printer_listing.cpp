/*
 * Writes a plain-text report in three blocks: the printer devices under a folder, the CUPS queues,
 * and the printer each settings profile leads to. ListPrinters runs the blocks one after another
 * on the same stream. A block that cannot get its facts says so in the listing and returns, so a
 * silent scheduler or an unreadable settings file does not keep the other blocks from being
 * written. Only the stream itself decides the exit status, through FinishAnswer at the end.
 */
#include "config/printer_listing.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/quoted_text.h"
#include "config/options.h"
#include "config/settings_file.h"
#include "printer/printer_backends.h"

namespace {

// True for a name the printer drivers give their devices: lp and digits.
bool IsPrinterDeviceName(const char* name) {
    // The test for the end after "lp" is needed because a bare "lp" would pass the next line: span
    // and length would both be 0. For "lp10" they are 2 and 2, for "lp0x" 1 and 2.
    if (std::strncmp(name, "lp", 2) != 0 || name[2] == '\0') return false;
    return std::strspn(name + 2, "0123456789") == std::strlen(name + 2);
}

// The printer devices in folder, sorted; numbers in order (lp2 before lp10).
void AddDevicesIn(const std::string& folder, std::vector<std::string>* paths) {
    DIR* dir = opendir(folder.c_str());
    // A folder that cannot be opened adds nothing, so a system without a usb folder still gets its
    // other devices listed.
    if (dir == nullptr) return;
    std::vector<std::string> found;
    while (dirent* entry = readdir(dir)) {
        if (!IsPrinterDeviceName(entry->d_name)) continue;
        std::string path = folder;
        path += '/';
        path += entry->d_name;
        found.push_back(std::move(path));
    }
    closedir(dir);
    // One folder: the shorter number is the smaller one.
    std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
        // Plain string order would put lp10 before lp2, since '1' sorts before '2'; comparing
        // lengths first prevents that.
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    paths->insert(paths->end(), found.begin(), found.end());
}

// The devices to show: the ones looked for when no printer is named
// (present or not), then any other printer device present.
std::vector<std::string> DevicesToShow(const char* deviceFolder) {
    std::string folder = deviceFolder;
    // ListDevices tells the user that the first two lines are the defaults, so these two must stay
    // at the front and in this order, even when absent.
    std::vector<std::string> defaults = {folder + "/usb/lp0", folder + "/lp0"};
    std::vector<std::string> paths = defaults;
    std::vector<std::string> present;
    AddDevicesIn(folder + "/usb", &present);
    AddDevicesIn(folder, &present);
    // The scans find the defaults again when they exist. With usb/lp0, lp0 and lp1 present, only
    // lp1 is appended here.
    for (const std::string& path : present)
        if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
    return paths;
}

// What a device path is to this user.
std::string DeviceState(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return "not present";
    if (S_ISDIR(info.st_mode)) return "a folder, not a printer";
    // access asks about permission without opening the device. The lines below read the errno it
    // leaves, so no other call may come between.
    if (access(path.c_str(), W_OK) == 0) return "present; this user may open it";
    if (errno == EACCES) return "present; this user may not open it: join the group lp";
    return std::string("present; it cannot be opened: ") + std::strerror(errno);
}

void ListDevices(FILE* out, const char* deviceFolder) {
    std::fputs(
        "Devices (--printer PATH; with no printer named, the first of the first\n"
        "two that is present):\n",
        out);
    for (const std::string& path : DevicesToShow(deviceFolder))
        std::fprintf(out, "  %-20s %s\n", Quoted(path).text, DeviceState(path).c_str());
}

void ListQueues(FILE* out) {
    std::fputs("CUPS queues (--printer cups:QUEUE; cups: alone is the default):\n", out);
    // Being static, the array stays off the stack but is shared by all calls; only the first count
    // entries belong to the current answer.
    static SpoolerQueue queues[kSpoolerQueuesListed];
    char reason[128];
    int count = ListSpoolerQueues(queues, reason, sizeof reason);
    // A negative count means no answer, with the cause in reason; zero is a real answer from a
    // scheduler without queues.
    if (count < 0) {
        std::fprintf(out, "  none known: the scheduler does not answer. %s\n", Quoted(reason).text);
        return;
    }
    if (count == 0) std::fputs("  none: the scheduler has no queue\n", out);
    for (int i = 0; i < count; ++i) {
        std::string name = std::string("cups:") + Quoted(queues[i].name).text;
        std::string state = queues[i].reason[0] == '\0'
                                ? std::string("ready")
                                : std::string("not ready: ") + Quoted(queues[i].reason).text;
        if (queues[i].isDefault) state += " (the default)";
        std::fprintf(out, "  %-20s %s\n", name.c_str(), state.c_str());
    }
}

// The printer a profile (null: none, the top part's) prints on: its own,
// else PENWICK_PRINTER, which overrides the top part's, else the top part's.
std::string ProfilePrinter(const char* form) {
    FileSettings files{};
    SettingsError error;
    // The files are read afresh for each row, so a failure here costs only this row its printer,
    // shown as "?".
    if (!ReadSettingsFiles(form, &files, &error)) return "?";
    if (form != nullptr && files.profile.printer) return Quoted(files.profile.printer->text).text;
    if (const char* variable = std::getenv("PENWICK_PRINTER"); variable != nullptr)
        return std::string(Quoted(variable).text) + " (of PENWICK_PRINTER)";
    // The source is named only for a profile's row; in the row without a form the top part is the
    // setting itself.
    if (files.top.printer)
        return std::string(Quoted(files.top.printer->text).text) +
               (form != nullptr ? " (of the top part)" : "");
    return "none named: the devices above";
}

void ListProfiles(FILE* out) {
    std::fputs("Settings profiles (--form NAME):\n", out);
    std::vector<std::string> files;
    std::vector<std::string> profiles;
    SettingsError error;
    if (!ListSettingsProfiles(&files, &profiles, &error)) {
        std::fprintf(out, "  the settings files cannot be read: %s\n", error.text.c_str());
        return;
    }
    if (files.empty()) {
        std::fputs("  none: there is no settings file\n", out);
        return;
    }
    for (const std::string& file : files)
        std::fprintf(out, "  from %s\n", Quoted(file).text);
    std::fprintf(out, "  %-20s printer %s\n", "(no --form)", ProfilePrinter(nullptr).c_str());
    for (const std::string& profile : profiles)
        std::fprintf(out, "  %-20s printer %s\n", Quoted(profile).text,
                     ProfilePrinter(profile.c_str()).c_str());
}

}  // namespace

int ListPrinters(FILE* out, const char* deviceFolder) {
    ListDevices(out, deviceFolder);
    std::fputc('\n', out);
    ListQueues(out);
    std::fputc('\n', out);
    ListProfiles(out);
    // The results of the single writes are not looked at on the way, so this is where a full disk
    // or a closed pipe turns into status 1.
    return FinishAnswer(out) ? 0 : 1;
}
