// Bytes on their way to the terminal.
#include "terminal/terminal_output.h"

#include <cstring>

#include "terminal/terminal_internal.h"

// Copies bytes into the caller's buffer in pieces, flushing only when more arrive for a full one,
// so the last bytes stay held until FlushOutput is called.
void PutBytes(TerminalOutput& out, const char* bytes, int count) {
    out.total += count;
    if (out.capacity == 0) return;
    while (count > 0) {
        if (out.length == out.capacity) FlushOutput(out);
        int room = out.capacity - out.length;
        // With capacity 8, length 6 and count 5, this pass copies 2 and the next flushes, then
        // copies 3.
        int part = count < room ? count : room;
        std::memcpy(out.bytes + out.length, bytes, static_cast<size_t>(part));
        out.length += part;
        bytes += part;
        count -= part;
    }
}

void Put(TerminalOutput& out, const char* text) {
    if (text != nullptr) PutBytes(out, text, static_cast<int>(std::strlen(text)));
}

void FlushOutput(TerminalOutput& out) {
    if (out.length > 0 && out.fd >= 0) WriteToTerminal(out.fd, out.bytes, out.length);
    // Emptied even when fd is -1: otherwise PutBytes would find no room and loop forever.
    out.length = 0;
}
