// Ctrl-N and Ctrl-D in boxes through the whole program: words filled to the
// box's end, figures and dates right against it, the page's amount typed
// unasked into its other box, and what does not fit refused.
#include "typing/box_entries.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "field_layout.h"
#include "forms/form_state.h"
#include "guards.h"
#include "scenario.h"

namespace {

const std::vector<int> kQuit = {kKeyEsc, 'N'};

std::string Blanks(int count) {
    return std::string(static_cast<size_t>(count), ' ');
}

// 2024-06-11 13:45:00 UTC, read in UTC.
std::time_t FixedClock() {
    return 1718113500;
}

class BoxEntries : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetScenario();
        const char* tz = std::getenv("TZ");
        if (tz != nullptr) savedZone = tz;
        hadZone = tz != nullptr;
        setenv("TZ", "UTC0", 1);
        tzset();
        readWallClock = FixedClock;
    }
    void TearDown() override {
        if (hadZone) {
            setenv("TZ", savedZone.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
        readWallClock = [] { return std::time(nullptr); };
    }
    std::string savedZone;
    bool hadZone = false;
};

// Line 1: words from column 1 (width 45), figures at 50..61, date at
// 70..79; line 2: words again at 1..30.
void UseLine() {
    UseFields({Box("WORDS", 1, 1, 45, FieldKind::kWords),
               Box("AMOUNT", 1, 50, 12, FieldKind::kFigures),
               Box("DATE", 1, 70, 10, FieldKind::kDate), Box("SAYS", 2, 1, 30, FieldKind::kWords)});
}

std::vector<int> Backspaces(int count) {
    return std::vector<int>(static_cast<size_t>(count), kKeyBackspace);
}

TEST_F(BoxEntries, WhatTheKeysType) {
    struct BoxCase {
        const char* name;
        std::vector<int> keys;  // after the copy-file question; Enter and quit follow
        std::string printed;    // without its CR LF
        unsigned char fill = 0;
        const char* suffix = "";
        AmountGrouping grouping = AmountGrouping::kThousands;
    };
    const BoxCase cases[] = {
        {"words, then the suffix and the fill to the box's end",
         Keys({kKeyCtrlN, "123.45", kKeyEnter}), "ONE HUNDRED TWENTYTHREE & 45/100 ONLY********",
         '*', "ONLY"},
        {"words without fill stop at their end", Keys({kKeyCtrlN, "7", kKeyEnter}),
         "SEVEN & 00/100"},
        {"figures right-aligned behind the fill", Keys({kKeyTab, kKeyCtrlN, "1234.56", kKeyEnter}),
         Blanks(49) + "****1,234.56", '*'},
        {"figures behind blanks without a fill", Keys({kKeyTab, kKeyCtrlN, "5", kKeyEnter}),
         Blanks(49) + "        5.00"},
        {"figures are rounded as the words are", Keys({kKeyTab, kKeyCtrlN, "99.999", kKeyEnter}),
         Blanks(49) + "      100.00"},
        {"the page's amount goes into the other box unasked",
         Keys({kKeyCtrlN, "100000", kKeyEnter, kKeyTab, kKeyCtrlN}),
         "ONE HUNDRED THOUSAND & 00/100" + Blanks(20) + "  100,000.00"},
        {"figures first, then the words of the same amount on the next line",
         Keys({kKeyTab, kKeyCtrlN, "12", kKeyEnter, kKeyEnter, kKeyCtrlN}),
         Blanks(49) + "       12.00\r\nTWELVE & 00/100"},
        {"backspacing the words does not forget the amount",
         Keys({kKeyCtrlN, "5", kKeyEnter}) + Backspaces(13) + Keys({kKeyTab, kKeyCtrlN}),
         Blanks(49) + "        5.00"},
        {"a new page forgets it: the prompt asks again",
         Keys(
             {kKeyCtrlN, "5", kKeyEnter, kKeyEnter, kKeyCtrlF, kKeyTab, kKeyCtrlN, "6", kKeyEnter}),
         "FIVE & 00/100\r\n\f" + Blanks(49) + "        6.00"},
        {"lakh figures", Keys({kKeyTab, kKeyCtrlN, "123456.78", kKeyEnter}),
         Blanks(49) + " 1,23,456.78", 0, "", AmountGrouping::kLakh},
        {"outside the boxes: the words and the suffix, no fill",
         Keys({kKeyEnter, F(10), F(10), F(10), F(2), kKeyCtrlN, "5", kKeyEnter}),
         "\n" + Blanks(32) + "FIVE & 00/100 ONLY", '*', "ONLY"},
        {"a refused amount types nothing in a box", Keys({kKeyCtrlN, "0.5", kKeyEnter}), ""},
        {"today's date right-aligned in its box", Keys({kKeyTab, kKeyTab, kKeyCtrlD}),
         Blanks(69) + "2024-06-11", '*'},
        {"today's date at the cursor outside a date box", Keys({kKeyEnter, "ON ", kKeyCtrlD, "."}),
         "\nON 2024-06-11."},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResetScenario();
        UseLine();
        formLayout.fill = c.fill;
        formLayout.wordsSuffix = c.suffix;
        formLayout.grouping = c.grouping;
        EXPECT_EQ(RunScripted(FormWithoutCopy() + c.keys + Keys({kKeyEnter}) + kQuit), 0);
        EXPECT_FALSE(scripted.exhausted);
        std::string printed = PrintedBytes();
        EXPECT_EQ(printed, c.printed.empty() ? "\n" : c.printed + "\r\n");
    }
}

// Row 23 at each pause of the run, from column 4.
std::vector<std::string> rowsDuringWaits;

// The scripted console, with row 23 taken down at every Wait.
int RunNotingPauses(const std::vector<int>& keys) {
    static ConsoleDevice device;
    device = scriptedConsoleDevice;
    device.wait = [](int ms) {
        std::string row = ScreenRow(23);
        rowsDuringWaits.push_back(row.size() > 3 ? row.substr(3) : "");
        scriptedConsoleDevice.wait(ms);
    };
    rowsDuringWaits.clear();
    return RunScripted(keys, &device);
}

// What does not fit is refused as the amount's own refusals are: the bell,
// the message after the typed amount on row 23, the pause, the row cleared,
// and nothing typed.
TEST_F(BoxEntries, WhatDoesNotFitIsRefused) {
    struct RefusalCase {
        const char* name;
        std::vector<int> keys;
        const char* row23;  // from column 4, while the pause runs
        AmountGrouping grouping = AmountGrouping::kThousands;
    };
    const RefusalCase cases[] = {
        {"lakh words longer than the box", Keys({kKeyCtrlN, "123456.78", kKeyEnter}),
         "ENTER AMOUNT: 123456.78NEEDS 60 COLUMNS, FIELD HAS 45", AmountGrouping::kLakh},
        {"words longer than the room left in the box",
         Keys({"PAY ", F(10), F(10), F(10), F(10), kKeyCtrlN, "17", kKeyEnter}),
         "ENTER AMOUNT: 17NEEDS 18 COLUMNS, FIELD HAS 1"},
        {"figures longer than the room left", Keys({kKeyTab, F(5), kKeyCtrlN, "1234", kKeyEnter}),
         "ENTER AMOUNT: 1234NEEDS 8 COLUMNS, FIELD HAS 7"},
        {"the page's amount, unasked, refused at the prompt's place",
         Keys({kKeyCtrlN, "1", kKeyEnter, kKeyEnter, F(10), F(9), kKeyCtrlN}),
         "NEEDS 12 COLUMNS, FIELD HAS 11"},
        {"a date longer than its box", Keys({kKeyTab, kKeyTab, F(2), kKeyCtrlD}),
         "NEEDS 10 COLUMNS, FIELD HAS 8"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResetScenario();
        UseLine();
        formLayout.grouping = c.grouping;
        std::vector<int> keys = FormWithoutCopy() + c.keys;
        EXPECT_EQ(RunNotingPauses(keys), kScriptedKeysExhausted);
        EXPECT_EQ(scripted.bells, 1);
        ASSERT_FALSE(scripted.waits.empty());
        EXPECT_EQ(scripted.waits.back(), 600);
        EXPECT_EQ(scripted.waitKeyIndex.back(), keys.size()) << "the pause follows the last key";
        EXPECT_EQ(rowsDuringWaits.back(), c.row23);
        EXPECT_EQ(ScreenRow(23), "") << "the row is cleared after the pause";
        std::string line(formState.currentLine.View());
        EXPECT_EQ(line.find_first_not_of(" PAY1&0/NOE"), std::string::npos)
            << "nothing typed: " << line;
    }
}

TEST_F(BoxEntries, CtrlDOnlyWithBoxes) {
    EXPECT_EQ(RunScripted(FormWithoutCopy() + Keys({"A", kKeyCtrlD, "B", kKeyEnter}) + kQuit), 0);
    EXPECT_EQ(PrintedBytes(), "AB\r\n");
}

// The date's words are the C locale's whatever the user's locale is: the
// program runs in the user's, where a month may be "juin" and a day "mar."
// or take bytes beyond ASCII ("d\xc3\xa9c."), which the printer must not get.
TEST_F(BoxEntries, TheDateFormatInTheCLocale) {
    LocaleGuard timeLocale(LC_TIME);
    EnvironmentGuard localePath("LOCPATH");
    TempFolder folder;
    std::string command =
        "localedef -f UTF-8 -i fr_FR " + folder.File("fr_FR.UTF-8") + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) GTEST_SKIP() << "localedef cannot build fr_FR.UTF-8";
    setenv("LOCPATH", folder.path.c_str(), 1);
    ASSERT_NE(std::setlocale(LC_TIME, "fr_FR.UTF-8"), nullptr);
    UseFields({Box("DATE", 1, 1, 20, FieldKind::kDate)});
    formLayout.dateFormat = "%d %B %Y, %a";
    EXPECT_EQ(RunScripted(FormWithoutCopy() + Keys({kKeyCtrlD, kKeyEnter}) + kQuit), 0);
    EXPECT_EQ(PrintedBytes(), "   11 June 2024, Tue\r\n");
}

// Typing into a box's last column rings, and typing goes on.
TEST_F(BoxEntries, MarginBellOnABoxsLastColumn) {
    UseFields({Box("CODE", 1, 3, 3)});
    std::vector<int> keys = Keys({"ABCDE", kKeyBackspace, "E", "F", kKeyEnter});
    EXPECT_EQ(RunScripted(FormWithoutCopy() + keys + kQuit), 0);
    EXPECT_EQ(scripted.bells, 2) << "E in column 5, twice";
    EXPECT_EQ(PrintedBytes(), "ABCDEF\r\n");
}

}  // namespace
