// The screen on a terminal whose own background is white: the 80 x 25 area
// is painted in the PC's colours, black included, so it keeps its contrast;
// the cells around it keep the terminal's own colours; without colours
// everything stays in the terminal's own.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "guards.h"
#include "pty_terminal.h"
#include "scenario.h"

namespace {

// WCAG relative luminance of a colour libvterm shows.
double Luminance(const PtyTerminal& pty, VTermColor colour) {
    vterm_screen_convert_color_to_rgb(pty.screen, &colour);
    auto channel = [](uint8_t value) {
        double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.rgb.red) + 0.7152 * channel(colour.rgb.green) +
           0.0722 * channel(colour.rgb.blue);
}

// Contrast of a cell's glyph against its background (1 to 21).
double Contrast(const PtyTerminal& pty, const VTermScreenCell& cell) {
    VTermColor foreground = cell.attrs.reverse ? cell.bg : cell.fg;
    VTermColor background = cell.attrs.reverse ? cell.fg : cell.bg;
    double a = Luminance(pty, foreground);
    double b = Luminance(pty, background);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

struct Screen {
    const char* name;
    std::vector<int> keys;  // after a form without a copy file
};

class WhiteBackground : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override { unsetenv("NO_COLOR"); }
    AlarmGuard hangLimit{60};
    EnvironmentGuard noColor{"NO_COLOR"};

    // A terminal of the type with dark text on white as its own colours.
    static std::unique_ptr<PtyTerminal> WhiteTerminal(const char* term, int rows, int columns) {
        auto pty = std::make_unique<PtyTerminal>(term, rows, columns);
        VTermColor black;
        VTermColor white;
        vterm_color_rgb(&black, 0, 0, 0);
        vterm_color_rgb(&white, 255, 255, 255);
        vterm_state_set_default_colors(vterm_obtain_state(pty->vt), &black, &white);
        return pty;
    }
};

TEST_P(WhiteBackground, TheScreenKeepsItsContrastAndTheRestItsOwnColours) {
    const Screen screens[] = {
        {"form", Keys({"PAY TO THE ORDER OF", F(3), "X"})},
        {"help", Keys({F(1)})},
    };
    // Exactly the size, and larger: no erase may paint past the area.
    const int sizes[][2] = {{25, 80}, {30, 100}};
    for (const Screen& screen : screens) {
        for (const auto& size : sizes) {
            SCOPED_TRACE(std::string(screen.name) + " " + std::to_string(size[0]) + "x" +
                         std::to_string(size[1]));
            ResetScenario();
            RunScripted(FormWithoutCopy() + screen.keys);
            ASSERT_TRUE(scripted.exhausted);
            auto pty = WhiteTerminal(GetParam(), size[0], size[1]);
            ASSERT_TRUE(pty->started) << pty->error;
            terminalConsoleDevice.present();
            pty->Drain();
            int faults = 0;
            for (int row = 1; row <= size[0] && faults < 5; ++row) {
                for (int column = 1; column <= size[1] && faults < 5; ++column) {
                    VTermScreenCell cell = pty->CellAt(column, row);
                    bool inside = row <= kScreenRows && column <= kScreenColumns;
                    bool defaultBackground = VTERM_COLOR_IS_DEFAULT_BG(&cell.bg);
                    if (inside && defaultBackground) {
                        ++faults;
                        ADD_FAILURE() << "cell " << column << "," << row
                                      << " shows the terminal's own background";
                    }
                    if (!inside && !defaultBackground) {
                        ++faults;
                        ADD_FAILURE()
                            << "cell " << column << "," << row << " outside the screen is painted";
                    }
                    if (inside && pty->CharAt(column, row) != U' ' && Contrast(*pty, cell) < 7) {
                        ++faults;
                        ADD_FAILURE() << "cell " << column << "," << row << " has contrast "
                                      << Contrast(*pty, cell);
                    }
                }
            }
        }
    }
}

TEST_P(WhiteBackground, AfterTheModesWereResetTheRepaintIsBlackAgain) {
    // A stop and continue, or another program, resets the modes behind the
    // front-end's back; the repaint after the size note must not trust them.
    ResetScenario();
    RunScripted(FormWithoutCopy() + Keys({"PAY TO"}));
    auto pty = WhiteTerminal(GetParam(), 25, 80);
    ASSERT_TRUE(pty->started) << pty->error;
    terminalConsoleDevice.present();
    pty->Drain();
    const char reset[] = "\x1b[m\x1b[H\x1b[2J";
    ASSERT_EQ(write(pty->slave, reset, sizeof reset - 1), static_cast<ssize_t>(sizeof reset - 1));
    raise(SIGWINCH);
    terminalConsoleDevice.present();
    pty->Drain();
    for (int row = 1; row <= kScreenRows; ++row) {
        for (int column = 1; column <= kScreenColumns; ++column) {
            VTermScreenCell cell = pty->CellAt(column, row);
            ASSERT_FALSE(VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)) << column << "," << row;
        }
    }
    EXPECT_EQ(pty->RowText(16), U"PAY TO");
}

INSTANTIATE_TEST_SUITE_P(ColourTerminals, WhiteBackground,
                         ::testing::Values("xterm-256color", "tmux-256color", "screen", "linux"),
                         [](const auto& instance) {
                             std::string name = instance.param;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

// NO_COLOR and a terminal without colours: the terminal's own colours
// everywhere, the look carried by bold, reverse and blink alone.
TEST(Monochrome, NoColourAndColourlessTerminalsPaintNoColour) {
    AlarmGuard hangLimit(60);
    EnvironmentGuard noColor("NO_COLOR");
    struct Case {
        const char* term;
        bool noColor;
    };
    for (const Case& c :
         {Case{"xterm-256color", true}, Case{"linux", true}, Case{"vt100", false}}) {
        SCOPED_TRACE(c.term);
        if (c.noColor) {
            setenv("NO_COLOR", "1", 1);
        } else {
            unsetenv("NO_COLOR");
        }
        ResetScenario();
        RunScripted(FormWithoutCopy() + Keys({F(1)}));
        PtyTerminal pty(c.term, 30, 100);
        ASSERT_TRUE(pty.started) << pty.error;
        terminalConsoleDevice.present();
        pty.Drain();
        bool bold = false;
        for (int row = 1; row <= 30; ++row) {
            for (int column = 1; column <= 100; ++column) {
                VTermScreenCell cell = pty.CellAt(column, row);
                ASSERT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)) << column << "," << row;
                ASSERT_TRUE(VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)) << column << "," << row;
                bold = bold || cell.attrs.bold;
            }
        }
        EXPECT_TRUE(bold) << "the highlight shows as bold";
    }
}

}  // namespace
