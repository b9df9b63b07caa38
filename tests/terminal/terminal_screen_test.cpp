// The real terminal's screen: the console's grid drawn through curses into
// a pseudo-terminal, read back by libvterm and compared cell by cell with
// the model, for the form, title and help screens; colours, size notice,
// bell, cursor and the fallback glyphs.
#include <gtest/gtest.h>
#include <langinfo.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "base/cp437.h"
#include "forms/title_help_screens.h"
#include "guards.h"
#include "pty_terminal.h"
#include "scenario.h"

// curses keeps the half-made screen of a refused terminal type for good;
// that is the library's, not ours, so the leak checker is told to let it be.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:new_prescr\n";
}

namespace {

// How a terminal type shows colours.
struct Variant {
    const char* name;
    const char* term;
    bool noColor;         // NO_COLOR set
    int foregroundCount;  // 16: bright colours; 8: bold; 0: monochrome
};

const Variant kVariants[] = {
    {"tmux256", "tmux-256color", false, 16},
    {"screen8", "screen", false, 8},
    {"xterm256", "xterm-256color", false, 16},
    {"noColor", "tmux-256color", true, 0},
    {"vt100", "vt100", false, 0},
};

// The grid at the moment of the title screen's hold.
Cell titleGrid[kScreenRows][kScreenColumns];
int NoKey(int* errorNumber) {
    *errorNumber = 162;
    return kDeviceFailed;
}
void SnapshotTitle(int) {
    std::memcpy(titleGrid, console.grid, sizeof titleGrid);
}
const ConsoleDevice kTitleSnapshotDevice = {
    .readCode = NoKey,
    .present = nullptr,
    .bell = nullptr,
    .wait = SnapshotTitle,
    .isColour = nullptr,
    .keyWaiting = nullptr,
    .watchKeys = nullptr,
};

// The curses colour index a PC colour should show as.
int ExpectedColour(int pcColour) {
    constexpr int kCurses[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return kCurses[pcColour & 7] + ((pcColour & 8) != 0 ? 8 : 0);
}

// The colour index libvterm holds for a cell colour (default as -1).
int IndexOf(const VTermColor& colour) {
    if (VTERM_COLOR_IS_DEFAULT_FG(&colour) || VTERM_COLOR_IS_DEFAULT_BG(&colour)) return -1;
    if (!VTERM_COLOR_IS_INDEXED(&colour)) return -2;
    return colour.indexed.idx;
}

class TerminalScreen : public ::testing::TestWithParam<Variant> {
  protected:
    AlarmGuard hangLimit{60};
    EnvironmentGuard noColor{"NO_COLOR"};

    void SetUp() override {
        if (GetParam().noColor) {
            setenv("NO_COLOR", "1", 1);
        } else {
            unsetenv("NO_COLOR");
        }
    }

    // Every cell as libvterm shows it against the model's grid.
    void ExpectScreenMatchesGrid(const PtyTerminal& terminal) {
        const Variant& variant = GetParam();
        int mismatches = 0;
        for (int row = 1; row <= kScreenRows && mismatches < 5; ++row) {
            for (int column = 1; column <= kScreenColumns && mismatches < 5; ++column) {
                const Cell& cell = console.grid[row - 1][column - 1];
                VTermScreenCell shown = terminal.CellAt(column, row);
                char32_t glyph = cp437ToUnicode[cell.glyph];
                if (glyph == 0xA0) glyph = U' ';
                char32_t seen = terminal.CharAt(column, row);
                uint8_t attribute = cell.attribute;
                int foreground = attribute & 0x0F;
                int background = (attribute >> 4) & 0x07;
                bool blink = (attribute & 0x80) != 0;
                bool same = seen == glyph;
                if (variant.foregroundCount != 0) {
                    // Every colour explicit, the PC black too; a blank shows its
                    // background only.
                    same = same && IndexOf(shown.bg) == ExpectedColour(background) &&
                           !shown.attrs.reverse;
                    if (glyph != U' ') {
                        bool bold = variant.foregroundCount == 8 && (foreground & 8) != 0;
                        int wantForeground = ExpectedColour(
                            variant.foregroundCount == 8 ? foreground & 7 : foreground);
                        same = same && IndexOf(shown.fg) == wantForeground &&
                               shown.attrs.bold == bold && shown.attrs.blink == blink;
                    }
                } else {
                    same = same && IndexOf(shown.fg) == -1 && IndexOf(shown.bg) == -1 &&
                           shown.attrs.reverse == (background != 0);
                    if (glyph != U' ') {
                        same = same && shown.attrs.bold == ((foreground & 8) != 0) &&
                               shown.attrs.blink == blink;
                    }
                }
                if (!same) {
                    ++mismatches;
                    ADD_FAILURE() << "cell " << column << "," << row << ": model glyph "
                                  << int(cell.glyph) << " attribute " << int(cell.attribute)
                                  << "; shown U+" << std::hex << uint32_t(seen) << " fg "
                                  << std::dec << IndexOf(shown.fg) << " bg " << IndexOf(shown.bg)
                                  << " bold " << shown.attrs.bold << " reverse "
                                  << shown.attrs.reverse;
                }
            }
        }
        VTermPos cursor = terminal.Cursor();
        EXPECT_EQ(cursor.col + 1, console.cursorColumn);
        EXPECT_EQ(cursor.row + 1, console.cursorRow);
    }

    // Shows the model's grid on a fresh terminal of the variant's type.
    void PresentOnTerminal(const Cell (*grid)[kScreenColumns] = nullptr) {
        pty = std::make_unique<PtyTerminal>(GetParam().term);
        ASSERT_TRUE(pty->started) << pty->error;
        if (grid != nullptr) std::memcpy(console.grid, grid, sizeof console.grid);
        terminalConsoleDevice.present();
        pty->Drain();
    }

    std::unique_ptr<PtyTerminal> pty;
};

TEST_P(TerminalScreen, FormScreenShowsAsTheModelHoldsIt) {
    ResetScenario();
    RunScripted(FormWithoutCopy() + Keys({"PAY TO THE ORDER OF", F(3), "X"}));
    ASSERT_TRUE(scripted.exhausted);
    PresentOnTerminal();
    ExpectScreenMatchesGrid(*pty);
    EXPECT_EQ(terminalConsoleDevice.isColour(), GetParam().foregroundCount != 0);
}

TEST_P(TerminalScreen, HelpScreenShowsAsTheModelHoldsIt) {
    ResetScenario();
    RunScripted(FormWithoutCopy() + Keys({F(1)}));
    ASSERT_TRUE(scripted.exhausted);
    ASSERT_EQ(GlyphAt(1, 1), 201);
    ASSERT_EQ(GlyphAt(80, 22), 188);
    PresentOnTerminal();
    ExpectScreenMatchesGrid(*pty);
}

TEST_P(TerminalScreen, TitleScreenShowsAsTheModelHoldsIt) {
    StartConsoleScenario(ConsoleStart::kWithKeyboard, &kTitleSnapshotDevice);
    ShowTitleScreen();
    ASSERT_EQ(titleGrid[2][3].glyph, 201);
    PresentOnTerminal(titleGrid);
    ExpectScreenMatchesGrid(*pty);
}

TEST_P(TerminalScreen, EveryGlyphAndAttributeShowsAsTheModelHoldsIt) {
    // All 256 glyphs, with every foreground over every background and blink,
    // the bottom-right cell included.
    StartConsoleScenario(ConsoleStart::kConsoleOnly);
    for (int row = 0; row < kScreenRows; ++row) {
        for (int column = 0; column < kScreenColumns; ++column) {
            int index = row * kScreenColumns + column;
            console.grid[row][column] = {static_cast<unsigned char>(index % 256),
                                         static_cast<uint8_t>((index / 7) % 256)};
        }
    }
    console.grid[24][79] = {'Z', 0x1E};
    console.cursorColumn = 80;
    console.cursorRow = 25;
    PresentOnTerminal();
    ExpectScreenMatchesGrid(*pty);
}

INSTANTIATE_TEST_SUITE_P(TerminalTypes, TerminalScreen, ::testing::ValuesIn(kVariants),
                         [](const auto& instance) { return std::string(instance.param.name); });

// True once the thread's state in /proc is sleeping (blocked in a wait).
bool ThreadIsSleeping(pid_t thread) {
    std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'S';
}

class TerminalScreenChanges : public ::testing::Test {
  protected:
    void SetUp() override {
        unsetenv("NO_COLOR");
        StartConsoleScenario(ConsoleStart::kConsoleOnly, &terminalConsoleDevice);
    }
    AlarmGuard hangLimit{60};
};

TEST_F(TerminalScreenChanges, SmallTerminalShowsTheNoticeAndComesBackWhole) {
    PtyTerminal pty("tmux-256color");
    ASSERT_TRUE(pty.started) << pty.error;
    MoveCursor(1, 10);
    WriteText("PAY TO THE ORDER OF");
    MoveCursor(80, 25);
    WriteChar('Q');  // scrolls the model; the terminal shows the result only
    PresentScreen();
    pty.Drain();
    ASSERT_EQ(pty.RowText(9), U"PAY TO THE ORDER OF");
    Cell before[kScreenRows][kScreenColumns];
    std::memcpy(before, console.grid, sizeof before);

    pty.SetSize(20, 60);
    raise(SIGWINCH);
    PresentScreen();
    pty.Drain();
    EXPECT_EQ(pty.RowText(1, 60), U"PENWICK needs a terminal of at least 80 x 24 (this one is 60");
    EXPECT_EQ(pty.RowText(2, 60), U"x 20). Make the window larger, or press Ctrl-\\ to quit.");
    for (int row = 3; row <= 20; ++row)
        EXPECT_EQ(pty.RowText(row, 60), U"") << row;
    // Keys typed meanwhile wait, in order, until the screen is in view:
    // the read returns only after the terminal has grown.
    pty.Type("ab");
    std::atomic<bool> grown{false};
    pid_t reader = gettid();
    std::thread grower([&] {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, nullptr);  // the reader takes the SIGWINCH
        for (int i = 0; i < 100000 && !ThreadIsSleeping(reader); ++i)
            std::this_thread::yield();
        grown = true;
        pty.SetSize(30, 100);
        kill(getpid(), SIGWINCH);
    });
    int errorNumber = 0;
    EXPECT_EQ(terminalConsoleDevice.readCode(&errorNumber), 'a');
    EXPECT_TRUE(grown);
    grower.join();
    EXPECT_EQ(terminalConsoleDevice.readCode(&errorNumber), 'b');
    pty.Drain();
    EXPECT_EQ(std::memcmp(before, console.grid, sizeof before), 0);
    EXPECT_EQ(pty.RowText(9, 100), U"PAY TO THE ORDER OF");
    EXPECT_EQ(pty.CharAt(80, 24), U'Q');
    EXPECT_EQ(pty.RowText(1, 100), U"");
    for (int row = 26; row <= 30; ++row)
        EXPECT_EQ(pty.RowText(row, 100), U"") << row;
    VTermPos cursor = pty.Cursor();
    EXPECT_EQ(cursor.col + 1, console.cursorColumn);
    EXPECT_EQ(cursor.row + 1, console.cursorRow);
}

TEST_F(TerminalScreenChanges, CtrlBackslashActsWhileTheNoticeShows) {
    consoleBreakNoted = 0;
    PtyTerminal pty("tmux-256color", 23, 80);
    ASSERT_TRUE(pty.started) << pty.error;
    PresentScreen();
    pty.Drain();
    EXPECT_EQ(pty.RowText(1),
              U"PENWICK needs a terminal of at least 80 x 24 (this one is 80 x 23). Make the");
    pty.Type(
        "\x1b"
        "x\x1c");  // what was typed before it waits; Ctrl-\\ acts at once
    int errorNumber = 0;
    EXPECT_EQ(terminalConsoleDevice.readCode(&errorNumber), kDeviceInterrupted);
    EXPECT_EQ(consoleBreakNoted, 1);
    consoleBreakNoted = 0;
}

TEST_F(TerminalScreenChanges, LargerTerminalShowsTheScreenAtTheTopLeft) {
    PtyTerminal pty("tmux-256color", 40, 120);
    ASSERT_TRUE(pty.started) << pty.error;
    MoveCursor(80, 25);
    WriteChar(219);  // the last cell; the model scrolls, the block lands on row 24
    MoveCursor(80, 24);
    PresentScreen();
    pty.Drain();
    EXPECT_EQ(pty.CharAt(80, 24), U'\u2588');
    EXPECT_EQ(pty.RowText(25, 120), U"");
    EXPECT_EQ(pty.Cursor().col, 79);
    EXPECT_EQ(pty.Cursor().row, 23);
}

TEST_F(TerminalScreenChanges, APresentSendsOnlyWhatChanged) {
    PtyTerminal pty("xterm-256color");
    ASSERT_TRUE(pty.started) << pty.error;
    SetAttribute(kColourHighlight);
    MoveCursor(1, 16);
    WriteText("PAY TO");
    PresentScreen();
    pty.Drain();
    // Nothing changed: nothing is sent, however often the screen is shown.
    PresentScreen();
    PresentScreen();
    EXPECT_EQ(pty.Drain(), 0u);
    // One more character in the same look: a move, the character, no
    // attribute change and no reset at the end.
    MoveCursor(7, 16);
    WriteChar('X');
    PresentScreen();
    size_t before = pty.received.size();
    EXPECT_EQ(pty.Drain(), 1u) << "the cursor stood there already";
    EXPECT_EQ(pty.received.substr(before), "X");
    MoveCursor(1, 1);
    WriteChar('Y');
    MoveCursor(8, 16);
    PresentScreen();
    before = pty.received.size();
    pty.Drain();
    EXPECT_EQ(pty.received.substr(before), "\x1b[HY\x1b[16;8H");
    EXPECT_EQ(pty.RowText(16), U"PAY TOX");
}

TEST_F(TerminalScreenChanges, BellReachesTheTerminal) {
    PtyTerminal pty("tmux-256color");
    ASSERT_TRUE(pty.started) << pty.error;
    PresentScreen();
    pty.Drain();
    WriteChar(7);
    PresentScreen();
    pty.Drain();
    EXPECT_NE(pty.received.find('\a'), std::string::npos);
}

TEST_F(TerminalScreenChanges, CursorIsVisibleWhereTheConsoleHasIt) {
    PtyTerminal pty("tmux-256color");
    ASSERT_TRUE(pty.started) << pty.error;
    MoveCursor(17, 16);
    pty.Type("x");
    int errorNumber = 0;
    terminalConsoleDevice.present();  // what the console does before each key wait
    EXPECT_EQ(terminalConsoleDevice.readCode(&errorNumber), 'x');
    pty.Drain();
    EXPECT_EQ(pty.Cursor().col, 16);
    EXPECT_EQ(pty.Cursor().row, 15);
    // curs_set(1) or the terminal's default: never hidden.
    EXPECT_EQ(pty.received.find("\x1b[?25l"), std::string::npos);
}

TEST_F(TerminalScreenChanges, StopGivesTheTerminalBackAndSaysTheFarewell) {
    auto pty = std::make_unique<PtyTerminal>("tmux-256color");
    ASSERT_TRUE(pty->started) << pty->error;
    struct termios before {};
    WriteText("on the program's screen");
    PresentScreen();
    pty->Drain();
    StopTerminal("Runtime error 003 at 0003:0141.");
    StopTerminal();  // a second stop is harmless
    pty->Drain();
    ASSERT_EQ(tcgetattr(pty->slave, &before), 0);
    EXPECT_NE(before.c_lflag & ICANON, 0u);
    EXPECT_NE(before.c_lflag & ECHO, 0u);
    EXPECT_NE(before.c_iflag & ICRNL, 0u);
    // The alternate screen is left: the user's screen is back, with the message.
    EXPECT_NE(pty->received.find("\x1b[?1049l"), std::string::npos);
    std::string tail = pty->received.substr(pty->received.rfind("\x1b[?1049l"));
    EXPECT_NE(tail.find("Runtime error 003 at 0003:0141.\r\n"), std::string::npos);
    EXPECT_EQ(terminal.fd, -1);
}

// The box, line and block glyphs through ACS, the others as ASCII, when the
// terminal cannot show Unicode.
TEST(TerminalFallbackGlyphs, LinesUseTheAlternateCharacterSet) {
    AlarmGuard hangLimit(60);
    LocaleGuard locale;
    std::setlocale(LC_CTYPE, "C");
    {
        PtyTerminal pty("tmux-256color", 25, 80, false);
        ASSERT_TRUE(pty.started) << pty.error;
        EXPECT_FALSE(terminal.unicode);
        EXPECT_EQ(FallbackGlyph(201), ACS_ULCORNER);
        EXPECT_EQ(FallbackGlyph(205), ACS_HLINE);
        EXPECT_EQ(FallbackGlyph(179), ACS_VLINE);
        EXPECT_EQ(FallbackGlyph(193), ACS_BTEE);
        EXPECT_EQ(FallbackGlyph(219), ACS_BLOCK);
        EXPECT_EQ(FallbackGlyph(130), chtype('e'));
        EXPECT_EQ(FallbackGlyph('A'), chtype('A'));
        EXPECT_EQ(FallbackGlyph(0), chtype(' '));
        EXPECT_EQ(FallbackGlyph(255), chtype(' '));
        StartConsole(&terminalConsoleDevice);
        const unsigned char frame[] = {201, 205, 187, 196, 193, 'A', 130};
        for (unsigned char c : frame)
            WriteChar(c);
        PresentScreen();
        pty.Drain();
        EXPECT_EQ(pty.RowText(1), U"\u250c\u2500\u2510\u2500\u2534Ae");
        for (unsigned char b : pty.received)
            ASSERT_LT(b, 0x80) << "only ASCII goes out";
    }
}

// The locale is the user's word on what the terminal takes: one that is not
// UTF-8 stays as it is, and the screen goes out in ACS lines and ASCII.
TEST(TerminalLocale, NonUtf8LocaleDrawsWithTheAlternateCharacterSet) {
    AlarmGuard hangLimit(60);
    LocaleGuard locale;
    std::setlocale(LC_CTYPE, "C");
    {
        // As the program starts it: Unicode allowed where the locale has it.
        PtyTerminal pty("xterm-256color", 25, 80, false);
        ASSERT_TRUE(terminal.fd >= 0);
        StopTerminal();
        ASSERT_TRUE(StartTerminalOn({pty.slave, "xterm-256color", true}, &pty.error)) << pty.error;
        EXPECT_FALSE(terminal.unicode);
        EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C");
        StartConsole(&terminalConsoleDevice);
        const unsigned char frame[] = {201, 205, 187, 196, 'A', 130};
        for (unsigned char c : frame)
            WriteChar(c);
        PresentScreen();
        pty.Drain();
        EXPECT_EQ(pty.RowText(1), U"\u250c\u2500\u2510\u2500Ae");
        for (unsigned char b : pty.received)
            ASSERT_LT(b, 0x80) << "only ASCII goes out";
    }
}

TEST(TerminalStart, UnknownTerminalTypeIsRefused) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(master);
    unlockpt(master);
    int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    const char* error = nullptr;
    EXPECT_FALSE(StartTerminalOn({slave, "no-such-terminal-type", true}, &error));
    EXPECT_NE(error, nullptr);
    EXPECT_EQ(terminal.fd, -1);
    close(slave);
    close(master);
}

}  // namespace
