// The printer readiness check: which status bytes count as ready, the
// prompt, and the keys that retry or leave the program.
#include "typing/printer_readiness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms/form_state.h"
#include "scenario.h"

namespace {

// The first wait of a run that reaches the printer check. Cases that compare waits or the clock
// must count it before the 500 ms of a retry.
constexpr int kTitleHoldMs = 4100;
// Twelve blanks put the first asterisk in column 13, which is checked on its own below.
const std::string kPromptRow2 = "            ********** PRINTER NOT ON **********";
const std::string kPromptRow4 =
    " Turn Printer On and Press C (for Continue) OR Press <Esc> to Quit.";
// Seen on row 18 once the printer check has passed, so it shows that the program went on.
const std::string kCopyQuestion = "    Do you want the output to go also to a File?  Y/N";

// Every cell blank in the given attribute.
void ExpectBlankScreen(uint8_t attribute, const std::string& context) {
    // Text and attribute are checked apart, since a row of blanks in the wrong colour also reads
    // as empty. The first wrong attribute ends the check, as a whole screen of them would give
    // 2000 messages.
    for (int row = 1; row <= 25; ++row) {
        EXPECT_EQ(ScreenRow(row), "") << context << ", row " << row;
        for (int column = 1; column <= 80; ++column)
            if (AttributeAt(column, row) != attribute) {
                ADD_FAILURE() << context << ": attribute " << int(AttributeAt(column, row))
                              << " at " << column << "," << row;
                return;
            }
    }
}

class PrinterReadiness : public ::testing::Test {
  protected:
    void SetUp() override { ResetScenario(); }
};

TEST_F(PrinterReadiness, ReadyMeansNotBusySelectedAndNoError) {
    struct Case {
        uint8_t status;
        bool ready;
    };
    // Ready needs 80h (not busy) and 10h (selected) set and 08h (error) clear. B0h, 91h and D0h
    // add other bits to 90h and still pass, even B0h with its out of paper bit. FFh has both
    // needed bits but also the error bit, so it fails.
    const Case cases[] = {
        {0x90, true},  {0xB0, true},  {0x91, true},  {0xD0, true},  {0x10, false},
        {0x80, false}, {0x98, false}, {0x00, false}, {0xFF, false},
    };
    for (Case c : cases) {
        ResetScenario();
        scriptedPrinter.statuses = {c.status};
        EXPECT_EQ(PrinterIsReady(0), c.ready) << std::hex << int(c.status);
        // One call asks the printer once; repeating is left to the caller.
        EXPECT_EQ(scriptedPrinter.statusQueries, 1) << std::hex << int(c.status);
    }
}

TEST_F(PrinterReadiness, AReadyPrinterPassesWithoutDrawingAndClearsQuitRequested) {
    StartConsoleScenario();
    ClearScreen();
    // Set beforehand, so that the check below proves that WaitForPrinter clears it and that it was
    // not merely false from the start.
    formState.quitRequested = true;
    scriptedPrinter.statuses = {0x90};
    WaitForPrinter();
    EXPECT_FALSE(formState.quitRequested);
    ExpectBlankScreen(14, "ready on entry");
    EXPECT_TRUE(scripted.waits.empty());
    EXPECT_EQ(scriptedPrinter.statusQueries, 1);
}

TEST_F(PrinterReadiness, ThePromptStandsAtItsPlacesAndWaitsAtColumn1Row5) {
    scriptedPrinter.statuses = {0x10};
    // Without a key the run stops at the prompt, with screen and cursor as the prompt left them.
    EXPECT_EQ(RunScripted({}), kScriptedKeysExhausted);
    EXPECT_EQ(ScreenRow(1), "");
    EXPECT_EQ(ScreenRow(2), kPromptRow2);
    EXPECT_EQ(GlyphAt(13, 2), '*');
    EXPECT_EQ(ScreenRow(3), "");
    EXPECT_EQ(ScreenRow(4), kPromptRow4);
    EXPECT_EQ(console.cursorColumn, 1);
    EXPECT_EQ(console.cursorRow, 5);
    EXPECT_EQ(scripted.bells, 0);
}

// Keys at the prompt with a printer that is ready on the second test.
TEST_F(PrinterReadiness, CcOrAScanCodeOf67RetriesAfter500Ms) {
    struct Case {
        const char* name;
        std::vector<int> keys;
        size_t keysReadBeforeTheWait;
    };
    // An extended key arrives as 0 and a scan code, and F9's scan code is 67, the code of 'C', so
    // it retries after two keys read. In the last case five characters, Enter and the two codes of
    // F1 are dropped, which makes 8, and the C is the ninth.
    const Case cases[] = {
        {"C", Keys({'C'}), 1},
        {"c", Keys({'c'}), 1},
        {"F9", Keys({F(9)}), 2},
        {"other letters are dropped", Keys({"xQyn ", kKeyEnter, F(1), 'C'}), 9},
    };
    for (const Case& c : cases) {
        ResetScenario();
        scriptedPrinter.statuses = {0x10, 0x90};
        EXPECT_EQ(RunScripted(c.keys), kScriptedKeysExhausted) << c.name;
        EXPECT_EQ(scripted.waits, (std::vector<int>{kTitleHoldMs, 500})) << c.name;
        ASSERT_EQ(scripted.waitKeyIndex.size(), 2u) << c.name;
        EXPECT_EQ(scripted.waitKeyIndex[1], c.keysReadBeforeTheWait) << c.name;
        EXPECT_EQ(scriptedPrinter.statusQueries, 2) << c.name;
        EXPECT_EQ(ScreenRow(2).find("PRINTER NOT ON"), std::string::npos) << c.name;
        EXPECT_EQ(ScreenRow(18), kCopyQuestion) << c.name;
        EXPECT_EQ(scripted.bells, 0) << c.name;
    }
}

TEST_F(PrinterReadiness, CWithThePrinterStillOffDrawsThePromptAgainOnABlankScreen) {
    // The third status is ready and must stay unused: if the prompt polled the printer while
    // waiting for a key, it would vanish and the checks below would fail.
    scriptedPrinter.statuses = {0x10, 0x98, 0x90};
    EXPECT_EQ(RunScripted({'C'}), kScriptedKeysExhausted);
    EXPECT_EQ(scriptedPrinter.statusQueries, 2);  // not polled while the prompt waits
    EXPECT_EQ(scripted.clockMs, kTitleHoldMs + 500);
    EXPECT_EQ(ScreenRow(2), kPromptRow2);
    EXPECT_EQ(ScreenRow(4), kPromptRow4);
    // Row 6 says why: the second status (98h) carries the I/O error bit.
    EXPECT_EQ(ScreenRow(6), " The printer reports an error.");
    for (int row = 5; row <= 25; ++row)
        if (row != 6) {
            EXPECT_EQ(ScreenRow(row), "") << row;
        }
    EXPECT_EQ(console.cursorColumn, 1);
    EXPECT_EQ(console.cursorRow, 5);
}

TEST_F(PrinterReadiness, EscEndsTheProgramWithStatus0OnAClearedNormalScreen) {
    struct Case {
        const char* name;
        std::vector<uint8_t> statuses;
        std::vector<int> keys;
        std::string printed;
    };
    // In the second case one listed status has to answer both tests, so the prompt comes back
    // after the C. In the third the first form finds 90h and prints its line, and only the second
    // form meets 80h.
    const Case cases[] = {
        {"at the first form", {0x10}, Keys({kKeyEsc, 'N'}), ""},
        {"after a retry", {0x10}, Keys({'C', kKeyEsc, 'N'}), ""},
        {"at the second form's prompt",
         {0x90, 0x80},
         FormWithoutCopy() + Keys({"LINE", kKeyEnter, kKeyEsc, 'Y', kKeyEsc, 'N'}),
         "LINE\r\n"},
    };
    for (const Case& c : cases) {
        ResetScenario();
        scriptedPrinter.statuses = c.statuses;
        EXPECT_EQ(RunScripted(c.keys), 0) << c.name;
        EXPECT_FALSE(scripted.exhausted) << c.name;
        // Each key list ends with an 'N' that must remain unread: Esc leaves the program directly,
        // without the question about another form.
        EXPECT_EQ(scripted.next, c.keys.size() - 1) << c.name << ": the key after Esc is unread";
        ExpectBlankScreen(7, c.name);
        EXPECT_EQ(console.attribute, 7) << c.name;
        EXPECT_EQ(PrintedBytes(), c.printed) << c.name;
    }
}

}  // namespace
