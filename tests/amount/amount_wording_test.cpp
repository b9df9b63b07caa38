// Amount wording: the words of amounts across the piece table, the rounding
// by the third decimal, the limits, and the refusals on the screen.
#include "amount/amount_wording.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "amount_reader.h"
#include "forms/form_state.h"
#include "platform/console.h"
#include "scenario.h"

namespace {

constexpr const char* kTooLarge = "NUMBER GREATER THAN MAXIMUM";
constexpr const char* kTooSmall = "NUMBER LESS THAN ONE DOLLAR";

class AmountWords : public ::testing::Test {
  protected:
    void SetUp() override { StartConsoleScenario(); }
    // The words of amount, or its refusal message.
    static std::string Words(double amount) {
        AmountWording wording = AmountToWords(amount);
        if (wording.refusal.empty()) return std::string(wording.words.View());
        EXPECT_TRUE(wording.words.Empty());
        return std::string(wording.refusal);
    }
};

struct WordsCase {
    double amount;
    const char* words;  // or the refusal message
};

TEST_F(AmountWords, AmountsAndTheirWords) {
    const WordsCase cases[] = {
        // One integer digit.
        {1, "ONE & 00/100"},
        {1.00, "ONE & 00/100"},
        {7.05, "SEVEN & 05/100"},
        {5.5, "FIVE & 50/100"},
        // Two.
        {10, "TEN & 00/100"},
        {13.1, "THIRTEEN & 10/100"},
        {19.99, "NINETEEN & 99/100"},
        {20, "TWENTY & 00/100"},
        {45, "FORTYFIVE & 00/100"},
        {99.01, "NINETYNINE & 01/100"},
        // Three: HUNDRED, and a zero group adds nothing.
        {100, "ONE HUNDRED & 00/100"},
        {100.00, "ONE HUNDRED & 00/100"},
        {101, "ONE HUNDRED ONE & 00/100"},
        {110, "ONE HUNDRED TEN & 00/100"},
        {123.45, "ONE HUNDRED TWENTYTHREE & 45/100"},
        {999, "NINE HUNDRED NINETYNINE & 00/100"},
        // Four: THOUSAND; a zero hundreds digit drops its HUNDRED.
        {1000, "ONE THOUSAND & 00/100"},
        {1005, "ONE THOUSAND FIVE & 00/100"},
        {1100, "ONE THOUSAND ONE HUNDRED & 00/100"},
        {2340.07, "TWO THOUSAND THREE HUNDRED FORTY & 07/100"},
        {9999, "NINE THOUSAND NINE HUNDRED NINETYNINE & 00/100"},
        // Five.
        {10000, "TEN THOUSAND & 00/100"},
        {10100, "TEN THOUSAND ONE HUNDRED & 00/100"},
        {12034, "TWELVE THOUSAND THIRTYFOUR & 00/100"},
        {99999, "NINETYNINE THOUSAND NINE HUNDRED NINETYNINE & 00/100"},
        // Six: HUNDRED after the first digit and THOUSAND even on a zero group.
        {100000, "ONE HUNDRED THOUSAND & 00/100"},
        {100001, "ONE HUNDRED THOUSAND ONE & 00/100"},
        {200700, "TWO HUNDRED THOUSAND SEVEN HUNDRED & 00/100"},
        {120005.50, "ONE HUNDRED TWENTY THOUSAND FIVE & 50/100"},
        {123456.78, "ONE HUNDRED TWENTYTHREE THOUSAND FOUR HUNDRED FIFTYSIX & 78/100"},
        {373373.73, "THREE HUNDRED SEVENTYTHREE THOUSAND THREE HUNDRED SEVENTYTHREE & 73/100"},
        {999999.99, "NINE HUNDRED NINETYNINE THOUSAND NINE HUNDRED NINETYNINE & 99/100"},
        // The third decimal decides; later digits are not looked at.
        {1.234, "ONE & 23/100"},
        {2.346, "TWO & 35/100"},
        {1.0049999, "ONE & 00/100"},
        {1.0049999999, "ONE & 00/100"},  // three-decimal printing would make this 1.005
        {1.0050001, "ONE & 01/100"},
        {3.14159, "THREE & 14/100"},
        // Exact halves in binary: up, where printing with banker's rounding goes to even.
        {2.125, "TWO & 13/100"},
        {1.625, "ONE & 63/100"},
        {12345.625, "TWELVE THOUSAND THREE HUNDRED FORTYFIVE & 63/100"},
        // Rounding into the next place takes that place's scale word.
        {1.999, "TWO & 00/100"},
        {9.999, "TEN & 00/100"},
        {99.999, "ONE HUNDRED & 00/100"},
        {999.999, "ONE THOUSAND & 00/100"},
        {9999.999, "TEN THOUSAND & 00/100"},
        {99999.999, "ONE HUNDRED THOUSAND & 00/100"},
        // The limits, before any rounding.
        {999999.994, kTooLarge},
        {999999.991, kTooLarge},
        {std::nextafter(999999.99, 1e7), kTooLarge},
        {1000000, kTooLarge},
        {1234567890, kTooLarge},
        {1e300, kTooLarge},
        {0.99, kTooSmall},
        {0.999, kTooSmall},
        {std::nextafter(1.0, 0.0), kTooSmall},
        {0.5, kTooSmall},
        {0, kTooSmall},
    };
    for (const WordsCase& c : cases) {
        SCOPED_TRACE(c.amount);
        EXPECT_EQ(Words(c.amount), c.words);
    }
}

// Amounts typed halfway between two cents: their double lies a little below
// or above the half, and either neighbour is right; nothing else is.
TEST_F(AmountWords, TypedHalvesRoundToANeighbour) {
    struct HalfCase {
        double amount;
        const char* down;
        const char* up;
    };
    const HalfCase cases[] = {
        {1.005, "ONE & 00/100", "ONE & 01/100"},
        {1.015, "ONE & 01/100", "ONE & 02/100"},
        {2.675, "TWO & 67/100", "TWO & 68/100"},
        {9.995, "NINE & 99/100", "TEN & 00/100"},
        {999.995, "NINE HUNDRED NINETYNINE & 99/100", "ONE THOUSAND & 00/100"},
        {100000.005, "ONE HUNDRED THOUSAND & 00/100", "ONE HUNDRED THOUSAND & 01/100"},
    };
    for (const HalfCase& c : cases) {
        SCOPED_TRACE(c.amount);
        std::string words = Words(c.amount);
        EXPECT_TRUE(words == c.down || words == c.up) << words;
    }
}

TEST(NumberWord, FollowsTheTable) {
    const std::pair<int, const char*> cases[] = {
        {0, ""},           {1, " ONE"},           {9, " NINE"},          {10, " TEN"},
        {11, " ELEVEN"},   {12, " TWELVE"},       {13, " THIRTEEN"},     {15, " FIFTEEN"},
        {18, " EIGHTEEN"}, {19, " NINETEEN"},     {20, " TWENTY"},       {21, " TWENTYONE"},
        {30, " THIRTY"},   {40, " FORTY"},        {45, " FORTYFIVE"},    {50, " FIFTY"},
        {60, " SIXTY"},    {73, " SEVENTYTHREE"}, {77, " SEVENTYSEVEN"}, {78, " SEVENTYEIGHT"},
        {80, " EIGHTY"},   {90, " NINETY"},       {99, " NINETYNINE"},
    };
    for (const auto& [n, word] : cases)
        EXPECT_EQ(NumberWord(n).View(), word) << n;
    for (int n = 1; n <= 99; ++n) {
        std::string word(NumberWord(n).View());
        EXPECT_LE(word.size(), 13u) << n;
        EXPECT_TRUE(word.size() > 1 && word[0] == ' ' && word.find(' ', 1) == std::string::npos)
            << n;
    }
}

TEST(FormatAmount, RightAlignedInTen) {
    EXPECT_EQ(FormatAmount(1).View(), "      1.00");
    EXPECT_EQ(FormatAmount(999999.99).View(), " 999999.99");
    EXPECT_EQ(FormatAmount(99.999).View(), "    100.00");
    EXPECT_EQ(FormatAmount(0.004).View(), "      0.00");
}

// The ends of what the field holds: nothing below a cent, negative zero,
// the smallest doubles, and the last amount that fits.
TEST(FormatAmount, EndsOfTheField) {
    const std::pair<double, std::string_view> cases[] = {
        {0.0, "      0.00"},
        {-0.0, "      0.00"},
        {std::numeric_limits<double>::denorm_min(), "      0.00"},
        {std::numeric_limits<double>::min(), "      0.00"},
        {0.005, "      0.01"},
        {9999999.99, "9999999.99"},
        {9999999.994, "9999999.99"},
        {9999999.996, ""},  // rounds to 10000000.00, which does not fit
        {1e7, ""},
        {-0.01, ""},
        {std::numeric_limits<double>::quiet_NaN(), ""},
        {std::numeric_limits<double>::infinity(), ""},
    };
    for (const auto& [amount, text] : cases)
        EXPECT_EQ(FormatAmount(amount).View(), text) << amount;
}

// Every whole dollar amount reads back to itself, with the cents as typed.
TEST_F(AmountWords, EveryDollarAmountReadsBack) {
    ReadAmount read;
    for (long dollars = 1; dollars <= 999999; ++dollars) {
        int cents = static_cast<int>(dollars % 100);
        AmountWording wording = AmountToWords(static_cast<double>(dollars) + cents / 100.0);
        std::string_view words = wording.words.View();
        ASSERT_TRUE(ReadChequeWords(words, &read)) << dollars << ": " << words;
        ASSERT_EQ(read.dollars, dollars) << words;
        ASSERT_EQ(read.cents, cents) << words;
    }
}

// The cents agree with the exact decimal expansion of the double, also just
// either side of every kind of half.
TEST(FormatAmount, AgreesWithTheExactExpansion) {
    std::mt19937_64 random(20240611);
    std::uniform_real_distribution<double> anywhere(1.0, 999999.99);
    std::uniform_int_distribution<long> thousandths(1000, 999999989);
    std::vector<double> amounts;
    for (int i = 0; i < 50000; ++i) {
        amounts.push_back(anywhere(random));
        double half = static_cast<double>(thousandths(random) / 10 * 10 + 5) / 1000.0;
        amounts.push_back(half);
        amounts.push_back(std::nextafter(half, 0.0));
        amounts.push_back(std::nextafter(half, 1e7));
    }
    for (double amount : amounts) {
        ReadAmount expected = ExpectedCents(amount);
        char text[32];
        std::snprintf(text, sizeof text, "%7ld.%02d", expected.dollars, expected.cents);
        ASSERT_EQ(FormatAmount(amount).View(), std::string_view(text)) << amount;
    }
}

// The wording only answers: the entry shows the words or the refusal, and
// the form state is the entry's to write.
TEST_F(AmountWords, AnswersWithoutTouchingScreenOrForm) {
    formState.amountWords = "FIVE & 00/100";
    formState.currentLine = "KEPT";
    formState.column = 5;
    MoveCursor(20, 23);
    std::string before = ScreenText();
    for (double amount : {373373.73, 1e6, 0.999}) {
        SCOPED_TRACE(amount);
        AmountToWords(amount);
        EXPECT_EQ(ScreenText(), before);
        EXPECT_EQ(console.cursorColumn, 20);
        EXPECT_EQ(console.cursorRow, 23);
        EXPECT_EQ(scripted.bells, 0);
        EXPECT_TRUE(scripted.waits.empty());
        EXPECT_EQ(formState.amountWords.View(), "FIVE & 00/100");
        EXPECT_EQ(formState.currentLine.View(), "KEPT");
        EXPECT_EQ(formState.column, 5);
    }
    EXPECT_EQ(AmountToWords(373373.73).words.Length(), 71) << "the longest wording fits";
}

}  // namespace

