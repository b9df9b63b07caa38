// Ctrl-N: reading a money amount on row 23.
#pragma once

#include "base/byte_text.h"

// Asks for an amount until one parses, words it into amountWords and shows
// the words at the typing position.
void PromptAmount();
// Reads up to 10 digits and points with echo; the tenth ends it, as does Enter.
Text<10> ReadAmountText();
// The value of an amount text of digits and at most one point; false for
// the empty text, for two or more points and for any other character.
bool ParseAmountText(const Text<10>& text, double* amount);
