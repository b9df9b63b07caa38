// Amount wording. The words come from the digits of the amount printed with
// two decimals, cut into groups at places fixed by the number of integer
// digits, never from arithmetic on the number itself. Every word is appended
// straight from its table into the words being built: nothing is copied by
// value on the way.
#include "amount/amount_wording.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "base/pc_keys.h"
#include "forms/form_state.h"
#include "platform/console.h"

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

// One entry of a word table. Appending a word copies the whole entry, the
// same 16 bytes whatever the word, and moves on by the word's length.
struct Word {
    char bytes[16];  // the word, then blanks that are never kept
    uint8_t length;

    constexpr std::string_view View() const { return {bytes, length}; }
};

consteval Word MakeWord(std::string_view first, std::string_view second = {}) {
    Word word{};
    for (char& c : word.bytes)
        c = ' ';
    for (char c : first)
        word.bytes[word.length++] = c;
    for (char c : second)
        word.bytes[word.length++] = c;
    return word;
}

// The words of 0..99: below 20 the small words, above it the tens word
// followed directly by the unit word without its blank.
consteval std::array<Word, 100> MakeWordTable() {
    std::array<Word, 100> table{};
    for (size_t n = 0; n < table.size(); ++n) {
        if (n < 20) {
            table[n] = MakeWord(kSmallWords[n]);
        } else {
            std::string_view unit = kSmallWords[n % 10];
            table[n] = MakeWord(kTensWords[n / 10], unit.substr(unit.empty() ? 0 : 1));
        }
    }
    return table;
}
constexpr std::array<Word, 100> kWordTable = MakeWordTable();

constexpr Word kHundredWord = MakeWord(" HUNDRED");
constexpr Word kThousandWord = MakeWord(" THOUSAND");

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

// The cents of amount (0 <= amount < 1e7), rounded half up by the third
// decimal of its exact value. A double is its 53-bit mantissa over a power
// of two, so the exact thousandths are the mantissa times 1000 shifted down:
// no rounding of floating-point arithmetic comes into it, and below 1e7 the
// product stays under 2^63.
int64_t CentsOf(double amount) {
    auto bits = std::bit_cast<uint64_t>(amount);
    auto exponent = static_cast<int>((bits >> 52) & 0x7FF);  // without the sign of -0.0
    uint64_t mantissa = bits & ((uint64_t{1} << 52) - 1);
    if (exponent != 0) mantissa |= uint64_t{1} << 52;   // not subnormal: the hidden bit
    int shift = 1075 - (exponent != 0 ? exponent : 1);  // amount = mantissa / 2^shift
    uint64_t thousandths = shift < 64 ? (mantissa * 1000) >> shift : 0;
    return static_cast<int64_t>((thousandths + 5) / 10);  // half up; the carry runs on
}

// The number of decimal digits of whole, 0 having one, up to 7.
int DigitCount(uint32_t whole) {
    return 1 + (whole >= 10) + (whole >= 100) + (whole >= 1000) + (whole >= 10000) +
           (whole >= 100000) + (whole >= 1000000);
}

