// Ctrl-N: reading a money amount on row 23.
#pragma once

#include <string_view>

#include "base/byte_text.h"

// Asks for an amount until one parses, words it into amountWords and shows
// the words at the typing position.
void PromptAmount();
// Asks for an amount on row 23 until one parses; the cursor is left after
// the typed amount.
double AskForAmount();
// Sets amountWords to the words of amount in the form's grouping and
// remembers it for the page, or shows the refusal at the cursor and empties
// them. True when worded.
bool WordAmount(double amount);
// Shows a refusal as the amount's own are shown: the bell, the message at
// the cursor, a line end and a pause to read it.
void RefuseAmount(std::string_view message);
// Reads up to 10 digits and points with echo; the tenth ends it, as does Enter.
Text<10> ReadAmountText();
// The value of an amount text of digits and at most one point; false for
// the empty text, for two or more points and for any other character.
bool ParseAmountText(const Text<10>& text, double* amount);
