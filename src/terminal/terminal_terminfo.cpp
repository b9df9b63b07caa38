// The terminal type's entry, read through terminfo.
#include "terminal/terminal_terminfo.h"

#include <curses.h>
// Last: its capability macros (bell, lines, columns) would rename our fields.
#include <term.h>

#include <cstdint>
#include <cstring>

namespace {

// A row of the capability table: the terminfo name and the field it fills,
// a string or a flag.
struct CapabilityRow {
    const char* name;
    const char* TerminalCapabilities::*text;
    bool TerminalCapabilities::*flag;
};

using C = TerminalCapabilities;
constexpr CapabilityRow kCapabilityRows[] = {
    {"cup", &C::cup, nullptr},     {"hpa", &C::hpa, nullptr},     {"vpa", &C::vpa, nullptr},
    {"cuf", &C::cuf, nullptr},     {"cub", &C::cub, nullptr},     {"cuf1", &C::cuf1, nullptr},
    {"cub1", &C::cub1, nullptr},   {"cud1", &C::cud1, nullptr},   {"cuu1", &C::cuu1, nullptr},
    {"cud", &C::cud, nullptr},     {"cuu", &C::cuu, nullptr},     {"cr", &C::cr, nullptr},
    {"home", &C::home, nullptr},   {"el", &C::el, nullptr},       {"ech", &C::ech, nullptr},
    {"clear", &C::clear, nullptr}, {"rep", &C::rep, nullptr},     {"sgr0", &C::sgr0, nullptr},
    {"setaf", &C::setaf, nullptr}, {"setab", &C::setab, nullptr}, {"bold", &C::bold, nullptr},
    {"blink", &C::blink, nullptr}, {"rev", &C::rev, nullptr},     {"smacs", &C::smacs, nullptr},
    {"rmacs", &C::rmacs, nullptr}, {"bel", &C::bel, nullptr},     {"bce", nullptr, &C::bce},
    {"xenl", nullptr, &C::xenl},   {"am", nullptr, &C::am},       {"msgr", nullptr, &C::msgr},
};

}  // namespace

const char* TerminfoString(const char* capability) {
    const char* text = tigetstr(capability);
    // tigetstr says "not a string capability" with (char*)-1.
    if (text == nullptr || reinterpret_cast<intptr_t>(text) == -1) return nullptr;
    return text;
}

int StripPadding(const char* text, char* out, int capacity) {
    int length = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (c[0] == '$' && c[1] == '<') {
            const char* close = std::strchr(c, '>');
            if (close == nullptr) break;
            c = close;
            continue;
        }
        if (length < capacity) out[length] = *c;
        ++length;
    }
    return length;
}

void LoadTerminalCapabilities(TerminalCapabilities& caps) {
    int used = 0;
    for (const CapabilityRow& row : kCapabilityRows) {
        if (row.flag != nullptr) {
            caps.*row.flag = tigetflag(row.name) > 0;
            continue;
        }
        caps.*row.text = nullptr;
        const char* raw = TerminfoString(row.name);
        if (raw == nullptr || raw[0] == '\0') continue;
        char* at = caps.pool + used;
        int room = static_cast<int>(sizeof caps.pool) - used - 1;
        int length = StripPadding(raw, at, room);
        // One too long for what is left stays unused, as if absent.
        if (length > room) continue;
        at[length] = '\0';
        caps.*row.text = at;
        used += length + 1;
    }
    caps.sgr0EndsAcs = caps.sgr0 != nullptr && caps.rmacs != nullptr &&
                       std::strstr(caps.sgr0, caps.rmacs) != nullptr;
}
