// Tab between the form's boxes through the whole program: what reaches the
// printer, the copy file and the panel, with and without a form length.
#include "typing/field_tab.h"

#include <gtest/gtest.h>

#include <string>

#include "field_layout.h"
#include "forms/form_state.h"
#include "platform/printer.h"
#include "scenario.h"

namespace {

// Esc ends a form at once only while the line is empty, so cases append this pair after an Enter.
// Cases that press Esc in mid-line end the form by finishing that line and add only the 'N'.
const std::vector<int> kQuit = {kKeyEsc, 'N'};

// The count must not be negative: the cast would turn it into a huge size and the string
// constructor would throw.
std::string Blanks(int count) {
    return std::string(static_cast<size_t>(count), ' ');
}

// A cheque: the date on line 2, payee and figures on line 4, words on 6.
void UseCheque() {
    // Columns count from 1, so a box at column 61 has 60 blanks before it. That is where the
    // expected texts get Blanks(60) for the date, Blanks(9) for the payee, Blanks(64) for the
    // figures and Blanks(4) for the words. Moving a box here changes them all.
    UseFields({Box("DATE", 2, 61, 10, FieldKind::kDate), Box("PAYEE", 4, 10, 40),
               Box("AMOUNT", 4, 65, 14, FieldKind::kFigures),
               Box("WORDS", 6, 5, 70, FieldKind::kWords)});
}

// The paper's length for the stream: a form length, and whether pages are held.
void UsePaper(int formLines, bool holdPages) {
    // The configured setting is copied, changed and configured again as a whole, so that
    // everything but these two page fields stays as it stood.
    PrinterSetting setting = ConfiguredPrinter();
    setting.page.formLines = formLines;
    setting.page.holdPages = holdPages;
    ConfigurePrinter(setting);
}

TEST(FieldTab, WhatReachesThePrinter) {
    struct TabCase {
        const char* name;
        std::vector<int> keys;  // after the copy-file question
        std::string printed;
        int formLines = 0;
        bool holdPages = false;
    };
    const TabCase cases[] = {
        {"to a later line: the line ends, then blanks up to the box",
         Keys({kKeyTab, "2024-06-11", kKeyEnter}) + kQuit, "\n" + Blanks(60) + "2024-06-11\r\n"},
        {"typed text is finished as Enter finishes it",
         Keys({kKeyEnter, kKeyEnter, "X", kKeyTab, "JOHN", kKeyEnter}) + kQuit,
         "\n\nX\r\n" + Blanks(9) + "JOHN\r\n"},
        {"the box whose first column is the cursor's is the one being typed",
         Keys({kKeyEnter, kKeyTab, kKeyTab, kKeyTab, "9", kKeyEnter}) + kQuit,
         "\n" + Blanks(60) + "\r\n\n" + Blanks(64) + "9\r\n"},
        {"F2..F10 before a Tab are part of the line; Tab starts at the cursor",
         Keys({kKeyEnter, kKeyEnter, kKeyEnter, F(4), kKeyTab, "A", F(10), kKeyTab, "B",
               kKeyEnter}) +
             kQuit,
         "\n\n\n" + Blanks(9) + "A" + Blanks(54) + "B\r\n"},
        {"inside a box the next one on the line is next",
         Keys({kKeyEnter, kKeyEnter, kKeyEnter, kKeyTab, "JO", kKeyTab, "1", kKeyEnter}) + kQuit,
         "\n\n\n" + Blanks(9) + "JO" + Blanks(53) + "1\r\n"},
        {"after the last box Tab does nothing",
         Keys({kKeyEnter, kKeyEnter, kKeyEnter, kKeyEnter, kKeyEnter, kKeyTab, "W", kKeyTab,
               kKeyEnter}) +
             kQuit,
         "\n\n\n\n\n" + Blanks(4) + "W\r\n"},
        {"past the line's last box the next line's box is next",
         Keys({kKeyEnter, kKeyEnter, kKeyEnter, Blanks(70).c_str(), kKeyTab, "W", kKeyEnter}) +
             kQuit,
         "\n\n\n" + Blanks(70) + "\r\n\n" + Blanks(4) + "W\r\n"},
        {"after Esc, Tab to a later line ends the line and the form",
         Keys({"AB", kKeyEsc, kKeyTab, 'N'}), "AB\r\n"},
        {"after Esc, Tab on the same line still inserts the blanks",
         Keys({kKeyEnter, kKeyEnter, kKeyEnter, "X", kKeyEsc, kKeyTab, "Y", kKeyEnter, 'N'}),
         "\n\n\nX" + Blanks(8) + "Y\r\n"},
        {"after Ctrl-F the boxes start again from line 1",
         Keys({kKeyEnter, kKeyEnter, kKeyCtrlF, kKeyTab, "D", kKeyEnter}) + kQuit,
         "\n\n\f\n" + Blanks(60) + "D\r\n"},
        {"a form length counts the printer's lines: the next form's boxes come round",
         Keys({"A", kKeyEnter, kKeyEnter, kKeyEnter, kKeyEnter, kKeyEnter, kKeyEnter, kKeyTab, "D",
               kKeyEnter}) +
             kQuit,
         "A\r\n\n\n\n\n\n\n" + Blanks(60) + "D\r\n", 6},
        {"Ctrl-F with a form length feeds to the top, where line 1 starts",
         Keys({"A", kKeyEnter, kKeyCtrlF, kKeyTab, "D", kKeyEnter}) + kQuit,
         "A\r\n\n\n\n\n\n\n" + Blanks(60) + "D\r\n", 6},
        {"held pages hold the lines a Tab finishes",
         Keys({"A", kKeyTab, kKeyTab, "P", kKeyEnter}) + kQuit,
         "A\r\n" + Blanks(60) + "\r\n\n" + Blanks(9) + "P\r\n", 0, true},
        {"a page ended by its length starts the boxes again",
         Keys({"A", kKeyEnter, kKeyEnter, kKeyEnter, kKeyEnter, kKeyEnter, kKeyEnter, kKeyTab, "D",
               kKeyEnter}) +
             kQuit,
         "A\r\n\n\n\n\n\n\n" + Blanks(60) + "D\r\n", 6, true},
    };
    for (const TabCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResetScenario();
        UseCheque();
        // Called for every case, also with 0 and false, so that a form length or held pages from
        // one case cannot reach the next.
        UsePaper(c.formLines, c.holdPages);
        EXPECT_EQ(RunScripted(FormWithoutCopy() + c.keys), 0);
        EXPECT_FALSE(scripted.exhausted);
        EXPECT_EQ(PrintedBytes(), c.printed);
    }
}

TEST(FieldTab, AfterTheLastBoxItRings) {
    ResetScenario();
    UseFields({Box("ONLY", 1, 5, 3)});
    // The first Tab inserts four blanks to reach column 5. The second finds no box after the one
    // at the cursor, so it rings once and leaves line and column alone. The keys run out there on
    // purpose, which keeps the state for the checks.
    EXPECT_EQ(RunScripted(FormWithoutCopy() + Keys({kKeyTab, kKeyTab})), kScriptedKeysExhausted);
    EXPECT_EQ(scripted.bells, 1);
    EXPECT_EQ(formState.column, 5);
    EXPECT_EQ(formState.currentLine.View(), "    ");
}

TEST(FieldTab, WithoutBoxesTabIsIgnored) {
    ResetScenario();
    EXPECT_EQ(RunScripted(FormWithoutCopy() + Keys({"A", kKeyTab, "B", kKeyEnter}) + kQuit), 0);
    EXPECT_EQ(PrintedBytes(), "AB\r\n");
    // A form without boxes stays silent, unlike one whose last box has been passed, where Tab
    // rings.
    EXPECT_EQ(scripted.bells, 0);
}

// The lines a Tab passes over are lines like any other: an empty line in the
// copy file, a slot in the panel, one more on the line counter.
TEST(FieldTab, TheLinesBetweenAreCopiedAndShown) {
    TempFolder folder;
    std::string copy = folder.File("copy.txt");
    ResetScenario();
    UseCheque();
    std::vector<int> keys =
        Keys({'Y', copy.c_str(), kKeyEnter, "X", kKeyEnter, kKeyEnter, "Y", kKeyTab, "PAYEE"});
    EXPECT_EQ(RunScripted(keys), kScriptedKeysExhausted);
    EXPECT_EQ(ScreenRow(5), "X");
    EXPECT_EQ(ScreenRow(6), "");
    EXPECT_EQ(ScreenRow(7), "Y");
    EXPECT_EQ(ScreenRow(8), "") << "the empty line of paper line 4's slot is not yet taken";
    EXPECT_EQ(lineHistory.historyIndex, 4);
    EXPECT_EQ(formState.lineNumber, 4);
    EXPECT_EQ(ScreenRow(16), Blanks(9) + "PAYEE");
    // Nine blanks and the five letters of PAYEE fill columns 1 to 14, so the cursor is at 15.
    EXPECT_EQ(formState.column, 15);
    EXPECT_EQ(FileText(copy), "X\r\n\r\nY\r\n");
}

// Two Tabs from line 1 to line 4: line 3 is passed over, and it too is an
// empty line in the copy file and takes its slot in the panel.
TEST(FieldTab, ALinePassedOverIsCopiedAndShown) {
    TempFolder folder;
    std::string copy = folder.File("copy.txt");
    ResetScenario();
    UseCheque();
    std::vector<int> keys = Keys({'Y', copy.c_str(), kKeyEnter, "X", kKeyTab, "D", kKeyTab, "P"});
    EXPECT_EQ(RunScripted(keys), kScriptedKeysExhausted);
    EXPECT_EQ(ScreenRow(5), "X");
    EXPECT_EQ(ScreenRow(6), Blanks(60) + "D");
    EXPECT_EQ(lineHistory.historyIndex, 4) << "line 3's slot taken, line 4's being typed";
    EXPECT_EQ(formState.lineNumber, 4);
    EXPECT_EQ(ScreenRow(16), Blanks(9) + "P");
    EXPECT_EQ(FileText(copy), "X\r\n" + Blanks(60) + "D\r\n\r\n");
    EXPECT_EQ(PrintedBytes(), "X\r\n" + Blanks(60) + "D\r\n\n");
}

}  // namespace