// The two digits of 0..99, for printing two places with one look-up.
consteval std::array<std::array<char, 2>, 100> MakeDigitPairs() {
    std::array<std::array<char, 2>, 100> pairs{};
    for (size_t n = 0; n < pairs.size(); ++n)
        pairs[n] = {static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
    return pairs;
}
constexpr std::array<std::array<char, 2>, 100> kDigitPairs = MakeDigitPairs();

// Prints the two digits of pair (0..99) at to.
void PutPair(char* to, uint32_t pair) {
    std::memcpy(to, kDigitPairs[pair].data(), 2);
}

// Prints amount with two decimals into the right of field and returns where
// its digits start: the formatted amount, trimmed, is field[start ..];
// the places to the left hold zeros. Returns -1 for a negative amount or one
// that does not fit the field. The places are worked out two at a time and
// side by side rather than one after the other.
int FormatField(double amount, char (&field)[kFieldWidth]) {
    if (!(amount >= 0.0 && amount < 1e7)) return -1;
    int64_t cents = CentsOf(amount);
    if (cents >= 1000000000) return -1;  // 10000000.00 does not fit the field
    auto whole = static_cast<uint32_t>(cents / 100);
    uint32_t high = whole / 10000;  // up to three places
    uint32_t low = whole % 10000;
    field[0] = static_cast<char>('0' + high / 100);
    PutPair(field + 1, high % 100);
    PutPair(field + 3, low / 100);
    PutPair(field + 5, low % 100);
    field[7] = '.';
    PutPair(field + 8, static_cast<uint32_t>(cents % 100));
    return kFieldWidth - 3 - DigitCount(whole);
}

// Bell, message at the cursor, line end, and a pause to read it.
void RefuseAmount(std::string_view message) {
    WriteChar(kBell);
    WriteText(message);
    WriteLineEnd();
    Wait(kRefusalWaitMs);
}

// The words being built in place: amountWords, of which the first length
// bytes are the words so far. Its length is set when they are finished.
using Words = Text<80>;

// Appends word to words in place, without its first byte when skip is 1,
// and adds to length what is kept: nothing when keep is false. The longest
// wording ends well before a whole entry would no longer fit; were it to
// come that far, what fits is kept.
inline void PutWord(Words& words, int& length, const Word& word, int skip = 0, bool keep = true) {
    skip = std::min(skip, static_cast<int>(word.length));
    int kept = keep ? word.length - skip : 0;
    if (length + static_cast<int>(sizeof word.bytes) <= Words::kCapacity) [[likely]] {
        std::memcpy(words.bytes + length, word.bytes + skip, sizeof word.bytes - 1);
    } else {
        kept = std::min(kept, Words::kCapacity - length);
        std::memcpy(words.bytes + length, word.bytes + skip, static_cast<size_t>(kept));
    }
    length += kept;
}

// Appends " & ", the two cent digits exactly as they stand, and "/100".
inline void PutCents(Words& words, int& length, const char* cents) {
    constexpr std::string_view kAnd = " & ";
    constexpr std::string_view kHundredths = "/100";
    constexpr int kTailLength = static_cast<int>(kAnd.size() + 2 + kHundredths.size());
    if (length + kTailLength <= Words::kCapacity) [[likely]] {
        unsigned char* at = words.bytes + length;
        std::memcpy(at, kAnd.data(), kAnd.size());
        at[kAnd.size()] = static_cast<unsigned char>(cents[0]);
        at[kAnd.size() + 1] = static_cast<unsigned char>(cents[1]);
        std::memcpy(at + kAnd.size() + 2, kHundredths.data(), kHundredths.size());
        length += kTailLength;
    } else {
        words.length = static_cast<uint8_t>(length);
        words.Append(kAnd);
        words.Append(std::string_view(cents, 2));
        words.Append(kHundredths);
        length = words.length;
    }
}

// The pieces for n integer digits, as row n of the piece table has them,
// appended in order. n is fixed when this is compiled, so every test on the
// row is settled then and only the words are looked up as it runs.
template <int n>
void AppendPieces(Words& words, int& length, const char* digits) {
    const Word& scaleWord = n == 3 ? kHundredWord : kThousandWord;
    int skip = 1;  // d1 is never 0, so the first piece always has a word
#pragma GCC unroll 4
    for (const Piece& piece : kPieceTable[n - 1]) {
        if (piece.count == 0) break;
        int digit = digits[piece.first] - '0';
        int value = piece.count == 2 ? digit * 10 + (digits[piece.first + 1] - '0') : digit;
        // A skipped piece's own word is that of 0, which is empty; its
        // HUNDRED goes with it.
        PutWord(words, length, kWordTable[static_cast<size_t>(value)], skip);
        skip = 0;
        if (piece.follower == Follower::kHundred)
            PutWord(words, length, kHundredWord, 0, !piece.skipWhenZero || digit != 0);
        if (piece.follower == Follower::kScaleWord) PutWord(words, length, scaleWord);
    }
}

// Steps 3 to 6 of the wording, into the empty words: the formatted amount
// cut into its pieces, then the cents as a fraction. The blank in front of
// the first word is left out, as it would be trimmed off anyway.
void AppendAmountWords(Words& words, double amount) {
    char field[kFieldWidth];
    int start = FormatField(amount, field);
    if (start < 0) return;  // the range check rules it out
    const char* digits = field + start;
    int n = kFieldWidth - 3 - start;  // the integer digits before the point
    int length = 0;
    switch (n) {
        case 1:
            AppendPieces<1>(words, length, digits);
            break;
        case 2:
            AppendPieces<2>(words, length, digits);
            break;
        case 3:
            AppendPieces<3>(words, length, digits);
            break;
        case 4:
            AppendPieces<4>(words, length, digits);
            break;
        case 5:
            AppendPieces<5>(words, length, digits);
            break;
        case 6:
            AppendPieces<6>(words, length, digits);
            break;
        default:
            return;  // ruled out by the range check too
    }
    PutCents(words, length, digits + n + 1);
    words.length = static_cast<uint8_t>(length);
}

}  // namespace

Text<15> NumberWord(int n) {
    if (n < 0 || n > 99) return {};
    return kWordTable[static_cast<size_t>(n)].View();
}

Text<10> FormatAmount(double amount) {
    char field[kFieldWidth];
    int start = FormatField(amount, field);
    if (start < 0) return {};
    for (int at = 0; at < start; ++at)
        field[at] = ' ';
    return std::string_view(field, kFieldWidth);
}

void AmountToWords(double amount) {
    // The words are built where they are kept; a refusal leaves them empty.
    Words& words = formState.amountWords;
    words.Clear();
    // The limits apply to the amount as entered, before any rounding.
    if (amount > kLargestAmount) {
        RefuseAmount("NUMBER GREATER THAN MAXIMUM");
    } else if (amount < kSmallestAmount) {
        RefuseAmount("NUMBER LESS THAN ONE DOLLAR");
    } else {
        AppendAmountWords(words, amount);
    }
    TrimLeadingSpaces(words);
}
