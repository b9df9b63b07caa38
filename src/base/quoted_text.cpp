// Outside text made safe to quote: decoded in the locale, the characters
// that act or hide written as the bytes that encode them.
#include "base/quoted_text.h"

#include <cstring>
#include <cwchar>

namespace {

// Characters that show nothing themselves but change what a terminal
// does, or hide or reorder the text around them.
struct CharacterRange {
    wchar_t first;
    wchar_t last;
};

constexpr CharacterRange kActingCharacters[] = {
    {0x00, 0x1F},      // C0 controls
    {0x7F, 0x9F},      // DEL and the C1 controls
    {0x061C, 0x061C},  // Arabic letter mark
    {0x180E, 0x180E},  // Mongolian vowel separator
    {0x200B, 0x200F},  // zero-width space, joiners, left-to-right and right-to-left marks
    {0x2028, 0x202E},  // line and paragraph separators, bidirectional embeddings
    {0x2060, 0x206F},  // word joiner, invisible operators, bidirectional isolates
    {0xFEFF, 0xFEFF},  // zero-width no-break space, the byte-order mark
    {0xFFF9, 0xFFFB},  // interlinear annotation marks
};

bool Acts(wchar_t character) {
    for (const CharacterRange& range : kActingCharacters)
        if (character >= range.first && character <= range.last) return true;
    return false;
}

// Appends bytes to out when they fit whole; false when they do not.
bool Put(const char* bytes, size_t count, char* out, size_t size, size_t* used) {
    if (*used + count >= size) return false;
    std::memcpy(out + *used, bytes, count);
    *used += count;
    return true;
}

bool PutEscaped(const char* bytes, size_t count, char* out, size_t size, size_t* used) {
    static const char kHex[] = "0123456789ABCDEF";
    if (*used + 4 * count >= size) return false;
    for (size_t i = 0; i < count; ++i) {
        auto byte = static_cast<unsigned char>(bytes[i]);
        const char escape[4] = {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xF]};
        Put(escape, sizeof escape, out, size, used);
    }
    return true;
}

}  // namespace

size_t QuoteText(std::string_view text, char* out, size_t size) {
    if (size == 0) return 0;
    size_t used = 0;
    std::mbstate_t state{};
    size_t at = 0;
    bool fits = true;
    while (fits && at < text.size()) {
        wchar_t character = 0;
        size_t length = std::mbrtowc(&character, text.data() + at, text.size() - at, &state);
        if (length == 0) length = 1;  // a NUL byte
        if (length == static_cast<size_t>(-1) || length == static_cast<size_t>(-2)) {
            // Not a character of this locale: one byte at a time.
            state = {};
            fits = PutEscaped(text.data() + at, 1, out, size, &used);
            ++at;
            continue;
        }
        const char* bytes = text.data() + at;
        fits = (character == 0 || Acts(character)) ? PutEscaped(bytes, length, out, size, &used)
                                                   : Put(bytes, length, out, size, &used);
        at += length;
    }
    out[used] = '\0';
    return used;
}
