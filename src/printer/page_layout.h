// The papers a page printer's job may ask for: the names the spooler knows,
// custom sizes, and how many lines of 6 to the inch fit on a page.
#pragma once

#include <cstddef>

// Reads a plain decimal at text: digits with at most one point and at least
// one digit; no blank, sign, exponent, "inf" or "nan". Returns where it
// stopped, or null when there is none.
const char* ReadPlainDecimal(const char* text, double* value);

// Takes a paper name (any case) or Custom.WIDTHxHEIGHT with mm, cm, in or pt
// into media as the spooler spells it; false when it is neither.
bool ParseMediaName(const char* text, char* media, size_t size);
// The system's paper, as Debian programs take it through libpaper (the
// PAPERSIZE variable, then /etc/papersize), into media: one of the names
// above, else Custom.WIDTHxHEIGHTpt. False, media empty, when the system
// names no paper libpaper knows.
bool SystemMediaName(char* media, size_t size);
// The paper's height in points for a media name, or 0 when unknown.
double MediaHeightPoints(const char* media);
// Millimetres as whole points, as the spooler takes them.
int MillimetresToPoints(double mm);
// The whole lines that fit on the paper (empty: Letter) below an offset of
// topPoints, 1..255.
int PageLinesFor(const char* media, int topPoints);

// The media names as one phrase, for a message.
const char* KnownMediaNames();
// The lines of --help that list the media names, each ending in '\n'.
const char* MediaNamesHelp();
