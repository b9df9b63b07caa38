// Reads cheque words back into dollars and cents, and works out the cents of
// an amount from its exact decimal expansion: a second, independent account
// of the wording for the tests and the fuzzer to hold it against.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

struct ReadAmount {
    long dollars = 0;
    int cents = 0;
};

// The value of a cheque text such as "ONE HUNDRED TWENTYTHREE & 45/100".
// False unless the text has exactly the shape the wording produces: single
// blanks, tens joined to their unit, HUNDRED after a single digit word,
// THOUSAND at most once, and two cent digits.
inline bool ReadChequeWords(std::string_view text, ReadAmount* out) {
    static const char* const kUnits[20] = {
        "",         "ONE",     "TWO",     "THREE",     "FOUR",     "FIVE",    "SIX",
        "SEVEN",    "EIGHT",   "NINE",    "TEN",       "ELEVEN",   "TWELVE",  "THIRTEEN",
        "FOURTEEN", "FIFTEEN", "SIXTEEN", "SEVENTEEN", "EIGHTEEN", "NINETEEN"};
    static const char* const kTens[10] = {"",      "",      "TWENTY",  "THIRTY", "FORTY",
                                          "FIFTY", "SIXTY", "SEVENTY", "EIGHTY", "NINETY"};
    size_t amp = text.find(" & ");
    if (amp == std::string_view::npos || amp == 0) return false;
    std::string_view tail = text.substr(amp + 3);
    if (tail.size() != 6 || tail.substr(2) != "/100") return false;
    if (tail[0] < '0' || tail[0] > '9' || tail[1] < '0' || tail[1] > '9') return false;
    out->cents = (tail[0] - '0') * 10 + (tail[1] - '0');

    std::string_view words = text.substr(0, amp);
    long total = 0;    // everything before THOUSAND, times 1000
    long current = 0;  // the group being read
    long lastWord = -1;
    bool sawThousand = false;
    bool sawHundredInGroup = false;
    bool lastWasNumber = false;
    while (!words.empty()) {
        size_t blank = words.find(' ');
        std::string_view word = words.substr(0, blank);
        if (word.empty()) return false;  // a blank at the start or two in a row
        words = blank == std::string_view::npos ? std::string_view() : words.substr(blank + 1);
        if (blank != std::string_view::npos && words.empty()) return false;  // trailing blank
        if (word == "HUNDRED") {
            if (!lastWasNumber || lastWord < 1 || lastWord > 9 || sawHundredInGroup) return false;
            current = current - lastWord + lastWord * 100;
            sawHundredInGroup = true;
            lastWasNumber = false;
            continue;
        }
        if (word == "THOUSAND") {
            if (sawThousand || current == 0) return false;
            total = current * 1000;
            current = 0;
            sawThousand = true;
            sawHundredInGroup = false;
            lastWasNumber = false;
            continue;
        }
        if (lastWasNumber) return false;  // two number words in a row
        long value = -1;
        for (int i = 1; i < 20 && value < 0; ++i)
            if (word == kUnits[i]) value = i;
        for (int t = 2; t < 10 && value < 0; ++t) {
            std::string_view tens = kTens[t];
            if (word.substr(0, tens.size()) != tens) continue;
            std::string_view unit = word.substr(tens.size());
            if (unit.empty()) value = t * 10;
            for (int u = 1; u < 10 && value < 0; ++u)
                if (unit == kUnits[u]) value = t * 10 + u;
        }
        if (value < 0) return false;
        current += value;
        lastWord = value;
        lastWasNumber = true;
    }
    out->dollars = total + current;
    return out->dollars > 0;
}

// Dollars and cents of amount (0 <= amount < 1e7) by the cheque rule: the
// third decimal of the exact value decides, half up. glibc prints a double's
// exact decimal expansion, which for these amounts ends well before 60
// decimals, so nothing in the text below has been rounded.
inline ReadAmount ExpectedCents(double amount) {
    char digits[128];
    std::snprintf(digits, sizeof digits, "%.60f", amount);
    const char* point = std::strchr(digits, '.');
    ReadAmount expected;
    expected.dollars = std::strtol(digits, nullptr, 10);
    int thousandths = (point[1] - '0') * 100 + (point[2] - '0') * 10 + (point[3] - '0');
    expected.cents = thousandths / 10;
    if (thousandths % 10 >= 5) ++expected.cents;
    if (expected.cents == 100) {
        expected.cents = 0;
        ++expected.dollars;
    }
    return expected;
}
