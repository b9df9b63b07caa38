// The terminal type's entry as this front-end reads it: one way to ask for
// a string, one stripper of the $<..> padding, and the table of what
// drawing uses, read once per terminal type with the padding gone.
#pragma once

// The current terminal type's string for a capability, or nullptr when it
// has none (or the name is no string capability).
const char* TerminfoString(const char* capability);

// Copies text without its $<..> padding into out, at most capacity bytes
// and no NUL; returns the length the whole of it takes (capacity or more:
// cut). An unclosed $< ends the text. out may be null with capacity 0 to
// count. A terminal emulator never needs the delays, and they would go out
// as NUL bytes here.
int StripPadding(const char* text, char* out, int capacity);

// The strings and flags of the terminal's entry that drawing uses; null
// where the entry has none (or an empty one). The strings point into pool.
struct TerminalCapabilities {
    const char* cup;
    const char* hpa;
    const char* vpa;
    const char* cuf;
    const char* cub;
    const char* cuf1;
    const char* cub1;
    const char* cud1;
    const char* cuu1;
    const char* cud;
    const char* cuu;
    const char* cr;
    const char* home;
    const char* el;
    const char* ech;
    const char* clear;
    const char* rep;
    const char* sgr0;
    const char* setaf;
    const char* setab;
    const char* bold;
    const char* blink;
    const char* rev;
    const char* smacs;
    const char* rmacs;
    const char* bel;
    bool bce;          // erases fill with the pen's background
    bool xenl;         // a write in the last column leaves the cursor there
    bool am;           // writing past the last column wraps
    bool msgr;         // moving with modes set is safe
    bool sgr0EndsAcs;  // sgr0 also leaves the alternate character set
    char pool[4096];   // the strings, padding stripped, each with its NUL

    TerminalCapabilities() = default;
    // The strings point into this one's pool: a copy would point into another's.
    TerminalCapabilities(const TerminalCapabilities&) = delete;
    TerminalCapabilities& operator=(const TerminalCapabilities&) = delete;
};

// Fills caps from the current terminal type's entry.
void LoadTerminalCapabilities(TerminalCapabilities& caps);
