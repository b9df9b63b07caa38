// Amount wording. The words come from the digits of the amount printed with
// two decimals, cut into groups at places fixed by the number of integer
// digits, never from arithmetic on the number itself.
#include "amount/amount_wording.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace {

constexpr int kFieldWidth = 10;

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
// same 16 bytes whatever the word, and moves on by the word's length: one
// fixed-size copy instead of a call per word.
struct Word {
    char bytes[16];  // the word, then blanks that are never kept
    uint8_t length;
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

// The scale words that follow a group's word.
enum class Scale : uint8_t { kNone, kHundred, kThousand, kLakh };
constexpr Word kScaleWords[] = {MakeWord(""), MakeWord(" HUNDRED"), MakeWord(" THOUSAND"),
                                MakeWord(" LAKH")};

// One piece of the wording: the word of a digit group and what follows it.
struct Piece {
    int8_t first;       // 0-based index of the group's first integer digit
    int8_t count;       // 1 or 2 digits; 0 ends a row
    Scale follower;     // the scale word after the group's word
    bool skipWhenZero;  // the whole piece, follower too, drops out when the group is 0
};

using PieceRow = Piece[4];

// The pieces for 1 to 5 integer digits, in the order they are appended:
// the same in both groupings.
constexpr PieceRow kPieces[5] = {
    {{0, 1, Scale::kNone, false}},
    {{0, 2, Scale::kNone, false}},
    {{0, 1, Scale::kHundred, false}, {1, 2, Scale::kNone, false}},
    {{0, 1, Scale::kThousand, false}, {1, 1, Scale::kHundred, true}, {2, 2, Scale::kNone, false}},
    {{0, 2, Scale::kThousand, false}, {2, 1, Scale::kHundred, true}, {3, 2, Scale::kNone, false}},
};
// Six digits in thousands: a zero thousands group still says THOUSAND.
constexpr PieceRow kSixInThousands = {{0, 1, Scale::kHundred, false},
                                      {1, 2, Scale::kThousand, false},
                                      {3, 1, Scale::kHundred, true},
                                      {4, 2, Scale::kNone, false}};
// Six digits in lakhs: a zero thousands group says nothing.
constexpr PieceRow kSixInLakhs = {{0, 1, Scale::kLakh, false},
                                  {1, 2, Scale::kThousand, true},
                                  {3, 1, Scale::kHundred, true},
                                  {4, 2, Scale::kNone, false}};

// The words being built: room for the longest wording and one whole table
// entry past it.
struct WordsBuffer {
    char bytes[80 + sizeof(Word::bytes)];
    int length;
};

void PutWord(WordsBuffer& words, const Word& word) {
    std::memcpy(words.bytes + words.length, word.bytes, sizeof word.bytes);
    words.length += word.length;
}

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

// Prints amount with two decimals into the right of field and returns where
// its digits start: the formatted amount, trimmed, is field[start ..].
// Returns -1 for a negative amount or one that does not fit the field.
int FormatField(double amount, char (&field)[kFieldWidth]) {
    if (!(amount >= 0.0 && amount < 1e7)) return -1;
    int64_t cents = CentsOf(amount);
    if (cents >= 1000000000) return -1;  // 10000000.00 does not fit the field
    field[kFieldWidth - 1] = static_cast<char>('0' + cents % 10);
    field[kFieldWidth - 2] = static_cast<char>('0' + cents / 10 % 10);
    field[kFieldWidth - 3] = '.';
    int64_t whole = cents / 100;
    int start = kFieldWidth - 3;
    do {
        field[--start] = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole > 0);
    return start;
}

// The words of the integer digits, piece by piece as the row says.
void PutPieces(WordsBuffer& words, const PieceRow& row, const char* digits) {
    for (const Piece& piece : row) {
        if (piece.count == 0) break;
        int value = digits[piece.first] - '0';
        if (piece.count == 2) value = value * 10 + (digits[piece.first + 1] - '0');
        if (piece.skipWhenZero && value == 0) continue;
        PutWord(words, kWordTable[static_cast<size_t>(value)]);
        PutWord(words, kScaleWords[static_cast<size_t>(piece.follower)]);
    }
}

// " & ", the two cent digits exactly as they stand, and "/100".
void PutCents(WordsBuffer& words, const char* cents) {
    constexpr std::string_view kTail = " & NN/100";
    char* at = words.bytes + words.length;
    kTail.copy(at, kTail.size());
    at[3] = cents[0];
    at[4] = cents[1];
    words.length += static_cast<int>(kTail.size());
}

}  // namespace

Text<15> NumberWord(int n) {
    if (n < 0 || n > 99) return {};
    const Word& word = kWordTable[static_cast<size_t>(n)];
    return std::string_view(word.bytes, word.length);
}

Text<10> FormatAmount(double amount) {
    char field[kFieldWidth];
    int start = FormatField(amount, field);
    if (start < 0) return {};
    for (int at = 0; at < start; ++at)
        field[at] = ' ';
    return std::string_view(field, kFieldWidth);
}

Text<16> AmountFigures(double amount, AmountGrouping grouping) {
    char field[kFieldWidth];
    int start = FormatField(amount, field);
    if (start < 0) return {};
    int whole = kFieldWidth - 3 - start;
    Text<16> figures;
    for (int i = 0; i < whole; ++i) {
        int left = whole - i;  // digits from this one to the point
        bool comma =
            grouping == AmountGrouping::kLakh ? left >= 3 && (left - 3) % 2 == 0 : left % 3 == 0;
        if (comma && i > 0) figures.Append(',');
        figures.Append(static_cast<unsigned char>(field[start + i]));
    }
    figures.Append(std::string_view(field + kFieldWidth - 3, 3));
    return figures;
}

AmountWording AmountToWords(double amount, AmountGrouping grouping) {
    AmountWording wording;
    // The limits apply to the amount as entered, before any rounding.
    if (amount > kLargestAmount) {
        wording.refusal = "NUMBER GREATER THAN MAXIMUM";
        return wording;
    }
    if (amount < kSmallestAmount) {
        wording.refusal = "NUMBER LESS THAN ONE DOLLAR";
        return wording;
    }
    char field[kFieldWidth];
    int start = FormatField(amount, field);
    if (start < 0) return wording;  // not a number: neither words nor a refusal
    const char* digits = field + start;
    int n = kFieldWidth - 3 - start;  // the integer digits before the point, 1..6
    const PieceRow& row = n < 6                               ? kPieces[n - 1]
                          : grouping == AmountGrouping::kLakh ? kSixInLakhs
                                                              : kSixInThousands;
    WordsBuffer words;
    words.length = 0;
    PutPieces(words, row, digits);
    PutCents(words, digits + n + 1);
    // The first word's blank is left out; the longest wording is 71 bytes,
    // so one whole-capacity copy takes it.
    std::memcpy(wording.words.bytes, words.bytes + 1, sizeof wording.words.bytes);
    wording.words.length = static_cast<uint8_t>(words.length - 1);
    return wording;
}
