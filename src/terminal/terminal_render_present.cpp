// The renderer on the real terminal: its description taken from the entry,
// the tty and the choices made at start, the frame kept between presents,
// the console's grid handed over as the screen to show, and the bytes
// written out.
#include <termios.h>

#include "terminal/terminal_internal.h"
#include "terminal/terminal_render.h"

namespace {

constexpr int kOutputCapacity = 1 << 17;  // more than the costliest whole screen

// The renderer's whole state on the real terminal.
struct RenderState {
    TerminalCapabilities caps;        // of the current terminal type
    TerminalDescription description;  // its size as last presented
    TerminalFrame frame;              // what the terminal shows
    ScreenView next;                  // the screen being presented
    char bytes[kOutputCapacity];      // the output's storage
    TerminalOutput output;            // to the terminal
};

RenderState render;

// Takes the description's size; the rest was set at start.
const TerminalDescription& DescriptionOf(int rows, int columns) {
    render.description.rows = rows;
    render.description.columns = columns;
    return render.description;
}

// The console's grid and cursor as the screen to show on rows.
const ScreenView& ViewOfConsole(int rows) {
    ViewScreen(console.grid, console.cursorColumn, console.cursorRow, rows, render.next);
    return render.next;
}

}  // namespace

void StartTerminalRender() {
    LoadTerminalCapabilities(render.caps);
    TerminalDescription& d = render.description;
    d.caps = &render.caps;
    d.colour = terminal.colour;
    d.foregroundCount = terminal.foregroundCount;
    d.unicode = terminal.unicode;
    struct termios modes {};
    d.lineFeedReturns = tcgetattr(terminal.fd, &modes) == 0 && (modes.c_oflag & OPOST) != 0 &&
                        (modes.c_oflag & ONLCR) != 0;
    DescribeTerminalGlyphs(d);
    render.output = {render.bytes, kOutputCapacity, 0, 0, terminal.fd};
    render.frame = {};
    render.frame.shown.row = -1;
    render.frame.shown.column = -1;
}

void ForgetTerminalScreen() {
    ForgetFrame(render.frame);
}

void TrustClearedTerminalScreen() {
    // What curses's own first refresh leaves: blank, plain, cursor at home.
    TrustClearedFrame(render.frame);
}

void RenderGrid(int rows, int columns) {
    RenderFrame(DescriptionOf(rows, columns), render.frame, ViewOfConsole(rows), render.output);
    FlushOutput(render.output);
}

void RenderNotice(const char* text, int rows, int columns) {
    RenderNoticeFrame(DescriptionOf(rows, columns), render.frame, text, render.output);
    FlushOutput(render.output);
}

void RenderBell() {
    Put(render.output, render.caps.bel != nullptr ? render.caps.bel : "\a");
    FlushOutput(render.output);
}

void RenderStop() {
    RenderPlainPen(render.description, render.frame, render.output);
    FlushOutput(render.output);
}
