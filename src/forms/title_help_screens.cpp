// Placeholder until the title and help screens land.
#include "forms/title_help_screens.h"

#include "forms/form_screen.h"
#include "platform/console.h"

void DrawBox(int16_t x, int16_t y, int16_t width, int16_t height) {
    (void)x, (void)y, (void)width, (void)height;
}
void ShowTitleScreen() {
    ClearScreen();
}
void ShowHelpScreen() {
    while (ReadRawKey() == 0) {
    }
    RedrawFormScreen();
}
