// Outside text (paths, names, settings values) made safe to quote in a
// message: nothing in it can move the cursor, set a terminal's title,
// reorder what follows or hide.
#pragma once

#include <cstddef>
#include <string_view>

// Writes text into out, NUL-terminated, with every byte of a C0 control,
// DEL, a C1 control, a sequence the locale cannot decode, U+FEFF and the
// other zero-width and bidirectional marks written \xHH; the rest as it
// is. What does not fit in size is cut at a whole character or escape.
// Returns the bytes written, without the NUL.
size_t QuoteText(std::string_view text, char* out, size_t size);

// QuoteText into a buffer of its own, for one message:
// std::fprintf(stderr, "cannot read %s\n", Quoted(path).text).
struct Quoted {
    explicit Quoted(std::string_view outside) { QuoteText(outside, text, sizeof text); }
    char text[4096];
};
