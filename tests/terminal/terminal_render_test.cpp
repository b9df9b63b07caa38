// The renderer as a pure step: two screens in, the bytes between them out,
// for a terminal described by the test alone (its entry loaded with no
// terminal behind it), read back through libvterm.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vterm.h>

#include <cstring>
#include <string>

#include "terminal/terminal_render.h"

#include <curses.h>
// Last, for setupterm: its capability macros would rename our fields.
#include <term.h>
#undef lines
#undef columns

namespace {

// A terminal type's entry and a description of a terminal of that type.
struct DescribedTerminal {
    TERMINAL* entry = nullptr;
    TerminalCapabilities caps;
    TerminalDescription description{};

    DescribedTerminal(const char* term, int height, int width, bool colour) {
        int fd = open("/dev/null", O_RDWR);
        int status = 0;
        if (setupterm(term, fd, &status) == OK) entry = cur_term;
        close(fd);
        LoadTerminalCapabilities(caps);
        description.rows = height;
        description.columns = width;
        description.colour = colour;
        description.foregroundCount = 16;
        description.unicode = true;
        description.lineFeedReturns = false;
        description.caps = &caps;
        DescribeTerminalGlyphs(description);
    }
    ~DescribedTerminal() {
        if (entry != nullptr) del_curterm(entry);
    }
};

// The bytes of one render step.
std::string Render(const TerminalDescription& description, TerminalFrame& frame,
                   const ScreenView& next) {
    static char bytes[1 << 17];
    TerminalOutput out{bytes, sizeof bytes, 0, 0, -1};
    RenderFrame(description, frame, next, out);
    return {bytes, static_cast<size_t>(out.length)};
}

// A screen of blanks in the PC's grey on black, text written on it.
ScreenView Screen(std::initializer_list<std::pair<int, const char*>> rows) {
    ScreenView view{};
    view.rows = kScreenRows;
    for (auto& row : view.cells) {
        for (Cell& cell : row)
            cell = {' ', 0x07};
    }
    for (const auto& [row, text] : rows) {
        for (int column = 0; text[column] != '\0'; ++column)
            view.cells[row][column] = {static_cast<unsigned char>(text[column]), 0x1E};
    }
    return view;
}

// A terminal emulator the bytes are fed to.
struct Emulator {
    VTerm* vt = vterm_new(kScreenRows, kScreenColumns);
    VTermScreen* screen = vterm_obtain_screen(vt);

    Emulator() {
        vterm_set_utf8(vt, 1);
        vterm_screen_reset(screen, 1);
    }
    ~Emulator() { vterm_free(vt); }
    void Feed(const std::string& bytes) { vterm_input_write(vt, bytes.data(), bytes.size()); }
    std::string Row(int row) const {
        std::string text;
        for (int column = 0; column < kScreenColumns; ++column) {
            VTermScreenCell cell{};
            vterm_screen_get_cell(screen, VTermPos{row, column}, &cell);
            text += cell.chars[0] == 0 ? ' ' : static_cast<char>(cell.chars[0]);
        }
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }
    VTermPos Cursor() const {
        VTermPos cursor{};
        vterm_state_get_cursorpos(vterm_obtain_state(vt), &cursor);
        return cursor;
    }
};

class PureRenderer : public ::testing::TestWithParam<const char*> {};

TEST_P(PureRenderer, TwoScreensGiveTheSecondAndOnlyTheirDifference) {
    DescribedTerminal terminal(GetParam(), kScreenRows, kScreenColumns, true);
    ASSERT_NE(terminal.entry, nullptr) << GetParam();
    TerminalFrame frame{};
    TrustClearedFrame(frame);
    Emulator emulator;
    ScreenView first = Screen({{1, "LINE NO. = 1"}, {15, "PAY TO THE ORDER OF"}});
    first.cursorRow = 15;
    first.cursorColumn = 19;
    emulator.Feed(Render(terminal.description, frame, first));
    EXPECT_EQ(emulator.Row(1), "LINE NO. = 1");
    EXPECT_EQ(emulator.Row(15), "PAY TO THE ORDER OF");

    ScreenView second = first;
    second.cells[1][11].glyph = '2';
    second.cells[15][0].glyph = 'S';
    second.cursorColumn = 1;
    std::string step = Render(terminal.description, frame, second);
    emulator.Feed(step);
    EXPECT_EQ(emulator.Row(1), "LINE NO. = 2");
    EXPECT_EQ(emulator.Row(15), "SAY TO THE ORDER OF");
    EXPECT_EQ(emulator.Cursor().row, 15);
    EXPECT_EQ(emulator.Cursor().col, 1);
    // Two cells and the cursor: moves and two characters, no redraw.
    EXPECT_LE(step.size(), 30u) << step;

    EXPECT_EQ(Render(terminal.description, frame, second), "");
}

INSTANTIATE_TEST_SUITE_P(TerminalTypes, PureRenderer,
                         ::testing::Values("xterm-256color", "tmux-256color", "screen", "linux",
                                           "vt100"),
                         [](const auto& type) {
                             std::string name = type.param;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

// The description is the renderer's only word on the terminal: a clear is
// painted black only in colour, with bce, on a window of the screen's size.
TEST(PureRendererDescription, TheClearIsBlackOnlyWhereTheWindowIsTheScreen) {
    struct Case {
        int rows;
        int columns;
        bool colour;
        const char* expected;  // the bytes the first render begins with
    };
    const Case cases[] = {
        {25, 80, true, "\x1b(B\x1b[m\x1b[40m\x1b[H\x1b[2J"},
        {30, 80, true, "\x1b(B\x1b[m\x1b[H\x1b[2J"},
        {25, 100, true, "\x1b(B\x1b[m\x1b[H\x1b[2J"},
        {25, 80, false, "\x1b(B\x1b[m\x1b[H\x1b[2J"},
    };
    for (const Case& c : cases) {
        DescribedTerminal terminal("xterm-256color", c.rows, c.columns, c.colour);
        ASSERT_NE(terminal.entry, nullptr);
        TerminalFrame frame{};
        ForgetFrame(frame);
        std::string bytes = Render(terminal.description, frame, Screen({{0, "A"}}));
        EXPECT_EQ(bytes.substr(0, std::strlen(c.expected)), c.expected)
            << c.rows << " x " << c.columns << (c.colour ? " colour" : " mono");
    }
}

TEST(TerminfoPadding, IsStrippedAndCountedByOneStripper) {
    struct Case {
        const char* text;
        const char* stripped;
    };
    const Case cases[] = {
        {"\x1b[K$<3>", "\x1b[K"},
        {"\x1b[?5h$<100/>\x1b[?5l", "\x1b[?5h\x1b[?5l"},
        {"$<2*>", ""},
        {"a$<5>b$<1>c", "abc"},
        {"$ and < alone", "$ and < alone"},
        {"cut$<unclosed", "cut"},
        {"", ""},
    };
    for (const Case& c : cases) {
        char out[64];
        int length = StripPadding(c.text, out, sizeof out);
        EXPECT_EQ(std::string(out, static_cast<size_t>(length)), c.stripped) << c.text;
        EXPECT_EQ(StripPadding(c.text, nullptr, 0), length) << c.text;
    }
    // Cut to the room there is, the whole length still told.
    char small[2];
    EXPECT_EQ(StripPadding("ab$<2>cd", small, 2), 4);
    EXPECT_EQ(std::string(small, 2), "ab");
}

}  // namespace
