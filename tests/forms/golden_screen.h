// Golden screens: the 80 x 25 grid as readable text, compared whole with a
// small file beside the tests.
//
// A picture is the 25 rows of glyphs (code page 437 shown as UTF-8 through
// cp437ToUnicode, trailing blanks removed), a separator line, then the 25
// rows of attributes, one hexadecimal digit per cell.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/cp437.h"
#include "platform/console.h"
#include "scenario.h"

namespace golden {

constexpr const char* kAttributeSeparator = "-- attributes --";

// Appends the UTF-8 encoding of a code point.
inline void AppendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// The current grid as a picture.
inline std::string ScreenPicture() {
    std::string picture;
    for (const auto& row : console.grid) {
        int used = kScreenColumns;
        while (used > 0 && cp437ToUnicode[row[used - 1].glyph] == U' ')
            --used;
        for (int column = 0; column < used; ++column)
            AppendUtf8(picture, cp437ToUnicode[row[column].glyph]);
        picture.push_back('\n');
    }
    picture += kAttributeSeparator;
    picture.push_back('\n');
    for (const auto& row : console.grid) {
        for (const Cell& cell : row)
            // Attributes above 15 never occur here; '?' makes one stand out.
            picture.push_back(cell.attribute < 16 ? "0123456789ABCDEF"[cell.attribute] : '?');
        picture.push_back('\n');
    }
    return picture;
}

inline std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Names a picture line: a text row or an attribute row.
inline std::string LineName(size_t index) {
    int rows = kScreenRows;
    if (index < static_cast<size_t>(rows)) return "text row " + std::to_string(index + 1);
    if (index == static_cast<size_t>(rows)) return "separator";
    return "attribute row " + std::to_string(index - rows);
}

// Compares a picture with tests/forms/golden/<name>; a mismatch lists every
// differing line with both versions.
inline void ExpectGoldenScreen(const std::string& picture, const std::string& name) {
    std::string path = std::string(PENWICK_TEST_DATA) + "/forms/golden/" + name;
    bool found = false;
    std::string expectedText = FileText(path, &found);
    ASSERT_TRUE(found) << "missing golden screen " << name;
    if (expectedText == picture) return;

    std::vector<std::string> expected = SplitLines(expectedText);
    std::vector<std::string> actual = SplitLines(picture);
    std::ostringstream diff;
    size_t count = std::max(expected.size(), actual.size());
    for (size_t i = 0; i < count; ++i) {
        const std::string want = i < expected.size() ? expected[i] : "<none>";
        const std::string got = i < actual.size() ? actual[i] : "<none>";
        if (want == got) continue;
        diff << "  " << LineName(i) << ":\n    expected |" << want << "|\n    actual   |" << got
             << "|\n";
    }
    ADD_FAILURE() << "screen differs from golden " << name << ":\n" << diff.str();
}

}  // namespace golden
