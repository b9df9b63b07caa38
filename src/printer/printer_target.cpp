// The printer setting: what --printer or PENWICK_PRINTER names, and the
// back-end that reaches it.
#include <sys/stat.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/printer.h"
#include "printer/printer_backends.h"

namespace {

constexpr char kSocketScheme[] = "socket://";
constexpr char kSpoolerScheme[] = "cups:";
constexpr char kDeviceFolder[] = "/dev/";

// True when text begins with prefix.
bool HasPrefix(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The longest connect bound a socket:// target may ask for.
constexpr unsigned kMaxConnectSeconds = 3600;

// Why a contimeout value is refused, or null when it is taken: up to four
// digits and nothing else (no sign, blank or exponent), 1 to 3600.
const char* ReadConnectSeconds(std::string_view digits, PrinterSetting* setting) {
    constexpr const char* kRange = "contimeout takes whole seconds from 1 to 3600";
    if (digits.empty() || digits.size() > 4) return kRange;
    unsigned seconds = 0;
    const char* last = digits.data() + digits.size();
    auto [stop, err] = std::from_chars(digits.data(), last, seconds);
    if (err != std::errc() || stop != last) return kRange;
    if (seconds < 1 || seconds > kMaxConnectSeconds) return kRange;
    setting->connectLimitMs = static_cast<int>(seconds) * 1000;
    return nullptr;
}

// Reads the options of a socket:// device URI ("waiteof=..." and
// "contimeout=SECONDS", joined by '&'); why not, or null when all are taken.
const char* ParseSocketOptions(const char* query, PrinterSetting* setting) {
    if (*query == '\0') return "nothing follows the '?'";
    for (;;) {
        const char* end = std::strchr(query, '&');
        size_t length = end != nullptr ? static_cast<size_t>(end - query) : std::strlen(query);
        std::string_view option(query, length);
        if (option.substr(0, 8) == "waiteof=") {
            // The wait for the printer's acknowledgement at the end of a form
            // always applies; the option is taken for what CUPS URIs carry.
        } else if (option.substr(0, 11) == "contimeout=") {
            if (const char* why = ReadConnectSeconds(option.substr(11), setting); why != nullptr)
                return why;
        } else {
            return "the option is unknown (socket:// takes contimeout= and waiteof=)";
        }
        if (end == nullptr) break;
        query = end + 1;
    }
    return nullptr;
}

}  // namespace

namespace {

// No target: the first of the default devices that exists, looked for at
// every check.
void SetDefaultDevices(PrinterSetting* setting) {
    *setting = {};
    setting->backend = &printerDefaultDeviceBackend;
    std::memcpy(setting->target, kDefaultPrinterDevices, sizeof kDefaultPrinterDevices);
    std::snprintf(setting->shown, sizeof setting->shown, "device (%s)", kDefaultPrinterDevices);
}

// socket://HOST[:PORT], then what a CUPS device URI may carry: a slash, options.
bool ParseSocketTarget(const char* text, PrinterSetting* setting, const char** reason) {
    char address[sizeof setting->target];
    std::snprintf(address, sizeof address, "%s", text + std::strlen(kSocketScheme));
    if (char* query = std::strchr(address, '?'); query != nullptr) {
        *query = '\0';
        *reason = ParseSocketOptions(query + 1, setting);
        if (*reason != nullptr) return false;
    }
    if (size_t length = std::strlen(address); length > 0 && address[length - 1] == '/')
        address[length - 1] = '\0';
    char host[sizeof setting->target];
    int port = 0;
    if (!SplitSocketTarget(address, host, sizeof host, &port, reason)) return false;
    setting->backend = &printerSocketBackend;
    bool bracket = std::strchr(host, ':') != nullptr;  // an IPv6 address
    std::snprintf(setting->target, sizeof setting->target, bracket ? "[%s]:%d" : "%s:%d", host,
                  port);
    return true;
}

// cups:QUEUE, or cups: alone for the default destination.
bool ParseSpoolerTarget(const char* text, PrinterSetting* setting, const char** reason) {
    const char* queue = text + std::strlen(kSpoolerScheme);
    if (*queue != '\0' && !SpoolerQueueNameIsValid(queue)) {
        *reason = "a queue name has no blank, control character, '/', '#' or '\\'";
        return false;
    }
    setting->backend = &printerSpoolerBackend;
    std::snprintf(setting->target, sizeof setting->target, "%s", queue);
    return true;
}

// A path: whatever exists and is not a plain file or folder is a device (a
// character device, or a FIFO standing in for one); anything else a file.
void SetPathTarget(const char* text, PrinterSetting* setting) {
    struct stat info {};
    bool exists = stat(text, &info) == 0;
    bool device = exists && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
    setting->backend = device ? &printerDeviceBackend : &printerFileBackend;
    // A missing path in /dev is a printer not plugged in yet, never a plain
    // file to create there: it is looked for at every check, as the default
    // devices are (a ':' would split it into two candidates).
    if (!exists && HasPrefix(text, kDeviceFolder)) {
        setting->backend = std::strchr(text, ':') == nullptr ? &printerDefaultDeviceBackend
                                                             : &printerDeviceBackend;
    }
    std::snprintf(setting->target, sizeof setting->target, "%s", text);
}

}  // namespace

bool ParsePrinterTarget(const char* text, PrinterSetting* setting, const char** reason) {
    const char* ignored = nullptr;
    if (reason == nullptr) reason = &ignored;
    *reason = "";
    if (text == nullptr) {
        SetDefaultDevices(setting);
        return true;
    }
    if (*text == '\0') {
        *reason = "the name is empty";
        return false;
    }
    if (std::strlen(text) >= sizeof setting->target) {
        *reason = "the name is too long";
        return false;
    }
    *setting = {};
    std::snprintf(setting->shown, sizeof setting->shown, "%s", text);
    if (HasPrefix(text, kSocketScheme)) return ParseSocketTarget(text, setting, reason);
    if (HasPrefix(text, kSpoolerScheme)) return ParseSpoolerTarget(text, setting, reason);
    // Another scheme is a target of a kind not known here, not a file name.
    if (std::strstr(text, "://") != nullptr) {
        *reason = "the kind of printer is not known (socket:// and cups: are)";
        return false;
    }
    SetPathTarget(text, setting);
    return true;
}

const char* PrinterTargetHelp() {
    return "  PATH                 a regular file (appended to) or a character device\n"
           "  socket://HOST[:PORT] a raw TCP printer (AppSocket), port 9100 by default;\n"
           "                       ?contimeout=SECONDS bounds connecting (3 by default)\n"
           "  cups:QUEUE           a CUPS queue; cups: alone is the default destination\n"
           "                       (the server of CUPS_SERVER, client.conf or this host)\n"
           "  (no TARGET)          the first of /dev/usb/lp0 and /dev/lp0 that exists\n";
}
