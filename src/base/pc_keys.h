// The PC's key codes and the control bytes of the screen and the printer:
// keys are told apart by these codes, never by key names.
#pragma once

// Key codes as the keyboard delivers them.
constexpr unsigned char kExtendedKey = 0;  // followed by the key's scan code
constexpr unsigned char kCtrlA = 1;
constexpr unsigned char kCtrlD = 4;
constexpr unsigned char kCtrlF = 6;
constexpr unsigned char kBackspace = 8;  // also Ctrl-H
constexpr unsigned char kTab = 9;        // also Ctrl-I
constexpr unsigned char kEnter = 13;     // also Ctrl-M
constexpr unsigned char kCtrlN = 14;
constexpr unsigned char kCtrlS = 19;
constexpr unsigned char kEscape = 27;  // also Ctrl-[

// The printable codes: these type; every other code is a control.
constexpr unsigned char kFirstPrintable = 32;
constexpr unsigned char kLastPrintable = 126;

// Scan codes, the second code of an extended key.
constexpr unsigned char kScanF1 = 59;
constexpr unsigned char kScanF2 = 60;
constexpr unsigned char kScanF10 = 68;

// Bytes written to the screen or sent to the printer.
constexpr unsigned char kBell = 7;
constexpr unsigned char kLineFeed = 10;
constexpr unsigned char kFormFeed = 12;
constexpr unsigned char kCarriageReturn = 13;
