// Amount entry: the prompt on row 23, the keys it takes, the parse rules,
// and the words that Ctrl-N types into the line, through the whole program.
#include "amount/amount_entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms/form_state.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "scenario.h"

namespace {

// The 17 characters fill columns 1 to 17, so a typed amount starts in column 18. Comparing the
// full row also proves that the three columns before the prompt stay blank.
const std::string kPrompt = "   ENTER AMOUNT: ";  // from column 4 of row 23

// The cast takes a negative count to a huge size, so count must be zero or more.
std::string Repeat(char c, int count) {
    return std::string(static_cast<size_t>(count), c);
}

// What a run of the prompt alone leaves behind.
struct PromptResult {
    // Rows and cursor are copied out of the global console, so the checks don't depend on what
    // runs after the prompt returns.
    std::string row23;
    std::string row16;
    int cursorColumn, cursorRow;
    // The index of the next unread key, which equals the number of codes the prompt consumed.
    size_t keysRead;
};

// Runs PromptAmount on a fresh console with the typing position at column.
PromptResult RunPrompt(const std::vector<int>& keys, int column) {
    // Console, form state and key script are globals shared by all cases, so each run starts by
    // setting them up again.
    StartConsoleScenario();
    formState.column = static_cast<int16_t>(column);
    // Stale words from an earlier amount. A refusal has to empty them, and a case that expects ""
    // would fail if they survived.
    formState.amountWords = "LEFT OVER";
    ScriptKeys(keys);
    // Running out of scripted keys raises ProgramEnd. Without the catch, a prompt that reads one
    // key too many would leave the test before its row and cursor were checked.
    try {
        PromptAmount();
    } catch (const ProgramEnd& end) {
        // A non-fatal failure: the result is still returned, so the caller's comparisons also show
        // how far the prompt got.
        ADD_FAILURE() << "the prompt ran out of keys, status " << end.status;
    }
    return {ScreenRow(23), ScreenRow(16), console.cursorColumn, console.cursorRow, scripted.next};
}

struct PromptCase {
    const char* name;
    std::vector<int> keys;
    // Where the words should go on row 16. Values above 80 have no cell there, which is what the
    // cases at 85 and 90 are for.
    int column;
    // What follows kPrompt on the row: the amount as typed, then the refusal or, when the column
    // is off the screen, the words.
    const char* row23;  // after the prompt's three blank columns
    const char* row16;
    const char* words;
    // Worded at column 10, the 15 characters of "TWELVE & 50/100" leave the cursor in column 25.
    // At column 85 the words stay on row 23: 17 for the prompt, 2 for "45" and 18 for the words
    // put it in column 38.
    int cursorColumn, cursorRow;
    // Shows whether Enter was consumed. After ten characters the count is 10, with the following
    // key left for the editor; a shorter entry counts its Enter, as "45" does with 3.
    size_t keysRead;  // the entry stops reading where it ends
};

// The prompt row as the prompt leaves it, the words at the typing position
// and where the cursor stands.
TEST(PromptAmount, RowAndCursorAfterTheEntry) {
    const std::string kWordsAt10 = std::string(9, ' ');
    // Each refusal expects empty words, and the retry cases expect only the last entry on the row,
    // so a leftover character from the first try fails them. "1.2.3456" and its Enter take 9 keys,
    // "7" and its Enter 2 more, giving 11.
    const PromptCase cases[] = {
        {"worded at the typing position", Keys({"12.5", kKeyEnter}), 10, "12.5",
         "         TWELVE & 50/100", "TWELVE & 50/100", 25, 16, 5},
        {"refusal follows the amount; the cursor goes back to the typing position",
         Keys({".5", kKeyEnter}), 10, ".5NUMBER LESS THAN ONE DOLLAR", "", "", 10, 16, 3},
        {"beyond column 80 the cursor stays at the start of the row after the refusal",
         Keys({".", kKeyEnter}), 90, ".NUMBER LESS THAN ONE DOLLAR", "", "", 1, 24, 2},
        {"the tenth character ends the entry without Enter", Keys({"1234567890", "9"}), 10,
         "1234567890NUMBER GREATER THAN MAXIMUM", "", "", 10, 16, 10},
        {"ten characters worded", Keys({"0000000001", kKeyEnter}), 1, "0000000001", "ONE & 00/100",
         "ONE & 00/100", 13, 16, 10},
        {"a text that does not parse brings the prompt back on a clean row",
         Keys({"1.2.3456", kKeyEnter, "7", kKeyEnter}), 1, "7", "SEVEN & 00/100", "SEVEN & 00/100",
         15, 16, 11},
        {"enter on an empty entry brings the prompt back", Keys({kKeyEnter, "8", kKeyEnter}), 1,
         "8", "EIGHT & 00/100", "EIGHT & 00/100", 15, 16, 3},
        {"backspace rubs out the last character", Keys({"12", kKeyBackspace, "5", kKeyEnter}), 1,
         "15", "FIFTEEN & 00/100", "FIFTEEN & 00/100", 17, 16, 5},
        {"backspace on an empty entry writes nothing",
         Keys({kKeyBackspace, kKeyBackspace, "3", kKeyEnter}), 1, "3", "THREE & 00/100",
         "THREE & 00/100", 15, 16, 4},
        {"beyond column 80 the words follow the amount", Keys({"45", kKeyEnter}), 85,
         "45FORTYFIVE & 00/100", "", "FORTYFIVE & 00/100", 38, 23, 3},
    };
    for (const PromptCase& c : cases) {
        SCOPED_TRACE(c.name);
        PromptResult result = RunPrompt(c.keys, c.column);
        EXPECT_EQ(result.row23, kPrompt + c.row23);
        EXPECT_EQ(result.row16, c.row16);
        EXPECT_EQ(formState.amountWords.View(), c.words);
        EXPECT_EQ(result.cursorColumn, c.cursorColumn);
        EXPECT_EQ(result.cursorRow, c.cursorRow);
        EXPECT_EQ(result.keysRead, c.keysRead);
    }
}

// Parsing judges only the form of the text, not the size of the amount. A lone point parses as 0
// and is then refused as less than one dollar, while "" and "1.2.3" don't parse and make the
// prompt ask again.
TEST(ParseAmountText, Rules) {
    struct ParseCase {
        const char* text;
        bool parses;
        double value;
    };
    const ParseCase cases[] = {
        // What a general number reader would take and the prompt never does.
        {"1e3", false, 0},
        {"inf", false, 0},
        {"nan", false, 0},
        {"-1", false, 0},
        {"+1", false, 0},
        {" 1", false, 0},
        {"0x1", false, 0},
        {"1 ", false, 0},
        // A point alone, or at either end.
        {".", true, 0},
        {"5.", true, 5},
        {".5", true, 0.5},
        {"", false, 0},
        {"..", false, 0},
        {"1.2.3", false, 0},
        {"007", true, 7},
        {"999999.99", true, 999999.99},
        {"123.45", true, 123.45},
        {"1234567890", true, 1234567890},
        {"0.0000001", true, 1e-7},
        {"1.005", true, 1.005},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        // No text in the table yields -1, so a parser that reports success without storing a value
        // is caught.
        double value = -1;
        EXPECT_EQ(ParseAmountText(Text<10>(c.text), &value), c.parses);
        if (c.parses) {
            // Exact equality on purpose: a parser that builds the number digit by digit with
            // rounding errors could be one step off for 1.005, and the cents depend on which side
            // of the half the double lies.
            EXPECT_EQ(value, c.value) << "the nearest double, as the compiler reads it";
        }
    }
}

struct CtrlNCase {
    const char* name;
    std::vector<int> keys;  // after the copy-file question; the run stops where they end
    const char* row16;
    const char* row23;  // empty once the editor has cleared the prompt
    const char* words;
    const char* line;
    // The column for the next character, one past the line: the 13 characters of "FIVE & 00/100"
    // give 14, and an empty line gives 1.
    int column;
};

// Ctrl-N through the whole program: the screen, the words and the line.
TEST(CtrlN, KeysAtThePromptAndWhatTheyLeave) {
    // The last two cases stop inside the prompt, so row 23 still shows it and the line is empty.
    // In the others the entry has ended and the row is clear. An X after ten characters lands in
    // the line, which shows that the entry ended without Enter.
    const CtrlNCase cases[] = {
        {"words appended at the column", Keys({"PAY:", kKeyCtrlN, "123.45", kKeyEnter}),
         "PAY:ONE HUNDRED TWENTYTHREE & 45/100", "", "ONE HUNDRED TWENTYTHREE & 45/100",
         "PAY:ONE HUNDRED TWENTYTHREE & 45/100", 37},
        {"a point alone is refused and adds nothing", Keys({"PAY:", kKeyCtrlN, ".", kKeyEnter}),
         "PAY:", "", "", "PAY:", 5},
        {"a refusal empties the words of the last amount",
         Keys({kKeyCtrlN, "5", kKeyEnter, kKeyCtrlN, "0.99", kKeyEnter}), "FIVE & 00/100", "", "",
         "FIVE & 00/100", 14},
        {"point after digits", Keys({kKeyCtrlN, "5.", kKeyEnter}), "FIVE & 00/100", "",
         "FIVE & 00/100", "FIVE & 00/100", 14},
        {"leading zeros", Keys({kKeyCtrlN, "007", kKeyEnter}), "SEVEN & 00/100", "",
         "SEVEN & 00/100", "SEVEN & 00/100", 15},
        {"the largest amount", Keys({kKeyCtrlN, "999999.99", kKeyEnter}),
         "NINE HUNDRED NINETYNINE THOUSAND NINE HUNDRED NINETYNINE & 99/100", "",
         "NINE HUNDRED NINETYNINE THOUSAND NINE HUNDRED NINETYNINE & 99/100",
         "NINE HUNDRED NINETYNINE THOUSAND NINE HUNDRED NINETYNINE & 99/100", 66},
        {"ten digits end the entry; the next key types", Keys({kKeyCtrlN, "1234567890", "X"}), "X",
         "", "", "X", 2},
        {"ten characters, then the next key types", Keys({kKeyCtrlN, "0000000001", "X"}),
         "ONE & 00/100X", "", "ONE & 00/100", "ONE & 00/100X", 14},
        {"letters, esc and function keys leave no trace",
         Keys({kKeyCtrlN, "1", "a", kKeyEsc, F(1), F(10), KeyItem::Extended(72), kKeyTab, "2",
               kKeyEnter}),
         "TWELVE & 00/100", "", "TWELVE & 00/100", "TWELVE & 00/100", 16},
        {"alt-c types a point, alt-n alt-b alt-m 1 0 2",
         Keys({kKeyCtrlN, Alt('n'), Alt('b'), Alt('m'), Alt('c'), "5", kKeyEnter}),
         "ONE HUNDRED TWO & 50/100", "", "ONE HUNDRED TWO & 50/100", "ONE HUNDRED TWO & 50/100",
         25},
        {"an entry that does not parse is asked again on a clean row",
         Keys({kKeyCtrlN, "1.2.3", kKeyEnter, "4"}), "", "   ENTER AMOUNT: 4", "", "", 1},
        {"enter on an empty entry asks again", Keys({kKeyCtrlN, "7", kKeyBackspace, kKeyEnter}), "",
         "   ENTER AMOUNT:", "", "", 1},
    };
    for (const CtrlNCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResetScenario();
        // The scripts never leave the form, so the run ends when the editor or prompt asks for one
        // more key. That status is the expected one, and the state stays as the last key left it.
        EXPECT_EQ(RunScripted(FormWithoutCopy() + c.keys), kScriptedKeysExhausted);
        EXPECT_EQ(ScreenRow(16), c.row16);
        EXPECT_EQ(ScreenRow(23), c.row23);
        EXPECT_EQ(formState.amountWords.View(), c.words);
        EXPECT_EQ(formState.currentLine.View(), c.line);
        EXPECT_EQ(formState.column, c.column);
        // Esc at the prompt must not reach the editor, where it would set this flag and end the
        // form.
        EXPECT_FALSE(formState.quitRequested);
    }
}

TEST(CtrlN, RefusalRingsAndWaits600AfterTheAmount) {
    ResetScenario();
    // Seven digits are fewer than the ten that end an entry, so the Enter is needed, and one
    // million is over the limit.
    std::vector<int> keys = FormWithoutCopy() + Keys({kKeyCtrlN, "1000000", kKeyEnter});
    EXPECT_EQ(RunScripted(keys), kScriptedKeysExhausted);
    EXPECT_EQ(scripted.bells, 1);
    // Fatal, because calling back() on an empty vector is undefined.
    ASSERT_FALSE(scripted.waits.empty());
    EXPECT_EQ(scripted.waits.back(), 600);
    // The index equals the full key count, so no scripted key was still unread when the wait
    // began.
    EXPECT_EQ(scripted.waitKeyIndex.back(), keys.size()) << "the wait follows the Enter";
    // A refused amount adds nothing to the line, so the column hasn't moved.
    EXPECT_EQ(formState.column, 1);
}

TEST(CtrlN, WordsPastColumn80ContinueOnRow17) {
    ResetScenario();
    RunScripted(FormWithoutCopy() +
                Keys({Repeat('x', 60).c_str(), kKeyCtrlN, "373373.73", kKeyEnter, kKeyEnter, "A"}));
    // 71 characters from column 61: the first 20 fill row 16 up to column 80, and the other 51 run
    // on to row 17.
    const std::string words =
        "THREE HUNDRED SEVENTYTHREE THOUSAND THREE HUNDRED SEVENTYTHREE & 73/100";
    EXPECT_EQ(ScreenRow(16), "A");
    EXPECT_EQ(ScreenRow(17), words.substr(20)) << "Enter clears row 16 only";
    // The printer gets the stored line in one piece; the wrap exists on the screen only.
    EXPECT_EQ(PrintedBytes(), Repeat('x', 60) + words + "\r\n");
}

TEST(CtrlN, BeyondColumn80TheWordsGoIntoTheLineButNotOnTheTypingRow) {
    ResetScenario();
    RunScripted(FormWithoutCopy() + Keys({Repeat('x', 81).c_str(), kKeyCtrlN, "45", kKeyEnter}));
    EXPECT_EQ(ScreenRow(16), Repeat('x', 80));
    // With the column off the screen the words are written behind the amount on row 23, and
    // InsertText then clears that row from the prompt on.
    EXPECT_EQ(ScreenRow(23), "");
    EXPECT_EQ(formState.currentLine.View(), Repeat('x', 81) + "FORTYFIVE & 00/100");
    // 81 typed characters leave the column at 82, and the words add their 18.
    EXPECT_EQ(formState.column, 82 + 18);
}

TEST(CtrlN, AFullLineKeepsWhatFitsWhileTheColumnAdvances) {
    ResetScenario();
    std::vector<int> keys = FormWithoutCopy() + Keys({Repeat('x', 81).c_str()});
    // Three times 71 on top of 81 makes 294, more than the line's 255. After two rounds it holds
    // 223, so the third keeps only 32 characters.
    for (int i = 0; i < 3; ++i)
        keys = keys + Keys({kKeyCtrlN, "373373.73", kKeyEnter});
    RunScripted(keys);
    EXPECT_EQ(formState.currentLine.Length(), 255);
    // InsertText advances the column by the length of the text, not by what the line could still
    // take, so column and line length part here: 295 against 255.
    EXPECT_EQ(formState.column, 82 + 3 * 71);
}

// A whole cheque typed with tabs and amounts, as the printer receives it.
TEST(CtrlN, ACheque) {
    // F(n) types n blanks, so six F10 indent the date by 60. The first Enter falls on an empty
    // line and sends a bare line feed without a carriage return.
    ResetScenario();
    std::vector<int> keys = FormWithoutCopy() + Keys({kKeyEnter,    F(10),
                                                      F(10),        F(10),
                                                      F(10),        F(10),
                                                      F(10),        "2024-06-11",
                                                      kKeyEnter,    "PAY TO THE ORDER OF",
                                                      F(2),         "JOHN Q. PUBLIC",
                                                      F(10),        F(10),
                                                      F(10),        "$",
                                                      kKeyCtrlN,    "1234.5",
                                                      kKeyEnter,    kKeyEnter,
                                                      "THE SUM OF", F(3),
                                                      kKeyCtrlN,    "1234",
                                                      Alt('c'),     "567",
                                                      kKeyEnter,    kKeyEnter,
                                                      kKeyCtrlF,    kKeyEsc,
                                                      'N'});
    // Status 0 together with unexhausted keys means the program ended by itself: Ctrl-F ejects the
    // page, Esc in column 1 ends the form, and N is the last key it needs.
    EXPECT_EQ(RunScripted(keys), 0);
    EXPECT_FALSE(scripted.exhausted);
    // 1234.567 comes out as 57/100 because the third decimal rounds up, and 1234.5 as 50/100.
    EXPECT_EQ(PrintedBytes(),
              "\n" + Repeat(' ', 60) + "2024-06-11\r\n" + "PAY TO THE ORDER OF  JOHN Q. PUBLIC" +
                  Repeat(' ', 30) + "$ONE THOUSAND TWO HUNDRED THIRTYFOUR & 50/100\r\n" +
                  "THE SUM OF   ONE THOUSAND TWO HUNDRED THIRTYFOUR & 57/100\r\n\f");
}

}  // namespace
