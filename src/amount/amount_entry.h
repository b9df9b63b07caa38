// Ctrl-N: reading a money amount on row 23.
#pragma once

#include "platform/byte_text.h"

// Asks for an amount until one parses, words it into amountWords and shows
// the words at the typing position.
void PromptAmount();
// Reads up to 10 digits and points with echo.
Text<10> ReadAmountText();
