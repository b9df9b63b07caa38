// Code page 437 on a terminal that cannot show Unicode: the line and block
// glyphs as the terminal's alternate character set, the others as the
// nearest ASCII. Both go by the glyph's Unicode value, so cp437ToUnicode
// stays the one table of what each byte looks like.
#include "base/cp437.h"
#include "terminal/terminal_internal.h"

namespace {

// The ACS line each box-drawing glyph becomes, by the arms it has.
enum class Line : char {
    kHorizontal,
    kVertical,
    kTopLeft,
    kTopRight,
    kBottomLeft,
    kBottomRight,
    kTeeRight,  // ├: arms up, down and right
    kTeeLeft,   // ┤
    kTeeDown,   // ┬
    kTeeUp,     // ┴
    kCross,
    kBlock,
    kShade,
};

struct LineRow {
    char32_t unicode;
    Line line;
};

// Single, double and mixed lines alike: ACS has one kind of each.
constexpr LineRow kLineRows[] = {
    {0x2500, Line::kHorizontal},  {0x2550, Line::kHorizontal},  {0x2502, Line::kVertical},
    {0x2551, Line::kVertical},    {0x250C, Line::kTopLeft},     {0x2552, Line::kTopLeft},
    {0x2553, Line::kTopLeft},     {0x2554, Line::kTopLeft},     {0x2510, Line::kTopRight},
    {0x2555, Line::kTopRight},    {0x2556, Line::kTopRight},    {0x2557, Line::kTopRight},
    {0x2514, Line::kBottomLeft},  {0x2558, Line::kBottomLeft},  {0x2559, Line::kBottomLeft},
    {0x255A, Line::kBottomLeft},  {0x2518, Line::kBottomRight}, {0x255B, Line::kBottomRight},
    {0x255C, Line::kBottomRight}, {0x255D, Line::kBottomRight}, {0x251C, Line::kTeeRight},
    {0x255E, Line::kTeeRight},    {0x255F, Line::kTeeRight},    {0x2560, Line::kTeeRight},
    {0x2524, Line::kTeeLeft},     {0x2561, Line::kTeeLeft},     {0x2562, Line::kTeeLeft},
    {0x2563, Line::kTeeLeft},     {0x252C, Line::kTeeDown},     {0x2564, Line::kTeeDown},
    {0x2565, Line::kTeeDown},     {0x2566, Line::kTeeDown},     {0x2534, Line::kTeeUp},
    {0x2567, Line::kTeeUp},       {0x2568, Line::kTeeUp},       {0x2569, Line::kTeeUp},
    {0x253C, Line::kCross},       {0x256A, Line::kCross},       {0x256B, Line::kCross},
    {0x256C, Line::kCross},       {0x2588, Line::kBlock},       {0x2584, Line::kBlock},
    {0x258C, Line::kBlock},       {0x2590, Line::kBlock},       {0x2580, Line::kBlock},
    {0x2591, Line::kShade},       {0x2592, Line::kShade},       {0x2593, Line::kShade},
};

struct AsciiRow {
    char32_t unicode;
    char ascii;
};

// The nearest ASCII for the other glyphs above 126 and below 32.
constexpr AsciiRow kAsciiRows[] = {
    {0x263A, 'o'}, {0x263B, 'o'}, {0x2665, '*'}, {0x2666, '*'}, {0x2663, '*'}, {0x2660, '*'},
    {0x2022, '*'}, {0x25D8, '#'}, {0x25CB, 'o'}, {0x25D9, '#'}, {0x2642, '*'}, {0x2640, '*'},
    {0x266A, '*'}, {0x266B, '*'}, {0x263C, '*'}, {0x25BA, '>'}, {0x25C4, '<'}, {0x2195, '|'},
    {0x203C, '!'}, {0x00B6, 'P'}, {0x00A7, 'S'}, {0x25AC, '-'}, {0x21A8, '|'}, {0x2191, '^'},
    {0x2193, 'v'}, {0x2192, '>'}, {0x2190, '<'}, {0x221F, 'L'}, {0x2194, '-'}, {0x25B2, '^'},
    {0x25BC, 'v'}, {0x2302, '^'}, {0x00C7, 'C'}, {0x00FC, 'u'}, {0x00E9, 'e'}, {0x00E2, 'a'},
    {0x00E4, 'a'}, {0x00E0, 'a'}, {0x00E5, 'a'}, {0x00E7, 'c'}, {0x00EA, 'e'}, {0x00EB, 'e'},
    {0x00E8, 'e'}, {0x00EF, 'i'}, {0x00EE, 'i'}, {0x00EC, 'i'}, {0x00C4, 'A'}, {0x00C5, 'A'},
    {0x00C9, 'E'}, {0x00E6, 'a'}, {0x00C6, 'A'}, {0x00F4, 'o'}, {0x00F6, 'o'}, {0x00F2, 'o'},
    {0x00FB, 'u'}, {0x00F9, 'u'}, {0x00FF, 'y'}, {0x00D6, 'O'}, {0x00DC, 'U'}, {0x00A2, 'c'},
    {0x00A3, 'L'}, {0x00A5, 'Y'}, {0x20A7, 'P'}, {0x0192, 'f'}, {0x00E1, 'a'}, {0x00ED, 'i'},
    {0x00F3, 'o'}, {0x00FA, 'u'}, {0x00F1, 'n'}, {0x00D1, 'N'}, {0x00AA, 'a'}, {0x00BA, 'o'},
    {0x00BF, '?'}, {0x2310, '-'}, {0x00AC, '-'}, {0x00BD, '/'}, {0x00BC, '/'}, {0x00A1, '!'},
    {0x00AB, '<'}, {0x00BB, '>'}, {0x03B1, 'a'}, {0x00DF, 's'}, {0x0393, 'G'}, {0x03C0, 'p'},
    {0x03A3, 'S'}, {0x03C3, 's'}, {0x00B5, 'u'}, {0x03C4, 't'}, {0x03A6, 'F'}, {0x0398, 'O'},
    {0x03A9, 'O'}, {0x03B4, 'd'}, {0x221E, '8'}, {0x03C6, 'f'}, {0x03B5, 'e'}, {0x2229, 'n'},
    {0x2261, '='}, {0x00B1, '+'}, {0x2265, '>'}, {0x2264, '<'}, {0x2320, '('}, {0x2321, ')'},
    {0x00F7, '/'}, {0x2248, '~'}, {0x00B0, 'o'}, {0x2219, '.'}, {0x00B7, '.'}, {0x221A, 'v'},
    {0x207F, 'n'}, {0x00B2, '2'}, {0x25A0, '#'}, {0x00A0, ' '},
};

// The ACS character of a line kind (known only once curses has started).
chtype AcsOf(Line line) {
    switch (line) {
        case Line::kHorizontal:
            return ACS_HLINE;
        case Line::kVertical:
            return ACS_VLINE;
        case Line::kTopLeft:
            return ACS_ULCORNER;
        case Line::kTopRight:
            return ACS_URCORNER;
        case Line::kBottomLeft:
            return ACS_LLCORNER;
        case Line::kBottomRight:
            return ACS_LRCORNER;
        case Line::kTeeRight:
            return ACS_LTEE;
        case Line::kTeeLeft:
            return ACS_RTEE;
        case Line::kTeeDown:
            return ACS_TTEE;
        case Line::kTeeUp:
            return ACS_BTEE;
        case Line::kCross:
            return ACS_PLUS;
        case Line::kBlock:
            return ACS_BLOCK;
        case Line::kShade:
            return ACS_CKBOARD;
    }
    return '?';
}

}  // namespace

chtype FallbackGlyph(unsigned char glyph) {
    char32_t unicode = cp437ToUnicode[glyph];
    if (unicode >= 0x20 && unicode <= 0x7E) return static_cast<chtype>(unicode);
    for (const LineRow& row : kLineRows) {
        if (row.unicode == unicode) return AcsOf(row.line);
    }
    for (const AsciiRow& row : kAsciiRows) {
        if (row.unicode == unicode) return static_cast<chtype>(row.ascii);
    }
    return '?';
}
