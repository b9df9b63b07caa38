// A money amount in cheque words: ONE HUNDRED TWENTYTHREE & 45/100.
#pragma once

#include <string_view>

#include "base/byte_text.h"
#include "layout/form_layout.h"

// The largest amount that is worded, compared as this double.
constexpr double kLargestAmount = 999999.99;
// The smallest amount that is worded.
constexpr double kSmallestAmount = 1.00;

// What the wording makes of an amount: its words, or why there are none.
struct AmountWording {
    Text<80> words;            // empty after a refusal
    std::string_view refusal;  // the message the entry shows; empty when worded
};

// The word for 0..99, with its leading blank; empty for 0.
Text<15> NumberWord(int n);
// The amount with two decimals, right-aligned in a field of 10, half up by
// the third decimal of its exact value; empty for a negative amount or one
// that does not fit the field.
Text<10> FormatAmount(double amount);
// The amount in figures with two decimals, rounded as the words are, its
// whole part grouped by commas in threes (123,456.78) or, in lakhs, the last
// three and then twos (1,23,456.78); empty where FormatAmount is.
Text<16> AmountFigures(double amount, AmountGrouping grouping = AmountGrouping::kThousands);
// The words of amount in the grouping's scale words, or its refusal. Writes
// nothing anywhere: the caller shows the one or the other.
AmountWording AmountToWords(double amount, AmountGrouping grouping = AmountGrouping::kThousands);
