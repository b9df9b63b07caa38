// The form screen: its layout after the first drawing, and the rebuild
// after the help screen from the counters, the panel and the typing row.
#include "forms/form_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms/form_state.h"
#include "golden_screen.h"
#include "scenario.h"

namespace {

// Two finished lines and a third one partly typed.
std::vector<int> AFewLines() {
    return FormWithoutCopy() +
           Keys({"PAY TO THE ORDER OF", kKeyEnter, "JOHN SMITH", kKeyEnter, "ONE HUNDRED"});
}

// Closes the help screen with a key that types nothing.
std::vector<int> HelpAndBack() {
    return Keys({F(1), 'x'});
}

// Takes an unsigned char so that line-drawing codes above 127, such as 205 and 196, pass unchanged
// before the cast to char.
std::string Repeated(unsigned char c, int count) {
    return std::string(count, static_cast<char>(c));
}

class FormScreen : public ::testing::Test {
  protected:
    void SetUp() override { ResetScenario(); }
    TempFolder folder;
};

TEST_F(FormScreen, AfterAFewLinesTheScreenMatchesTheGolden) {
    EXPECT_EQ(RunScripted(AFewLines()), kScriptedKeysExhausted);
    golden::ExpectGoldenScreen(golden::ScreenPicture(), "form_screen.txt");
}

TEST_F(FormScreen, TheRedrawAfterHelpRebuildsTheSameScreen) {
    EXPECT_EQ(RunScripted(AFewLines() + HelpAndBack()), kScriptedKeysExhausted);
    // The same golden file as in the test above: glyphs and attributes must both come back
    // exactly. The picture does not hold the cursor, so that is checked apart; ONE HUNDRED has 11
    // characters, which puts it in column 12.
    golden::ExpectGoldenScreen(golden::ScreenPicture(), "form_screen.txt");
    EXPECT_EQ(console.cursorColumn, 12);
    EXPECT_EQ(console.cursorRow, 16);
}

TEST_F(FormScreen, AtTheCopyFileQuestionTheCountersAndTheFooterAreNotYetDrawn) {
    // With no keys the program stops at its first read, the copy-file question, which freezes the
    // screen before the counters are filled in.
    EXPECT_EQ(RunScripted({}), kScriptedKeysExhausted);
    EXPECT_EQ(ScreenRow(1), Repeated(205, 79));
    EXPECT_EQ(ScreenRow(2),
              "PENWICK  Typewriter for printed forms   \xDB  LINE NO. =      COL. NO. =");
    EXPECT_EQ(ScreenRow(3), Repeated(205, 79));
    EXPECT_EQ(ScreenRow(14),
              "          1         2         3         4         5         6         7");
    std::string ruler = Repeated(196, 79);
    // String index 10 * i is column 10 * i + 1, so the marks stand in columns 11, 21 and so on up
    // to 71, right under the digits of row 14.
    for (int i = 1; i <= 7; ++i)
        ruler[10 * i] = static_cast<char>(193);
    EXPECT_EQ(ScreenRow(15), ruler);
    for (int row = 21; row <= 25; ++row)
        EXPECT_EQ(ScreenRow(row), "") << row;
}

TEST_F(FormScreen, TheCountersStandAtColumns54And71) {
    EXPECT_EQ(RunScripted(FormWithoutCopy()), kScriptedKeysExhausted);
    // Both equals signs belong to the heading: the one for the line stands in column 53 with its
    // number right after it, the one for the column stands in 69 and leaves 70 blank.
    EXPECT_EQ(GlyphAt(53, 2), '=');
    EXPECT_EQ(GlyphAt(54, 2), '1');
    EXPECT_EQ(GlyphAt(70, 2), ' ');
    EXPECT_EQ(GlyphAt(71, 2), '1');
}

TEST_F(FormScreen, DrawRuleWritesCountCharactersAndLeavesTheCursorAfterThem) {
    struct Case {
        int16_t count;
        int written;
    };
    // A negative count must act like zero. For 5 the rule fills columns 10 to 14 and the cursor
    // ends in 15.
    for (Case c : {Case{-1, 0}, Case{0, 0}, Case{1, 1}, Case{5, 5}}) {
        StartConsoleScenario(ConsoleStart::kConsoleOnly);
        MoveCursor(10, 4);
        DrawRule(c.count, '-');
        std::string row = c.written > 0 ? std::string(9, ' ') + std::string(c.written, '-') : "";
        EXPECT_EQ(ScreenRow(4), row) << c.count;
        EXPECT_EQ(console.cursorColumn, 10 + c.written) << c.count;
        EXPECT_EQ(console.cursorRow, 4) << c.count;
    }
}

// What the redraw after help shows in the cases where it differs from a
// plain repaint: the file line, a line past column 80, the counters.
TEST_F(FormScreen, TheRedrawShowsTheStateOfTheForm) {
    struct RowText {
        int row;
        std::string text;
    };
    struct Case {
        const char* name;
        std::vector<int> keys;
        std::vector<RowText> rows;
    };
    std::string path = folder.File("copy.txt");
    // 81 characters: the first 80 fill row 16, Z lands in row 17, and the column counter then
    // reads 82, the place of the next character.
    std::string longLine = std::string(80, 'A') + "Z";
    const std::vector<Case> cases = {
        {"row 19 stays empty while copying",
         Keys({'Y', path.c_str(), kKeyEnter, "FIRST", kKeyEnter, "SEC"}) + HelpAndBack(),
         {{5, "FIRST"}, {16, "SEC"}, {18, ""}, {19, ""}, {20, ""}}},
        {"a line past column 80 continues on row 17",
         FormWithoutCopy() + Keys({longLine.c_str()}) + HelpAndBack(),
         {{2, "PENWICK  Typewriter for printed forms   \xDB  LINE NO. =1     COL. NO. = 82"},
          {16, std::string(80, 'A')},
          {17, "Z"}}},
        {"the counters after the second line",
         FormWithoutCopy() + Keys({"FIRST", kKeyEnter, "ABC"}) + HelpAndBack() + Keys({"D"}),
         {{2, "PENWICK  Typewriter for printed forms   \xDB  LINE NO. =2     COL. NO. = 5"},
          {5, "FIRST"},
          {6, ""},
          {16, "ABCD"}}},
    };
    for (const Case& c : cases) {
        ResetScenario();
        EXPECT_EQ(RunScripted(c.keys), kScriptedKeysExhausted) << c.name;
        for (const RowText& expected : c.rows)
            EXPECT_EQ(ScreenRow(expected.row), expected.text) << c.name << ", row " << expected.row;
        // Index 69 is column 70. A footer missing after the redraw would leave the row shorter
        // than that, and substr would throw, which also fails the test.
        EXPECT_EQ(ScreenRow(25).substr(69), "VERS: 2.2") << c.name;
    }
}

TEST_F(FormScreen, CopyingGoesOnAfterTheHelpScreen) {
    std::string path = folder.File("copy.txt");
    // Help opens in the middle of AFTER, so the file shows whether the typed part survives. The
    // last empty line comes from Esc in column 1.
    std::vector<int> keys = Keys({'Y', path.c_str(), kKeyEnter, "BEFORE", kKeyEnter, "AF"}) +
                            HelpAndBack() + Keys({"TER", kKeyEnter, kKeyEsc, 'N'});
    EXPECT_EQ(RunScripted(keys), 0);
    EXPECT_EQ(FileText(path), "BEFORE\r\nAFTER\r\n\r\n");
}

}  // namespace
