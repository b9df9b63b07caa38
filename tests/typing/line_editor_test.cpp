// The line editor through the whole program on the scripted console and
// printer: what each key does to the line, the screen and the printer.
#include "typing/line_editor.h"

#include <gtest/gtest.h>

#include <random>

#include "forms/form_state.h"
#include "scenario.h"

namespace {

// Ends the form at column 1 and declines another.
const std::vector<int> kQuit = {kKeyEsc, 'N'};

// Used to reach the line's limits exactly: 80, 81 and 82 characters behave differently in the
// cases below.
std::string Repeat(char c, int count) {
    return std::string(static_cast<size_t>(count), c);
}

// One typed sequence and the exact bytes the printer must have received by the time the program
// ends.
struct PrintCase {
    const char* name;
    std::vector<int> keys;  // typed after the copy-file question
    std::string printed;
};

TEST(LineEditor, WhatReachesThePrinter) {
    const std::string eighty = Repeat('a', 80);
    // Typed characters are taken up to a length of 81, and each backspace raises that limit by
    // one. After 81 x's one backspace leaves 80 and a limit of 82, so "yz" fits and "w" is
    // refused. The blanks of F2 to F10 are not held to it: 80 a's and F(3) make 83, two backspaces
    // leave 81 with a limit of 83, so "qr" fits and "s" is refused.
    const PrintCase cases[] = {
        {"a line and CR LF", Keys({"PAY TO THE ORDER OF", kKeyEnter}) + kQuit,
         "PAY TO THE ORDER OF\r\n"},
        {"trailing blanks kept", Keys({"A  ", kKeyEnter}) + kQuit, "A  \r\n"},
        {"enter on an empty line is a line feed alone", Keys({kKeyEnter, kKeyEnter}) + kQuit,
         "\n\n"},
        {"ctrl-f in column 1 is a form feed alone", Keys({kKeyCtrlF}) + kQuit, "\f"},
        {"esc in column 1 prints nothing", kQuit, ""},
        {"backspace removes", Keys({"ABX", kKeyBackspace, "C", kKeyEnter}) + kQuit, "ABC\r\n"},
        {"ctrl-h is backspace, ctrl-m enter", Keys({"ABX", 8, "C", 13}) + kQuit, "ABC\r\n"},
        {"F2 to F10 insert 2 to 10 blanks",
         Keys({"A", F(2), "B", F(5), "C", F(10), "D", kKeyEnter}) + kQuit,
         "A  B     C          D\r\n"},
        {"other extended keys and unlisted codes do nothing",
         Keys({"A", KeyItem::Extended(72), KeyItem::Extended(84), kKeyTab, 127, 1, 31, 200, 255,
               "B", kKeyEnter}) +
             kQuit,
         "AB\r\n"},
        {"the 81st character is taken, the 82nd refused",
         Keys({Repeat('x', 82).c_str(), kKeyEnter}) + kQuit, Repeat('x', 81) + "\r\n"},
        {"a backspace after 81 makes room for two",
         Keys({Repeat('x', 81).c_str(), kKeyBackspace, "yzw", kKeyEnter}) + kQuit,
         Repeat('x', 80) + "yz\r\n"},
        {"tabs ignore the limit; then characters are refused",
         Keys({eighty.c_str(), F(10), "q", kKeyEnter}) + kQuit, eighty + Repeat(' ', 10) + "\r\n"},
        {"after tabs, each backspace raises the limit too",
         Keys({eighty.c_str(), F(3), kKeyBackspace, kKeyBackspace, "qrs", kKeyEnter}) + kQuit,
         eighty + " qr\r\n"},
        {"esc in mid-line hides the text that still prints and ends the form",
         Keys({"HIDDEN", kKeyEsc, " SEEN", kKeyEnter, 'N'}), "HIDDEN SEEN\r\n"},
        {"backspace can remove hidden text, then esc returns at once",
         Keys({"AB", kKeyEsc, kKeyBackspace, kKeyBackspace, kKeyEsc, 'N'}), ""},
        {"ctrl-f in mid-line drops the typed text",
         Keys({"LOST", kKeyCtrlF, "KEPT", kKeyEnter}) + kQuit, "\fKEPT\r\n"},
        {"after ctrl-f in mid-line enter alone is a line feed",
         Keys({"LOST", kKeyCtrlF, kKeyBackspace, kKeyEnter}) + kQuit, "\f\n"},
    };
    for (const PrintCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResetScenario();
        EXPECT_EQ(RunScripted(FormWithoutCopy() + c.keys), 0);
        // The program must end by its own keys and not ask for one more than the case supplies;
        // otherwise a key was taken differently from what the case intends.
        EXPECT_FALSE(scripted.exhausted);
        EXPECT_EQ(PrintedBytes(), c.printed);
    }
}

// Runs the keys after the copy-file question and stops there, with the
// screen as the keys left it.
void TypeAndStop(const std::vector<int>& keys) {
    ResetScenario();
    // Running out of keys is the expected end here. If a key ended the program instead, the screen
    // would no longer show the typing, and this check fails first.
    EXPECT_EQ(RunScripted(FormWithoutCopy() + keys), kScriptedKeysExhausted);
}

TEST(LineEditor, EchoAndCounters) {
    TypeAndStop(Keys({"HELLO"}));
    EXPECT_EQ(ScreenRow(16), "HELLO");
    EXPECT_EQ(GlyphAt(54, 2), '1');
    // Index 70 of the row is screen column 71, where the column counter starts. It shows the
    // column of the next character, 6 after five letters.
    EXPECT_EQ(ScreenRow(2).substr(70), "6");
    EXPECT_EQ(formState.column, 6);
    EXPECT_EQ(console.cursorColumn, 6);
    EXPECT_EQ(console.cursorRow, 16);
}

TEST(LineEditor, EnterClearsTheRowAndCountsTheLine) {
    TypeAndStop(Keys({"FIRST", kKeyEnter, "AB"}));
    EXPECT_EQ(ScreenRow(16), "AB");
    EXPECT_EQ(formState.lineNumber, 2);
    // Columns 54 to 58 hold the line counter. The blanks behind the digit are compared too, so
    // nothing may be left over there.
    EXPECT_EQ(ScreenRow(2).substr(53, 5), "2    ");
    EXPECT_EQ(formState.lastLine.View(), "FIRST");
    EXPECT_EQ(PrintedBytes(), "FIRST\r\n");
}

TEST(LineEditor, BackspaceOnAnEmptyLineRingsTheBell) {
    // The first backspace finds column 1 and rings. The second has the A to remove and stays
    // silent, so one bell is expected from two backspaces.
    TypeAndStop(Keys({kKeyBackspace, "A", kKeyBackspace}));
    EXPECT_EQ(scripted.bells, 1);
    EXPECT_EQ(ScreenRow(16), "");
    EXPECT_EQ(formState.column, 1);
}

TEST(LineEditor, BeyondColumn80TheEchoGoesToRowTwoAndIsBlankedByTheCounter) {
    // The Q is typed at column 81, which the screen does not have. It still counts as text: 81
    // characters are in the line and the column becomes 82, while the typing row keeps its 80 x's.
    TypeAndStop(Keys({Repeat('x', 80).c_str(), "Q"}));
    EXPECT_EQ(ScreenRow(16), Repeat('x', 80));
    EXPECT_EQ(ScreenRow(17), "") << "the typing row never wraps";
    EXPECT_EQ(formState.column, 82);
    EXPECT_EQ(ScreenRow(2).substr(70), "82");
    EXPECT_EQ(console.cursorRow, 2) << "MoveCursor(82,16) is ignored";
    // The counter's "82" fills columns 71 and 72 of row 2, and the cursor stays just behind it.
    EXPECT_EQ(console.cursorColumn, 73);
    EXPECT_EQ(formState.currentLine.Length(), 81);
}

TEST(LineEditor, BackspaceAtColumn81LeavesThe80thCharacterVisible) {
    // The Z stands in column 80 and the cursor at 81. The backspace takes it out of the line, so
    // that it will not print, but its glyph remains on the screen.
    TypeAndStop(Keys({Repeat('x', 79).c_str(), "Z", kKeyBackspace}));
    EXPECT_EQ(formState.column, 80);
    EXPECT_EQ(formState.currentLine.View(), Repeat('x', 79));
    EXPECT_EQ(GlyphAt(80, 16), 'Z');
}

TEST(LineEditor, CtrlFInMidLineKeepsTheColumnAndTheVisibleText) {
    // Ctrl-F empties only the stored line. The column goes on from 4 to 7 and the old letters stay
    // visible, so screen and printed text differ from here on.
    TypeAndStop(Keys({"OLD", kKeyCtrlF, "NEW"}));
    EXPECT_EQ(ScreenRow(16), "OLDNEW");
    EXPECT_EQ(formState.column, 7);
    EXPECT_EQ(formState.lineNumber, 1);
    EXPECT_EQ(formState.currentLine.View(), "NEW");
}

TEST(LineEditor, EscInMidLineBlanksTheRowAndKeepsTheText) {
    // The six letters of SECRET are blanked on the screen but kept in the line, and the X lands at
    // column 7, behind them.
    TypeAndStop(Keys({"SECRET", kKeyEsc, "X"}));
    EXPECT_EQ(ScreenRow(16), "      X");
    EXPECT_TRUE(formState.quitRequested);
    EXPECT_EQ(formState.currentLine.View(), "SECRETX");
}

TEST(LineEditor, AFullLineDropsWhatFollowsWhileTheColumnAdvances) {
    std::vector<int> keys = Keys({Repeat('a', 80).c_str()});
    for (int i = 0; i < 20; ++i)
        keys = keys + Keys({F(10)});  // 280 blanks in all
    TypeAndStop(keys);
    // The line stores at most 255 characters, while the column counts all 280 that were typed: 80
    // letters and 20 times 10 blanks, plus one for the cursor.
    EXPECT_EQ(formState.currentLine.Length(), 255);
    EXPECT_EQ(formState.column, 281);
}

// Every key code in every state: the printer only ever sees text, line
// ends, line feeds and form feeds, and the program ends normally.
TEST(LineEditor, RandomKeysReachThePrinterOnlyAsPrintableBytes) {
    // The fixed seed makes a failing run repeatable. The engine is used directly, without a
    // distribution, because the standard fixes the numbers of mt19937 but not those of the
    // distributions.
    std::mt19937 random(20261222);
    for (int run = 0; run < 40; ++run) {
        std::vector<int> keys = FormWithoutCopy();
        for (int i = 0; i < 400; ++i) {
            int key = static_cast<int>(random() % 256);
            // The amount prompt takes only an amount; covered elsewhere.
            if (key == kKeyCtrlN) continue;
            // Extended keys, never a bare Esc here.
            if (key == kKeyEsc || key == 0) keys.push_back(0);
            // A drawn Esc becomes 0 and a random scan code, and a drawn 0 becomes 0 followed by 0.
            // Without the leading 0 an Esc could end the form early and leave most of the keys
            // untried.
            keys.push_back(key == kKeyEsc ? static_cast<int>(random() % 256) : key);
        }
        keys = keys + Keys({kKeyEnter, kKeyEsc, kKeyEsc, kKeyEsc, 'N'});
        ResetScenario();
        int status = RunScripted(keys);
        // Read as unsigned char, so that a byte above 127 is checked and reported as itself and
        // not as a negative number.
        for (unsigned char byte : PrintedBytes())
            ASSERT_TRUE(IsTextOrPaperMove(byte)) << "byte " << int(byte) << " in run " << run;
        // Random keys may leave the program in a different place in each run, so the closing keys
        // may end it or may run out first. Both are accepted; any other status is a failure.
        EXPECT_TRUE(status == 0 || status == kScriptedKeysExhausted) << status;
    }
}

}  // namespace
