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
#include "terminal_types.h"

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

INSTANTIATE_TEST_SUITE_P(TerminalTypes, PureRenderer, TerminalTypes(), TerminalTypeName());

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

namespace {

// A grid of blanks with text from column 1 of the rows given (1-based).
struct Grid {
    Cell cells[kScreenRows][kScreenColumns];

    Grid(std::initializer_list<std::pair<int, const char*>> rows) {
        for (auto& row : cells) {
            for (Cell& cell : row)
                cell = {' ', 0x0E};
        }
        for (const auto& [row, text] : rows) {
            for (int column = 0; text[column] != '\0'; ++column)
                cells[row - 1][column] = {static_cast<unsigned char>(text[column]), 0x0E};
        }
    }
};

// On 24 rows, one row that holds no text is left out: row 4 of the form
// screen, row 25 of the framed and prompt screens, else row 1.
TEST(TwentyFourRows, TheRowLeftOutIsOneThatHoldsNoText) {
    struct Case {
        const char* screen;
        Grid grid;
        int leftOut;  // 1-based
    };
    Grid nulBlanks({{1, "header"}, {25, "footer"}});
    for (Cell& cell : nulBlanks.cells[3])
        cell.glyph = 0;
    nulBlanks.cells[3][7].glyph = 255;
    const Case cases[] = {
        {"cleared", Grid({}), 4},
        {"form", Grid({{1, "===="}, {2, "LINE NO. = 1"}, {3, "===="}, {5, "PAID"}, {25, "F1"}}), 4},
        {"title", Grid({{3, "\xC9\xCD\xBB"}, {4, "\xBA  \xBA"}, {5, "PENWICK"}, {16, "\xC8"}}), 25},
        {"printer prompt", Grid({{2, "PRINTER NOT ON"}, {4, "Turn Printer On"}}), 25},
        {"both hold text", Grid({{4, "scrolled"}, {25, "footer"}}), 1},
        {"blanks of NUL and 255", nulBlanks, 4},
        {"one mark at the end",
         Grid({{4,
                "                                                    "
                "                           ."},
               {25, "x"}}),
         1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RowLeftOut(c.grid.cells) + 1, c.leftOut) << c.screen;
}

TEST(TwentyFourRows, TheOtherRowsKeepTheirOrderAndTheCursorItsRow) {
    Grid form(
        {{1, "row 1"}, {2, "row 2"}, {3, "row 3"}, {5, "row 5"}, {16, "row 16"}, {25, "row 25"}});
    ScreenView view{};
    ViewScreen(form.cells, 7, 16, kFewestTerminalRows, view);
    ASSERT_EQ(view.rows, 24);
    auto text = [&](int row) {
        std::string shown;
        for (int column = 0; column < 6; ++column)
            shown += static_cast<char>(view.cells[row][column].glyph);
        return shown.substr(0, shown.find_last_not_of(' ') + 1);
    };
    EXPECT_EQ(text(2), "row 3");
    EXPECT_EQ(text(3), "row 5");
    EXPECT_EQ(text(14), "row 16");
    EXPECT_EQ(text(23), "row 25");
    EXPECT_EQ(view.cursorRow, 14);
    EXPECT_EQ(view.cursorColumn, 6);
    // Above the row left out the cursor stays; on it, it shows with the next row.
    ViewScreen(form.cells, 1, 2, kFewestTerminalRows, view);
    EXPECT_EQ(view.cursorRow, 1);
    ViewScreen(form.cells, 1, 4, kFewestTerminalRows, view);
    EXPECT_EQ(view.cursorRow, 3);
    // Rows 2 to 25, the cursor on row 1 at the top; 25 rows and more: all as they are.
    Grid full({{4, "row 4"}, {25, "row 25"}});
    ViewScreen(full.cells, 1, 1, kFewestTerminalRows, view);
    EXPECT_EQ(text(2), "row 4");
    EXPECT_EQ(view.cursorRow, 0);
    for (int rows : {25, 26, 60}) {
        ViewScreen(form.cells, 1, 25, rows, view);
        EXPECT_EQ(view.rows, 25);
        EXPECT_EQ(text(3), "");
        EXPECT_EQ(text(24), "row 25");
        EXPECT_EQ(view.cursorRow, 24);
    }
}

// The pure step draws a 24-row view on a 24-row terminal whole, the bottom
// row's last cell included on a terminal that does not wrap at once.
TEST(TwentyFourRows, TheViewIsDrawnToTheLastRow) {
    DescribedTerminal terminal("xterm-256color", kFewestTerminalRows, kScreenColumns, true);
    ASSERT_NE(terminal.entry, nullptr);
    Grid form({{1, "top"}, {25, "  Press <F1> for HELP"}});
    form.cells[24][79].glyph = 'Z';
    ScreenView view{};
    ViewScreen(form.cells, 1, 1, kFewestTerminalRows, view);
    TerminalFrame frame{};
    TrustClearedFrame(frame);
    VTerm* vt = vterm_new(kFewestTerminalRows, kScreenColumns);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    std::string bytes = Render(terminal.description, frame, view);
    vterm_input_write(vt, bytes.data(), bytes.size());
    auto at = [&](int row, int column) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen, VTermPos{row, column}, &cell);
        return cell.chars[0];
    };
    EXPECT_EQ(at(0, 0), U't');
    EXPECT_EQ(at(23, 2), U'P');
    EXPECT_EQ(at(23, 79), U'Z');
    vterm_free(vt);
}

}  // namespace
