// Bytes on their way to the terminal.
#pragma once

// Collects bytes in storage the caller owns: written to fd when full (fd
// -1 drops them), and counted. Without storage it only counts (to compare
// two ways of drawing).
struct TerminalOutput {
    char* bytes;   // capacity bytes, or null
    int capacity;  // 0: count only
    int length;    // bytes held
    long total;    // bytes produced, also those already written or dropped
    int fd;        // where a full buffer goes, -1 nowhere
};

// Appends raw bytes.
void PutBytes(TerminalOutput& out, const char* bytes, int count);
// Appends a string (a loaded capability, already free of padding); null puts nothing.
void Put(TerminalOutput& out, const char* text);
// Sends what out holds to its fd and empties it.
void FlushOutput(TerminalOutput& out);