namespace {

// Words and figures in both groupings: below a lakh they agree; from a lakh
// on, the words say LAKH where thousands say HUNDRED THOUSAND.
TEST(AmountGroupings, WordsAndFigures) {
    struct GroupingCase {
        double amount;
        const char* thousandsWords;
        const char* thousandsFigures;
        const char* lakhWords;
        const char* lakhFigures;
    };
    const GroupingCase cases[] = {
        {1.00, "ONE & 00/100", "1.00", "ONE & 00/100", "1.00"},
        {45.5, "FORTYFIVE & 50/100", "45.50", "FORTYFIVE & 50/100", "45.50"},
        {999.999, "ONE THOUSAND & 00/100", "1,000.00", "ONE THOUSAND & 00/100", "1,000.00"},
        {1234.56, "ONE THOUSAND TWO HUNDRED THIRTYFOUR & 56/100", "1,234.56",
         "ONE THOUSAND TWO HUNDRED THIRTYFOUR & 56/100", "1,234.56"},
        {12345.6, "TWELVE THOUSAND THREE HUNDRED FORTYFIVE & 60/100", "12,345.60",
         "TWELVE THOUSAND THREE HUNDRED FORTYFIVE & 60/100", "12,345.60"},
        {99999.99, "NINETYNINE THOUSAND NINE HUNDRED NINETYNINE & 99/100", "99,999.99",
         "NINETYNINE THOUSAND NINE HUNDRED NINETYNINE & 99/100", "99,999.99"},
        {100000.00, "ONE HUNDRED THOUSAND & 00/100", "100,000.00", "ONE LAKH & 00/100",
         "1,00,000.00"},
        {100500, "ONE HUNDRED THOUSAND FIVE HUNDRED & 00/100", "100,500.00",
         "ONE LAKH FIVE HUNDRED & 00/100", "1,00,500.00"},
        {120005.5, "ONE HUNDRED TWENTY THOUSAND FIVE & 50/100", "120,005.50",
         "ONE LAKH TWENTY THOUSAND FIVE & 50/100", "1,20,005.50"},
        {123456.78, "ONE HUNDRED TWENTYTHREE THOUSAND FOUR HUNDRED FIFTYSIX & 78/100", "123,456.78",
         "ONE LAKH TWENTYTHREE THOUSAND FOUR HUNDRED FIFTYSIX & 78/100", "1,23,456.78"},
        {999999.99, "NINE HUNDRED NINETYNINE THOUSAND NINE HUNDRED NINETYNINE & 99/100",
         "999,999.99", "NINE LAKH NINETYNINE THOUSAND NINE HUNDRED NINETYNINE & 99/100",
         "9,99,999.99"},
    };
    for (const GroupingCase& c : cases) {
        SCOPED_TRACE(c.amount);
        EXPECT_EQ(AmountToWords(c.amount).words.View(), c.thousandsWords);
        EXPECT_EQ(AmountFigures(c.amount).View(), c.thousandsFigures);
        EXPECT_EQ(AmountToWords(c.amount, AmountGrouping::kLakh).words.View(), c.lakhWords);
        EXPECT_EQ(AmountFigures(c.amount, AmountGrouping::kLakh).View(), c.lakhFigures);
    }
}

// The range does not move with the grouping.
TEST(AmountGroupings, LakhKeepsTheRange) {
    EXPECT_EQ(AmountToWords(1e6, AmountGrouping::kLakh).refusal, kTooLarge);
    EXPECT_EQ(AmountToWords(0.99, AmountGrouping::kLakh).refusal, kTooSmall);
    EXPECT_TRUE(AmountToWords(1e6, AmountGrouping::kLakh).words.Empty());
}

}  // namespace
