// A money amount in cheque words: ONE HUNDRED TWENTYTHREE & 45/100.
#pragma once

#include "platform/byte_text.h"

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
// Sets amountWords to the words of amount, or refuses it on the screen.
void AmountToWords(double amount);
