// The title screen shown once at start and the help screen behind F1, both
// framed by a double-line box.
#include "forms/title_help_screens.h"

#include <string_view>

#include "forms/form_fields.h"
#include "forms/form_screen.h"
#include "platform/console.h"

namespace {

constexpr int kTitleTextColumn = 7;
// Who made the program; must end inside the title frame.
constexpr std::string_view kMakerLine = "PENWICK 2.2 - free software, MIT licence";
static_assert(kMakerLine.size() <= 43);

// The title stays up this long; keys typed meanwhile wait for the next read.
constexpr int kTitleHoldMs = 4100;

struct HelpText {
    int row;
    std::string_view text;
};

constexpr int kHelpTextColumn = 3;
// Empty inside the frame unless the form has boxes.
constexpr int kFieldHelpRow = 19;
// The leading blanks indent the paragraphs inside the frame.
constexpr HelpText kHelpTexts[] = {
    {3, "Brief Reminders about using PENWICK:"},
    {5, "   Before you begin, manually place the printer head on the sheet line where"},
    {6, "   printing is to start. Set printer margin to start printing on column one"},
    {7, "   of the sheet. If other than standard line spacing is required you must"},
    {8, "   adjust the line spacing manually."},
    {10, "   The line of text is not sent to the printer until <Ret> is pressed. The"},
    {11, "   <Ret> key sends the text to the printer and provides a Line Feed."},
    {13, "   To provide Line Feed Only, Press the <Ret> when the cursor is in col. 1"},
    {15, "   Press <CtrlF> (in col. 1) to provide a Form Feed to the printer."},
    {17, "   The Function Keys F2 to F10 are Tab Keys and provide Tab Spaces of"},
    {18, "   2 to 10 spaces respectively."},
    {20, "                                    ..... Press Any Key to Continue ..... "},
};

}  // namespace

void DrawBox(int16_t x, int16_t y, int16_t width, int16_t height) {
    int right = x + width - 1;
    int bottom = y + height - 1;
    auto innerWidth = static_cast<int16_t>(width - 2);
    int innerHeight = height - 2;
    MoveCursor(x, y);
    WriteChar(kFrameTopLeft);
    MoveCursor(x + 1, y);
    DrawRule(innerWidth, kFrameDoubleLine);
    MoveCursor(right, y);
    WriteChar(kFrameTopRight);
    for (int row = y + 1; row <= y + innerHeight; ++row) {
        MoveCursor(right, row);
        WriteChar(kFrameVertical);
    }
    for (int row = y + 1; row <= y + innerHeight; ++row) {
        MoveCursor(x, row);
        WriteChar(kFrameVertical);
    }
    MoveCursor(x, bottom);
    WriteChar(kFrameBottomLeft);
    MoveCursor(x + 1, bottom);
    DrawRule(innerWidth, kFrameDoubleLine);
    MoveCursor(right, bottom);
    WriteChar(kFrameBottomRight);
}

void ShowTitleScreen() {
    ClearScreen();
    SetAttribute(kNormalAttribute);
    DrawBox(4, 3, 47, 14);
    MoveCursor(kTitleTextColumn, 5);
    WriteText("PENWICK: A Typewriter Program (Plus)");
    MoveCursor(kTitleTextColumn, 7);
    WriteText(kMakerLine);
    MoveCursor(kTitleTextColumn, 13);
    WriteText("Read PENWICK.DOC Before Running Program.");
    SetAttribute(HighlightAttribute());
    Wait(kTitleHoldMs);
    ClearScreen();
}

void ShowHelpScreen() {
    ClearScreen();
    DrawBox(1, 1, 80, 22);
    for (const HelpText& help : kHelpTexts) {
        MoveCursor(kHelpTextColumn, help.row);
        WriteText(help.text);
    }
    if (FormHasFields()) {
        MoveCursor(kHelpTextColumn, kFieldHelpRow);
        WriteText("   <Tab> goes to the next box; <CtrlD> types today's date.");
    }
    // An extended key is a 0 and its scan code: both are taken, so nothing
    // of it reaches the line editor.
    while (ReadRawKey() == 0) {
    }
    RedrawFormScreen();
}
