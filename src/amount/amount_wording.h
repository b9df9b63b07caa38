// A money amount in cheque words: ONE HUNDRED TWENTYTHREE & 45/100.
#pragma once

#include "base/byte_text.h"

// The largest amount that is worded, compared as this double.
constexpr double kLargestAmount = 999999.99;
// The smallest amount that is worded.
constexpr double kSmallestAmount = 1.00;

// The word for 0..99, with its leading blank; empty for 0.
Text<15> NumberWord(int n);
// Removes leading blanks in place.
template <int N>
void TrimLeadingSpaces(Text<N>& text) {
    int blanks = 0;
    while (blanks < text.Length() && text[blanks] == ' ')
        ++blanks;
    text.RemoveFront(blanks);
}
// The amount with two decimals, right-aligned in a field of 10, half up by
// the third decimal of its exact value; empty for a negative amount or one
// that does not fit the field.
Text<10> FormatAmount(double amount);
// Sets amountWords to the words of amount, or refuses it on the screen.
void AmountToWords(double amount);
