// The line editor: owns the keyboard while one line is typed and prints it
// on Enter.
#pragma once

#include <cstdint>

void EditLine(int16_t limit);
