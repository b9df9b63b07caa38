// The panel of recent lines: cycles of seven on rows 5 to 11, empty lines
// taking their slot, the 80-character slots, and the panel after help.
#include "forms/line_history.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms/form_state.h"
#include "scenario.h"

namespace {

constexpr int kFirstPanelRow = 5;
constexpr int kLastPanelRow = 11;

// "LINE1", "LINE2", ... so every row tells which line it shows.
std::string LineText(int n) {
    return "LINE" + std::to_string(n);
}

// A form without a copy file and lines 1 to count, each finished with Enter.
std::vector<int> FinishedLines(int count) {
    std::vector<int> keys = FormWithoutCopy();
    for (int n = 1; n <= count; ++n)
        keys = keys + Keys({LineText(n).c_str(), kKeyEnter});
    return keys;
}

// Rows 5 to 11 as they should read: lines first..last, then empty rows.
void ExpectPanel(int first, int last, const std::string& context) {
    for (int row = kFirstPanelRow; row <= kLastPanelRow; ++row) {
        int line = first + (row - kFirstPanelRow);
        std::string expected = line <= last ? LineText(line) : "";
        EXPECT_EQ(ScreenRow(row), expected) << context << ", row " << row;
    }
}

// While a line is typed, its slot and every later one are empty.
void ExpectInvariant(const std::string& context) {
    int index = lineHistory.historyIndex;
    ASSERT_GE(index, 1) << context;
    ASSERT_LE(index, kHistorySlots) << context;
    for (int slot = index; slot <= kHistorySlots; ++slot)
        EXPECT_TRUE(lineHistory.historySlot[slot - 1].Empty()) << context << ", slot " << slot;
}

class LineHistoryPanel : public ::testing::Test {
  protected:
    void SetUp() override { ResetScenario(); }
};

TEST_F(LineHistoryPanel, LinesFillThePanelInCyclesOfSeven) {
    struct Case {
        int finished;    // lines finished so far; the next one is being typed
        int firstShown;  // the first line of the current cycle
        int index;       // the slot the line being typed will take
    };
    const Case cases[] = {
        {1, 1, 2},  {2, 1, 3},  {3, 1, 4},  {4, 1, 5},  {5, 1, 6},
        {6, 1, 7},  {7, 1, 1},  {8, 8, 2},  {9, 8, 3},  {10, 8, 4},
        {11, 8, 5}, {12, 8, 6}, {13, 8, 7}, {14, 8, 1}, {15, 15, 2},
    };
    for (const Case& c : cases) {
        ResetScenario();
        std::string context = std::to_string(c.finished) + " lines";
        EXPECT_EQ(RunScripted(FinishedLines(c.finished)), kScriptedKeysExhausted) << context;
        ExpectPanel(c.firstShown, c.finished, context);
        EXPECT_EQ(lineHistory.historyIndex, c.index) << context;
        ExpectInvariant(context);
    }
}

TEST_F(LineHistoryPanel, AnEmptyLineFirstInACycleStillClearsThePanel) {
    struct Case {
        const char* name;
        int key;
        bool formGoesOn;
    };
    const Case cases[] = {
        {"Enter in column 1", kKeyEnter, true},
        {"Ctrl-F", kKeyCtrlF, true},
        {"Esc in column 1", kKeyEsc, false},
    };
    for (const Case& c : cases) {
        ResetScenario();
        std::vector<int> keys = FinishedLines(7) + Keys({c.key});
        if (c.formGoesOn) keys = keys + Keys({"NEXT", kKeyEnter});
        EXPECT_EQ(RunScripted(keys), kScriptedKeysExhausted) << c.name;
        EXPECT_EQ(ScreenRow(kFirstPanelRow), "") << c.name;
        EXPECT_EQ(ScreenRow(kFirstPanelRow + 1), c.formGoesOn ? "NEXT" : "") << c.name;
        for (int row = kFirstPanelRow + 2; row <= kLastPanelRow; ++row)
            EXPECT_EQ(ScreenRow(row), "") << c.name << ", row " << row;
    }
}

TEST_F(LineHistoryPanel, ASlotHoldsTheFirst80CharactersOfALine) {
    for (int length : {79, 80, 81}) {
        ResetScenario();
        std::string line(length, 'A');
        line.back() = 'Z';
        std::vector<int> keys = FormWithoutCopy() + Keys({line.c_str(), kKeyEnter, "NEXT"});
        EXPECT_EQ(RunScripted(keys), kScriptedKeysExhausted) << length;
        EXPECT_EQ(ScreenRow(kFirstPanelRow), line.substr(0, 80)) << length;
        EXPECT_EQ(ScreenRow(kFirstPanelRow + 1), "") << length;
        EXPECT_EQ(lineHistory.historySlot[0].View(), line.substr(0, 80)) << length;
    }
}

// After the help screen the panel shows what was finished in this cycle.
TEST_F(LineHistoryPanel, AfterHelpThePanelShowsTheLinesOfTheCycle) {
    struct Case {
        int typing;      // the line of the form being typed when F1 is pressed
        int firstShown;  // the first line of its cycle
    };
    const Case cases[] = {{1, 1}, {2, 1}, {3, 1}, {4, 1},  {5, 1},
                          {6, 1}, {7, 1}, {8, 8}, {14, 8}, {15, 15}};
    for (const Case& c : cases) {
        ResetScenario();
        std::string context = "F1 on line " + std::to_string(c.typing);
        std::vector<int> keys = FinishedLines(c.typing - 1) + Keys({"PART", F(1), 'x'});
        EXPECT_EQ(RunScripted(keys), kScriptedKeysExhausted) << context;
        ExpectPanel(c.firstShown, c.typing - 1, context);
        EXPECT_EQ(ScreenRow(16), "PART") << context;
        ExpectInvariant(context);
    }
}

TEST_F(LineHistoryPanel, ANewFormStartsWithAnEmptyPanel) {
    std::vector<int> keys = FinishedLines(3) + Keys({kKeyEsc, 'Y', 'N'});
    EXPECT_EQ(RunScripted(keys), kScriptedKeysExhausted);
    ExpectPanel(1, 0, "second form");
    EXPECT_EQ(lineHistory.historyIndex, 1);
    ExpectInvariant("second form");
}

TEST_F(LineHistoryPanel, RecordingTheSeventhLineEmptiesTheSlotsButNotTheRows) {
    StartConsoleScenario(ConsoleStart::kConsoleOnly);
    ClearLineHistory();
    for (int n = 1; n <= 7; ++n) {
        NextHistorySlot();
        RecordHistoryLine(Text255(LineText(n)));
    }
    EXPECT_EQ(lineHistory.historyIndex, 0);
    for (const Text<80>& slot : lineHistory.historySlot)
        EXPECT_TRUE(slot.Empty());
    ExpectPanel(1, 7, "after the seventh");
    DrawLineHistory();
    ExpectPanel(1, 7, "drawing an empty history");
}

}  // namespace
