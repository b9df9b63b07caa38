// The terminal types the terminal tests run on, and each one's test name.
#pragma once

#include <gtest/gtest.h>

#include <string>

// xterm-256color, tmux-256color, screen, linux and vt100.
inline auto TerminalTypes() {
    return ::testing::Values("xterm-256color", "tmux-256color", "screen", "linux", "vt100");
}

// A terminal type as a test name: xterm-256color becomes xterm_256color.
struct TerminalTypeName {
    std::string operator()(const ::testing::TestParamInfo<const char*>& instance) const {
        std::string name = instance.param;
        for (char& c : name) {
            if (c == '-') c = '_';
        }
        return name;
    }
};
