// The console model on the scripted device: write rules, key reads, line
// entry, waits and Ctrl-Break.
#include "platform/console.h"

#include <gtest/gtest.h>

#include "platform/failure.h"
#include "scenario.h"

namespace {

// Each test begins with a fresh StartConsoleScenario, and some call it again to start over midway.
// The program's end arrives as a thrown ProgramEnd rather than an exit, so a test can still look
// at the screen, the cursor and programEndMessage afterwards.
class ConsoleTest : public ::testing::Test {
  protected:
    void SetUp() override { StartConsoleScenario(); }
    // Runs body and returns the status it ended the program with, or -1.
    template <typename Body>
    int EndStatus(Body body) {
        // Only ProgramEnd is caught here, so a different exception still fails the test. A body
        // that returns normally gives -1, which differs from the end statuses the tests expect.
        try {
            body();
        } catch (const ProgramEnd& end) {
            return end.status;
        }
        return -1;
    }
    // Column first, then row, both counted from 1, to match the pairs in the expectations.
    static std::pair<int, int> Cursor() { return {console.cursorColumn, console.cursorRow}; }
};

TEST_F(ConsoleTest, HighlightIsInForceAfterStartAndDependsOnColour) {
    EXPECT_EQ(console.attribute, kColourHighlight);
    StartConsoleScenario(ConsoleStart::kConsoleOnly);
    // Colour goes off before StartKeyboard, because the highlight put in force there is expected
    // to follow what the device can show.
    scripted.colour = false;
    StartKeyboard();
    EXPECT_EQ(HighlightAttribute(), kMonochromeHighlight);
    EXPECT_EQ(console.attribute, kMonochromeHighlight);
}

struct WriteCase {
    const char* name;
    int column, row;    // where the write starts
    const char* bytes;  // what is written
    int endColumn, endRow;
};

TEST_F(ConsoleTest, WriteRulesMoveTheCursor) {
    // The cases share one screen. For the wrap, X and Y fill columns 79 and 80 of row 3, Z lands
    // in column 1 of row 4, and the cursor ends at 2,4.
    const WriteCase cases[] = {
        {"plain", 1, 1, "AB", 3, 1},
        {"wrap at column 80", 79, 3, "XYZ", 2, 4},
        {"backspace stops at column 1", 2, 5, "\b\b\b", 1, 5},
        {"carriage return", 40, 6, "\r", 1, 6},
        {"line feed keeps the column", 40, 6, "\n", 40, 7},
        {"bell moves nothing", 10, 8, "\a", 10, 8},
        {"line end", 30, 9, "\r\n", 1, 10},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        MoveCursor(c.column, c.row);
        WriteText(c.bytes);
        EXPECT_EQ(Cursor(), std::make_pair(c.endColumn, c.endRow));
    }
    // substr(78) skips columns 1 to 78, leaving the two cells before the wrap.
    EXPECT_EQ(ScreenRow(3).substr(78), "XY");
    EXPECT_EQ(ScreenRow(4), "Z");
    EXPECT_EQ(scripted.bells, 1);
}

TEST_F(ConsoleTest, BackspaceErasesNothing) {
    MoveCursor(1, 1);
    // The backspace moves the cursor from column 4 back to 3, onto the C, which must stay on the
    // screen.
    WriteText("ABC\b");
    EXPECT_EQ(ScreenRow(1), "ABC");
    EXPECT_EQ(Cursor(), std::make_pair(3, 1));
}

TEST_F(ConsoleTest, ACharacterAtTheBottomRightScrollsInTheCurrentAttribute) {
    MoveCursor(1, 1);
    WriteText("TOP");
    MoveCursor(1, 2);
    WriteText("SECOND");
    SetAttribute(0x1F);
    // Writing in the last cell moves the cursor past row 25, so the screen scrolls at once: SECOND
    // goes from row 2 to row 1, Z from row 25 to row 24, and the new bottom row is blank in 0x1F.
    MoveCursor(80, 25);
    WriteChar('Z');
    EXPECT_EQ(ScreenRow(1), "SECOND");
    EXPECT_EQ(GlyphAt(80, 24), 'Z');
    EXPECT_EQ(ScreenRow(25), "");
    EXPECT_EQ(AttributeAt(1, 25), 0x1F);
    EXPECT_EQ(Cursor(), std::make_pair(1, 25));
}

TEST_F(ConsoleTest, LineFeedOnTheLastRowScrolls) {
    MoveCursor(1, 1);
    WriteText("GONE");
    MoveCursor(5, 25);
    // LAST fills columns 5 to 8, so the cursor stands at 9. The line feed scrolls the text up to
    // row 24 and keeps that column.
    WriteText("LAST\n");
    EXPECT_EQ(ScreenRow(1), "");
    EXPECT_EQ(ScreenRow(24), "    LAST");
    EXPECT_EQ(Cursor(), std::make_pair(9, 25));
}

TEST_F(ConsoleTest, MoveCursorIgnoresPositionsOffTheScreen) {
    MoveCursor(12, 13);
    // Valid columns are 1 to 80 and rows 1 to 25. A refused move leaves both coordinates alone,
    // even when just one is out of range, so 12,13 holds through the whole loop.
    const std::pair<int, int> offScreen[] = {{0, 1}, {81, 1}, {1, 0}, {1, 26}, {-1, -1}, {200, 5}};
    for (auto [column, row] : offScreen) {
        MoveCursor(column, row);
        EXPECT_EQ(Cursor(), std::make_pair(12, 13)) << column << "," << row;
    }
    MoveCursor(80, 25);
    EXPECT_EQ(Cursor(), std::make_pair(80, 25));
}

TEST_F(ConsoleTest, ClearsUseTheCurrentAttribute) {
    MoveCursor(1, 4);
    WriteText("0123456789");
    SetAttribute(0x70);
    MoveCursor(5, 4);
    ClearToLineEnd();
    EXPECT_EQ(ScreenRow(4), "0123");
    EXPECT_EQ(Cursor(), std::make_pair(5, 4));
    // The clear starts with the cursor's own cell: column 4 keeps the attribute it was written in,
    // while column 5 up to column 80 takes 0x70.
    EXPECT_EQ(AttributeAt(4, 4), kColourHighlight);
    EXPECT_EQ(AttributeAt(5, 4), 0x70);
    EXPECT_EQ(AttributeAt(80, 4), 0x70);
    SetAttribute(kNormalAttribute);
    ClearScreen();
    EXPECT_EQ(Cursor(), std::make_pair(1, 1));
    EXPECT_EQ(ScreenRow(4), "");
    EXPECT_EQ(AttributeAt(40, 13), kNormalAttribute);
}

TEST_F(ConsoleTest, WriteIntegerIsPlainDecimal) {
    const std::pair<int, const char*> cases[] = {{0, "0"},   {7, "7"},         {-5, "-5"},
                                                 {80, "80"}, {32767, "32767"}, {-32768, "-32768"}};
    for (auto [value, text] : cases) {
        ClearScreen();
        WriteInteger(value);
        EXPECT_EQ(ScreenRow(1), text);
    }
}

TEST_F(ConsoleTest, WriteTextTakesAtMost255Characters) {
    std::string text(300, 'x');
    WriteText(text);
    // 255 characters fill three rows of 80 and 15 cells of the fourth, which puts the cursor at
    // column 16. All 300 would have put it at column 61.
    EXPECT_EQ(Cursor(), std::make_pair(256 % 80, 4));  // 255 characters from 1,1
}

TEST_F(ConsoleTest, AnExtendedKeyLeavesItsScanCodePendingForEitherRead) {
    // F(1) reads as 0 then 59, and F(9) as 0 then 67. ReadDeviceKey turns the 0 that starts a key
    // into 27, but either function hands back a pending scan code unchanged.
    ScriptKeys(Keys({F(1), 'a', F(9), 'b'}));
    EXPECT_EQ(ReadRawKey(), 0);
    EXPECT_EQ(ReadDeviceKey(), 59);  // the pending code is not turned into 27
    EXPECT_EQ(ReadRawKey(), 'a');
    EXPECT_EQ(ReadDeviceKey(), 27);
    EXPECT_EQ(ReadRawKey(), 67);
    EXPECT_EQ(ReadDeviceKey(), 'b');
}

TEST_F(ConsoleTest, KeyReadsShowTheScreenFirst) {
    ScriptKeys({'a'});
    int before = scripted.presents;
    ReadRawKey();
    EXPECT_GT(scripted.presents, before);
}

TEST_F(ConsoleTest, KeysTypedAheadAreTakenBeforeTheScreenIsShown) {
    // A pasted burst: every key is already there, so none of the reads shows
    // the screen until the last key has been taken.
    scripted.typedAhead = true;
    ScriptKeys(Keys({"PASTED TEXT"}));
    int before = scripted.presents;
    // Eleven reads, one for each character of the text. Each is echoed, so there is something new
    // to show, yet presents must not move.
    for (int i = 0; i < 11; ++i)
        WriteChar(ReadRawKey());
    EXPECT_EQ(scripted.presents, before);
    ScriptKeys({'x'});
    scripted.typedAhead = false;
    ReadRawKey();
    // Exactly one more: the eleven echoed characters reach the device in a single showing.
    EXPECT_EQ(scripted.presents, before + 1);
    EXPECT_EQ(ScreenRow(1), "PASTED TEXT");
}

// The returned entry and the echoed row are checked apart, since an erased character has to leave
// both.
struct EchoCase {
    const char* name;
    std::vector<int> keys;
    const char* entry;  // what ReadLineEcho returns
    const char* row;    // row 1 afterwards
};

TEST_F(ConsoleTest, ReadLineEchoEditingKeys) {
    const EchoCase cases[] = {
        {"plain", Keys({"HELLO", kKeyEnter}), "HELLO", "HELLO"},
        {"backspace", Keys({"HELP", kKeyBackspace, "LO", kKeyEnter}), "HELLO", "HELLO"},
        {"ctrl-s erases too", Keys({"AB", kKeyCtrlS, "C", kKeyEnter}), "AC", "AC"},
        {"backspace on empty", Keys({kKeyBackspace, "X", kKeyEnter}), "X", "X"},
        {"esc erases the entry", Keys({"ABC", kKeyEsc, "D", kKeyEnter}), "D", "D"},
        {"ctrl-a erases the entry", Keys({"ABC", kKeyCtrlA, "E", kKeyEnter}), "E", "E"},
        {"ignored keys", Keys({"A", kKeyCtrlZ, kKeyTab, 2, 28, 31, "B", kKeyEnter}), "AB", "AB"},
        {"extended keys and their codes dropped", Keys({"A", F(1), F(9), Alt('c'), kKeyEnter}), "A",
         "A"},
        {"high bytes are characters", Keys({"A", 0x82, 0xFF, 127, kKeyEnter}), "A\x82\xFF\x7F",
         "A\x82\xFF\x7F"},
        {"ctrl-d brings back erased characters one by one",
         Keys({"ABCD", kKeyBackspace, kKeyBackspace, kKeyCtrlD, kKeyEnter}), "ABC", "ABC"},
        {"ctrl-f brings back all erased characters",
         Keys({"ABCD", kKeyEsc, kKeyCtrlF, "E", kKeyEnter}), "ABCDE", "ABCDE"},
        {"ctrl-d past what was held does nothing", Keys({"AB", kKeyCtrlD, kKeyEnter}), "AB", "AB"},
    };
    for (const EchoCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh start for each case also drops the previous entry. The last case relies on this:
        // with ABCDE still held, its Ctrl-D would bring back C.
        StartConsoleScenario(ConsoleStart::kConsoleOnly);
        ScriptKeys(c.keys);
        Text255 entry = ReadLineEcho();
        EXPECT_EQ(entry.View(), c.entry);
        EXPECT_EQ(ScreenRow(1), c.row);
        EXPECT_EQ(Cursor(), std::make_pair(1, 2)) << "Enter echoes CR LF";
        EXPECT_FALSE(scripted.exhausted);
    }
}

TEST_F(ConsoleTest, ReadLineEchoBringsBackThePreviousEntry) {
    ScriptKeys(Keys({"C:/FORMS/CHEQUE.TXT", kKeyEnter}));
    ReadLineEcho();
    // Ctrl-D twice copies C and the colon, X takes the place of the slash, and Ctrl-F copies the
    // rest from the fourth character on.
    ScriptKeys(Keys({kKeyCtrlD, kKeyCtrlD, "X", kKeyCtrlF, kKeyEnter}));
    EXPECT_EQ(ReadLineEcho().View(), "C:XFORMS/CHEQUE.TXT") << "X replaced the third place";
    ScriptKeys(Keys({"AB", kKeyEnter}));
    ReadLineEcho();
    // The shorter entry replaces the longer one completely, so Ctrl-F brings back AB with no tail
    // of the path.
    ScriptKeys(Keys({kKeyCtrlF, kKeyEnter}));
    EXPECT_EQ(ReadLineEcho().View(), "AB") << "the template is the last entry";
}

TEST_F(ConsoleTest, ReadLineEchoTakesAt126Characters) {
    // 130 characters are more than kLineEchoCapacity. Those beyond it are dropped, and Enter still
    // ends the entry.
    std::string many(130, 'p');
    ScriptKeys(Keys({many.c_str(), kKeyEnter}));
    Text255 entry = ReadLineEcho();
    EXPECT_EQ(entry.Length(), kLineEchoCapacity);
}

TEST_F(ConsoleTest, ReadLineEchoDropsAPendingScanCode) {
    ScriptKeys(Keys({F(1), "A", kKeyEnter}));
    // This read takes the 0 and leaves 59 pending, which is also the code of a semicolon. If
    // ReadLineEcho did not drop it, the entry would begin with one.
    EXPECT_EQ(ReadRawKey(), 0);
    EXPECT_EQ(ReadLineEcho().View(), "A");
}

TEST_F(ConsoleTest, WaitRunsOnTheDeviceClockAndZeroReturnsAtOnce) {
    Wait(0);
    // A zero wait must not reach the device at all, not even as a wait of length 0.
    EXPECT_TRUE(scripted.waits.empty());
    Wait(600);
    Wait(500);
    EXPECT_EQ(scripted.clockMs, 1100);
    EXPECT_EQ(scripted.waits, (std::vector<int>{600, 500}));
}

TEST_F(ConsoleTest, CtrlBreakAtAKeyReadWritesCaretCAndEnds255) {
    MoveCursor(10, 5);
    ScriptKeys({kScriptBreak, 'a'});
    EXPECT_EQ(EndStatus([] { ReadRawKey(); }), kExitBreak);
    // The caret text starts at the cursor, column 10, and a line end follows it. programEndMessage
    // holds the text alone, without the line end.
    EXPECT_EQ(ScreenRow(5), "         ^C");
    EXPECT_EQ(Cursor(), std::make_pair(1, 6));
    EXPECT_EQ(programEndMessage.View(), "^C");
}

TEST_F(ConsoleTest, CtrlBreakDuringAWaitActsAtTheEndOfTheNextScreenWrite) {
    ScriptKeys({kScriptBreak});
    Wait(4100);
    // Wait returns normally and only the count tells of the break. The next write then puts out
    // its five letters, adds ^C and ends the program.
    EXPECT_EQ(consoleBreakNoted, 1) << "noted, not yet acted on";
    EXPECT_EQ(EndStatus([] { WriteText("WHOLE"); }), kExitBreak);
    EXPECT_EQ(ScreenRow(1), "WHOLE^C") << "the write completes first";
}

TEST_F(ConsoleTest, ATerminationSignalEndsWith128PlusItsNumber) {
    // The script carries a signal as kScriptSignalBase plus its number. SIGTERM is 15, so the
    // status is 143.
    ScriptKeys({kScriptSignalBase + SIGTERM});
    EXPECT_EQ(EndStatus([] { ReadRawKey(); }), 128 + SIGTERM);
}

TEST_F(ConsoleTest, AKeyboardThatCannotBeReadFailsByTheRule) {
    MoveCursor(1, 3);
    ScriptKeys({kScriptReadFailure});
    // The status is the run-time error number itself, and the same message goes to the screen at
    // the cursor and into programEndMessage.
    EXPECT_EQ(EndStatus([] { ReadRawKey(); }), 162);
    EXPECT_EQ(ScreenRow(3), "Runtime error 162 at 0001:0010.");
    EXPECT_EQ(programEndMessage.View(), "Runtime error 162 at 0001:0010.");
}

}  // namespace
