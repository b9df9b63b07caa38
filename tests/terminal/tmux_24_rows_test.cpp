// The real program in a terminal of 80 x 24 under tmux, for each terminal
// type: every screen shows without one row it keeps empty (row 4 of the
// form screen, row 25 of the others), the rest in order, and at 80 x 25
// the screen is whole again.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "terminal_types.h"
#include "tmux_pane.h"

namespace {

constexpr char kTitle[] = "PENWICK: A Typewriter Program (Plus)";
constexpr char kCopyQuestion[] = "Do you want the output to go also to a File?";
constexpr char kFooter[] = "  Press <F1> for HELP  ............  Press <Esc> to QUIT.";

class TwentyFourRows : public ::testing::TestWithParam<const char*> {
  protected:
    // Row 1.. of the pane, without the blanks at its end.
    static std::string Row(const TmuxPane& pane, int row) {
        std::istringstream lines(pane.Screen());
        std::string line;
        for (int i = 1; i <= row && std::getline(lines, line); ++i) {
        }
        return line.substr(0, line.find_last_not_of(' ') + 1);
    }
    // The column (1-based) at which text starts on a row of the pane, 0
    // when it is not there; the frames' glyphs count one column each.
    static int ColumnOf(const TmuxPane& pane, int row, const std::string& text) {
        std::string line = Row(pane, row);
        size_t at = line.find(text);
        if (at == std::string::npos) return 0;
        int column = 1;
        for (size_t i = 0; i < at; ++i)
            column += (static_cast<unsigned char>(line[i]) & 0xC0) != 0x80 ? 1 : 0;
        return column;
    }
    // The program's end with status 0 (whether the shell's text before it
    // shows again depends on the type's alternate screen).
    static void ExpectNormalEnd(const TmuxPane& pane) {
        ASSERT_TRUE(pane.WaitFor("penwick ended with status 0")) << pane.Screen();
        EXPECT_EQ(pane.ProgramStatus(), 0);
    }
    // Where the pane's cursor is, as "x,y" from 0,0.
    static std::string Cursor(const TmuxPane& pane) {
        return pane.Format("#{cursor_x},#{cursor_y}");
    }
    // F1 as the terminal type sends it.
    std::string F1() const {
        std::string key = RunCommand(std::string("tput -T ") + GetParam() + " kf1").output;
        return key;
    }
};

TEST_P(TwentyFourRows, TitleFormAndHelpLeaveOutARowTheyKeepEmpty) {
    TmuxPane pane(GetParam(), "", false, 24);
    ASSERT_TRUE(pane.started);
    // The title: rows 1 to 24 as they are, row 25 left out.
    ASSERT_TRUE(pane.WaitFor(kTitle)) << pane.Screen();
    EXPECT_EQ(ColumnOf(pane, 5, kTitle), 7) << pane.Screen();
    EXPECT_EQ(ColumnOf(pane, 13, "Read PENWICK.DOC Before Running Program."), 7) << pane.Screen();
    EXPECT_EQ(pane.Screen().find("needs a terminal"), std::string::npos) << pane.Screen();

    // The form: row 4 left out, so rows 5 to 25 show one row higher.
    ASSERT_TRUE(pane.WaitFor(kCopyQuestion)) << pane.Screen();
    EXPECT_EQ(ColumnOf(pane, 17, kCopyQuestion), 5) << pane.Screen();
    pane.Keys("N");
    ASSERT_TRUE(pane.WaitFor(kFooter)) << pane.Screen();
    EXPECT_EQ(ColumnOf(pane, 2, "LINE NO. =1"), 44) << pane.Screen();
    EXPECT_EQ(Row(pane, 13),
              "          1         2         3         4         5         6"
              "         7");
    EXPECT_EQ(ColumnOf(pane, 21, "To Convert Numbers"), 4) << pane.Screen();
    EXPECT_EQ(ColumnOf(pane, 24, kFooter), 2) << pane.Screen();
    pane.Text("PAY TO");
    ASSERT_TRUE(pane.WaitFor("PAY TO")) << pane.Screen();
    EXPECT_EQ(Row(pane, 15), "PAY TO");
    EXPECT_EQ(Cursor(pane), "6,14");
    pane.Keys("Enter");
    ASSERT_TRUE(pane.WaitFor("LINE NO. =2")) << pane.Screen();
    EXPECT_EQ(Row(pane, 4), "PAY TO") << pane.Screen();

    // Help: rows 1 to 24, its frame whole.
    pane.Text(F1());
    ASSERT_TRUE(pane.WaitFor("Brief Reminders about using PENWICK:")) << pane.Screen();
    EXPECT_EQ(ColumnOf(pane, 3, "Brief Reminders about using PENWICK:"), 3) << pane.Screen();
    EXPECT_EQ(ColumnOf(pane, 20, "..... Press Any Key to Continue ....."), 39) << pane.Screen();
    EXPECT_EQ(Row(pane, 23), "");
    EXPECT_EQ(Row(pane, 24), "");
    pane.Text("x");
    ASSERT_TRUE(pane.WaitFor(kFooter)) << pane.Screen();
    EXPECT_EQ(Row(pane, 4), "PAY TO") << pane.Screen();

    // One row more: the form screen is drawn whole, as on any 80 x 25.
    pane.Tmux("resize-window -x 80 -y 25");
    ASSERT_TRUE(pane.WaitFor("PAY TO\n\n")) << pane.Screen();
    EXPECT_EQ(Row(pane, 4), "");
    EXPECT_EQ(Row(pane, 5), "PAY TO") << pane.Screen();
    EXPECT_EQ(ColumnOf(pane, 25, kFooter), 2) << pane.Screen();
    EXPECT_EQ(Cursor(pane), "0,15");
    pane.Escape();
    ASSERT_TRUE(pane.WaitFor("DO YOU WISH TO DO ANOTHER FORM?")) << pane.Screen();
    pane.Keys("n");
    ExpectNormalEnd(pane);
}

TEST_P(TwentyFourRows, ThePrinterPromptLeavesOutRow25) {
    // A printer that refuses the connection reads as not selected.
    TmuxPane pane(GetParam(), "--printer socket://127.0.0.1:1", false, 24);
    ASSERT_TRUE(pane.started);
    ASSERT_TRUE(pane.WaitFor("********** PRINTER NOT ON **********")) << pane.Screen();
    EXPECT_EQ(Row(pane, 2), "            ********** PRINTER NOT ON **********");
    EXPECT_EQ(Row(pane, 4), " Turn Printer On and Press C (for Continue) OR Press <Esc> to Quit.");
    EXPECT_EQ(Cursor(pane), "0,4");
    pane.Escape();
    ExpectNormalEnd(pane);
}

INSTANTIATE_TEST_SUITE_P(TerminalTypes, TwentyFourRows, TerminalTypes(), TerminalTypeName());

}  // namespace
