// Amount wording. The words come from the digits of the amount printed with
// two decimals, cut into groups at places fixed by the number of integer
// digits, never from arithmetic on the number itself.
#include "amount/amount_wording.h"

#include <cstdint>

#include "forms/form_state.h"
#include "platform/console.h"
#include "platform/pc_keys.h"

namespace {

constexpr int kFieldWidth = 10;
constexpr int kRefusalWaitMs = 600;

// 0..19, each with its leading blank; 0 has no word.
constexpr std::string_view kSmallWords[20] = {
    "",          " ONE",     " TWO",     " THREE",     " FOUR",     " FIVE",     " SIX",
    " SEVEN",    " EIGHT",   " NINE",    " TEN",       " ELEVEN",   " TWELVE",   " THIRTEEN",
    " FOURTEEN", " FIFTEEN", " SIXTEEN", " SEVENTEEN", " EIGHTEEN", " NINETEEN",
};
// The tens 20..90 by their tens digit.
constexpr std::string_view kTensWords[10] = {
    "", "", " TWENTY", " THIRTY", " FORTY", " FIFTY", " SIXTY", " SEVENTY", " EIGHTY", " NINETY",
};

constexpr std::string_view kHundredWord = " HUNDRED";
constexpr std::string_view kThousandWord = " THOUSAND";

// What follows a group's word in the piece table.
enum class Follower : uint8_t { kNothing, kHundred, kScaleWord };

// One piece of the wording: the word of a digit group and what follows it.
struct Piece {
    int8_t first;       // 0-based index of the group's first integer digit
    int8_t count;       // 1 or 2 digits; 0 ends a row
    Follower follower;  // the word appended after the group's word
    bool skipWhenZero;  // the whole piece drops out when its one digit is 0
};

// The pieces for 1 to 6 integer digits, in the order they are appended.
constexpr Piece kPieceTable[6][4] = {
    {{0, 1, Follower::kNothing, false}},
    {{0, 2, Follower::kNothing, false}},
    {{0, 1, Follower::kScaleWord, false}, {1, 2, Follower::kNothing, false}},
    {{0, 1, Follower::kScaleWord, false},
     {1, 1, Follower::kHundred, true},
     {2, 2, Follower::kNothing, false}},
    {{0, 2, Follower::kScaleWord, false},
     {2, 1, Follower::kHundred, true},
     {3, 2, Follower::kNothing, false}},
    {{0, 1, Follower::kHundred, false},
     {1, 2, Follower::kScaleWord, false},
     {3, 1, Follower::kHundred, true},
     {4, 2, Follower::kNothing, false}},
};

// The exact decimal thousandths of fraction (0 <= fraction < 1), digits
// after the third not looked at. fraction * 2^64 is a whole number for every
// fraction whose thousandths are not 0, so the product below is exact.
uint64_t ThousandthsOf(double fraction) {
    auto scaled = static_cast<uint64_t>(fraction * 18446744073709551616.0);
    uint64_t high = scaled >> 32;
    uint64_t low = scaled & 0xFFFFFFFFu;
    // (scaled * 1000) >> 64 without a 128-bit product.
    return (high * 1000 + ((low * 1000) >> 32)) >> 32;
}

// Bell, message at the cursor, line end, and a pause to read it.
void RefuseAmount(std::string_view message) {
    WriteChar(kBell);
    WriteText(message);
    WriteLineEnd();
    Wait(kRefusalWaitMs);
}

// Appends the word of the digit group formatted[first .. first + count - 1].
void AppendGroupWord(Text<80>& result, const Text<10>& formatted, int first, int count) {
    Text<2> group;
    group.Append(formatted.Data() + first, count);
    int value = 0;
    for (int i = 0; i < group.Length(); ++i)
        value = value * 10 + (group[i] - '0');
    result.Append(NumberWord(value));
}

// Steps 3 to 6 of the wording: the formatted amount cut into its pieces,
// then the cents as a fraction.
void AppendAmountWords(Text<80>& result, double amount) {
    Text<10> formatted = FormatAmount(amount);
    TrimLeadingSpaces(formatted);
    int point = 0;
    while (point < formatted.Length() && formatted[point] != '.')
        ++point;
    int n = point;  // the integer digits before the point
    if (n < 1 || n > 6 || point + 3 != formatted.Length()) return;  // the range check rules it out
    std::string_view scaleWord = n == 3 ? kHundredWord : kThousandWord;
    for (const Piece& piece : kPieceTable[n - 1]) {
        if (piece.count == 0) break;
        if (piece.skipWhenZero && formatted[piece.first] == '0') continue;
        AppendGroupWord(result, formatted, piece.first, piece.count);
        if (piece.follower == Follower::kHundred) result.Append(kHundredWord);
        if (piece.follower == Follower::kScaleWord) result.Append(scaleWord);
    }
    result.Append(" & ");
    result.Append(formatted.Data() + point + 1, 2);
    result.Append("/100");
}

}  // namespace

Text<15> NumberWord(int n) {
    Text<15> word;
    if (n < 0 || n > 99) return word;
    if (n < 20) {
        word.Append(kSmallWords[n]);
    } else {
        word.Append(kTensWords[n / 10]);
        word.Append(kSmallWords[n % 10].substr(n % 10 == 0 ? 0 : 1));  // no blank inside
    }
    return word;
}

Text<10> FormatAmount(double amount) {
    Text<10> text;
    if (!(amount >= 0.0 && amount < 1e7)) return text;
    auto dollars = static_cast<uint64_t>(amount);
    uint64_t thousandths = ThousandthsOf(amount - static_cast<double>(dollars));
    uint64_t cents = dollars * 100 + thousandths / 10;
    if (thousandths % 10 >= 5) ++cents;  // half up; the carry runs into the dollars
    char field[kFieldWidth];
    int at = kFieldWidth;
    field[--at] = static_cast<char>('0' + cents % 10);
    field[--at] = static_cast<char>('0' + cents / 10 % 10);
    field[--at] = '.';
    uint64_t whole = cents / 100;
    do {
        if (at == 0) return text;  // 10000000.00 and up do not fit the field
        field[--at] = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole > 0);
    while (at > 0)
        field[--at] = ' ';
    text.Assign(std::string_view(field, kFieldWidth));
    return text;
}

void AmountToWords(double amount) {
    Text<80> result;
    // The limits apply to the amount as entered, before any rounding.
    if (amount > kLargestAmount) {
        RefuseAmount("NUMBER GREATER THAN MAXIMUM");
    } else if (amount < kSmallestAmount) {
        RefuseAmount("NUMBER LESS THAN ONE DOLLAR");
    } else {
        AppendAmountWords(result, amount);
    }
    formState.amountWords.Assign(result);
    TrimLeadingSpaces(formState.amountWords);
}
