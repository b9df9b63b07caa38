// Code page 437, the character set of the screen, the keyboard and typed
// paths, as Unicode.
#pragma once

// The glyph of every byte. 0 and 255 are blanks (255 is the no-break space).
extern const char32_t cp437ToUnicode[256];
