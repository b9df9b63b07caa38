// The printer setting: what --printer or PENWICK_PRINTER names, and the
// back-end that reaches it.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "platform/printer.h"
#include "platform/printer_backends.h"

namespace {

constexpr char kSocketScheme[] = "socket://";
constexpr char kSpoolerScheme[] = "cups:";

// True when text begins with prefix.
bool HasPrefix(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

bool ParsePrinterTarget(const char* text, PrinterSetting* setting) {
    if (text == nullptr) {
        *setting = {};
        setting->backend = &printerDefaultDeviceBackend;
        std::memcpy(setting->target, kDefaultPrinterDevices, sizeof kDefaultPrinterDevices);
        return true;
    }
    if (*text == '\0' || std::strlen(text) >= sizeof setting->target) return false;
    *setting = {};
    if (HasPrefix(text, kSocketScheme)) {
        char host[sizeof setting->target];
        int port = 0;
        if (!SplitSocketTarget(text + std::strlen(kSocketScheme), host, sizeof host, &port))
            return false;
        setting->backend = &printerSocketBackend;
        bool bracket = std::strchr(host, ':') != nullptr;  // an IPv6 address
        std::snprintf(setting->target, sizeof setting->target, bracket ? "[%s]:%d" : "%s:%d", host,
                      port);
        return true;
    }
    if (HasPrefix(text, kSpoolerScheme)) {
        const char* queue = text + std::strlen(kSpoolerScheme);
        if (*queue != '\0' && !SpoolerQueueNameIsValid(queue)) return false;
        setting->backend = &printerSpoolerBackend;
        std::snprintf(setting->target, sizeof setting->target, "%s", queue);
        return true;
    }
    // Another scheme is a target of a kind not known here, not a file name.
    if (std::strstr(text, "://") != nullptr) return false;
    // Whatever exists and is not a plain file or folder is a device: a
    // character device, or a FIFO standing in for one.
    struct stat info {};
    bool device = stat(text, &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
    setting->backend = device ? &printerDeviceBackend : &printerFileBackend;
    std::snprintf(setting->target, sizeof setting->target, "%s", text);
    return true;
}

const char* PrinterTargetHelp() {
    return "  PATH                 a regular file (appended to) or a character device\n"
           "  socket://HOST[:PORT] a raw TCP printer (AppSocket), port 9100 by default\n"
           "  cups:QUEUE           a CUPS queue; cups: alone is the default destination\n"
           "                       (the server of CUPS_SERVER, client.conf or this host)\n"
           "  (no TARGET)          the first of /dev/usb/lp0 and /dev/lp0 that exists\n";
}
