// The small text helpers the settings readers share.
#pragma once

#include <string>
#include <string_view>

#include "base/quoted_text.h"

// Outside text as a message may show it.
inline std::string Q(std::string_view text) {
    return Quoted(text).text;
}

// text without its leading and trailing blanks (and a CR at its end).
inline std::string_view Trimmed(std::string_view text) {
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}
