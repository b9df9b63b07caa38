// Writes the key strings that the terminal front-end loads for each
// terminal type the key decoder's fuzz target tries, as a C++ table: a
// build step, so that the fuzz target needs neither curses nor terminfo
// and still decodes the strings of real terminal types. A type that is not
// installed gives an empty row.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "terminal/terminal_internal.h"

// Last: its capability macros would rename our fields.
#include <term.h>

namespace {

constexpr const char* kTerminalTypes[] = {"xterm-256color", "tmux-256color", "screen", "linux",
                                          "vt100",          "rxvt-unicode",  "putty"};

void WriteKeyString(const KeyString& key) {
    std::printf("        {\"");
    for (int i = 0; i < key.length; ++i)
        std::printf("\\x%02x", static_cast<unsigned char>(key.bytes[i]));
    std::printf("\", {%d, {%d, %d}}},\n", key.codes.count, key.codes.codes[0], key.codes.codes[1]);
}

}  // namespace

// Writes the table to the file that argv[1] names.
int main(int argc, char** argv) {
    if (argc != 2 || std::freopen(argv[1], "w", stdout) == nullptr) return 1;
    int devNull = open("/dev/null", O_RDWR);
    std::printf("// Written by key_strings_dump at build time.\n");
    std::printf("constexpr TypeKeyStrings kTypeKeyStrings[] = {\n");
    for (const char* type : kTerminalTypes) {
        std::printf("    {\"%s\", {\n", type);
        int status = 0;
        if (setupterm(type, devNull, &status) == OK) {
            ResetTerminalKeys();
            for (int i = 0; i < keyDecoder.keyCount; ++i)
                WriteKeyString(keyDecoder.keys[i]);
            del_curterm(cur_term);
        }
        std::printf("        {nullptr, {}},\n    }},\n");
    }
    std::printf("};\n");
    close(devNull);
    return std::fclose(stdout) == 0 ? 0 : 1;
}
