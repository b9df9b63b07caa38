// Boxes from a settings file on the real program in a real terminal: rows
// 12 and 13 as the cursor moves, Tab down to a later box, the help screen's
// line for them, and what reaches the printer.
#include <gtest/gtest.h>

#include <string>

#include "scenario.h"
#include "tmux_pane.h"

namespace {

// Each field gives name, line, column and width, then in two of them a kind. PAYEE covers columns
// 10 to 39 and AMOUNT starts at 65, which leaves the 25 blanks expected between them below.
constexpr char kSettings[] =
    "[cheque]\n"
    "field = DATE, 1, 61, 10, date\n"
    "field = PAYEE, 3, 10, 30\n"
    "field = AMOUNT, 3, 65, 12, figures\n"
    "fill = *\n";

// Row (from 1) of the pane's screen, trailing blanks removed.
std::string PaneRow(const TmuxPane& pane, int row) {
    std::string screen = pane.Screen();
    size_t start = 0;
    // Each pass steps past one newline, so row 13 takes twelve; a screen with fewer lines gives an
    // empty string.
    for (int i = 1; i < row && start != std::string::npos; ++i) {
        start = screen.find('\n', start);
        if (start != std::string::npos) ++start;
    }
    if (start == std::string::npos) return "";
    // On a last line without a newline, find returns npos and substr stops at the end of the
    // screen.
    std::string line = screen.substr(start, screen.find('\n', start) - start);
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

TEST(FormBoxesEndToEnd, RowsTwelveAndThirteenFollowTheTyping) {
    TmuxPane pane("tmux-256color", "--form cheque", false, 25, kSettings);
    ASSERT_TRUE(pane.started);
    ASSERT_TRUE(pane.WaitFor("Do you want the output to go also to a File?")) << pane.Screen();
    pane.Keys("N");
    ASSERT_TRUE(pane.WaitFor("FORM LINE 1   NEXT: DATE line 1 col 61")) << pane.Screen();
    // Column 61 means 60 blanks first; the name is then filled with dots to the box's width of 10.
    EXPECT_EQ(PaneRow(pane, 13), std::string(60, ' ') + "DATE......") << pane.Screen();
    pane.Keys("Tab");
    ASSERT_TRUE(pane.WaitFor("NEXT: PAYEE line 3 col 10")) << pane.Screen();
    EXPECT_TRUE(pane.WaitFor("COL. NO. = 61")) << pane.Screen();
    pane.Text("2026-12-25");
    pane.Keys("Tab");
    ASSERT_TRUE(pane.WaitFor("FORM LINE 3   NEXT: AMOUNT line 3 col 65")) << pane.Screen();
    // PAYEE and 25 dots make its width of 30, AMOUNT and 6 dots its 12.
    EXPECT_EQ(PaneRow(pane, 13), std::string(9, ' ') + "PAYEE........................." +
                                     std::string(25, ' ') + "AMOUNT......")
        << pane.Screen();
    EXPECT_TRUE(pane.WaitFor("LINE NO. =3")) << pane.Screen();
    pane.Keys("F1");
    ASSERT_TRUE(pane.WaitFor("<Tab> goes to the next box; <CtrlD> types today's date."))
        << pane.Screen();
    pane.Keys("q");
    // The same line and next box as before F1 show that the help screen did not move the cursor's
    // place in the form.
    ASSERT_TRUE(pane.WaitFor("FORM LINE 3   NEXT: AMOUNT line 3 col 65")) << pane.Screen();
    pane.Text("JOHN SMITH");
    pane.Keys("Tab");
    pane.Keys("C-n");
    ASSERT_TRUE(pane.WaitFor("ENTER AMOUNT:")) << pane.Screen();
    pane.Text("123.45");
    pane.Keys("Enter");
    ASSERT_TRUE(pane.WaitFor("FORM LINE 3")) << pane.Screen();
    pane.Keys("Enter");
    pane.Escape();
    ASSERT_TRUE(pane.WaitFor("DO YOU WISH TO DO ANOTHER FORM?")) << pane.Screen();
    pane.Keys("n");
    pane.ExpectEndWith(0);
    EXPECT_EQ(FileText(pane.printout), std::string(60, ' ') + "2026-12-25\r\n\n" +
                                           std::string(9, ' ') + "JOHN SMITH" +
                                           std::string(45, ' ') + "******123.45\r\n");
}

}  // namespace
