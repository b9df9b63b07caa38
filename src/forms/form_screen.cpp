// Placeholder until the form screen lands.
#include "forms/form_screen.h"

#include "platform/console.h"

void DrawRule(int16_t count, unsigned char character) {
    for (int i = 0; i < count; ++i)
        WriteChar(character);
}
void DrawFormScreen() {}
void DrawFormFooter() {}
void RedrawFormScreen() {}
