// The terminal's input bytes as PC key codes: characters through the
// locale's encoding, escape sequences consumed whole and looked up among the
// terminal type's key strings, Esc alone once the escape delay has passed.
// Knows nothing of curses or of the terminal itself: the key strings are
// given to it, and the reader feeds it bytes and says when the delay passed.
#pragma once

#include <cstdint>

// The PC codes of one key: a character, or 0 and a scan code.
struct PcCodes {
    uint8_t count;
    uint8_t codes[2];
};

constexpr int kKeyStringCapacity = 16;  // longer key strings are not kept
constexpr int kKeyStringLimit = 192;    // key strings of one terminal type
constexpr int kSequenceCapacity = 32;   // bytes of a sequence kept to match it
constexpr int kCharacterCapacity = 8;   // bytes of one multibyte character
constexpr int kKeyQueueCapacity = 1024;
// The most codes that one fed byte can add: a dropped partial character
// gives back up to its other bytes, each of which may end a pending Esc
// (27 and an extended key).
constexpr int kMostCodesPerByte = 3 * kCharacterCapacity;

// A key string of the terminal type and the PC codes it stands for.
struct KeyString {
    char bytes[kKeyStringCapacity];
    uint8_t length;
    PcCodes codes;
};

// What kind of escape sequence is being taken in.
enum class Sequence : uint8_t {
    kNone,         // none: bytes are characters
    kAfterEscape,  // Esc and nothing yet
    kCsi,          // Esc [, up to a final byte
    kSs3,          // Esc O, up to a final byte
    kMouse,        // the three raw bytes of an X10 mouse report
    kString,       // an OSC (Esc ]) or DCS (Esc P) body, up to its terminator
};

// The decoder's whole state.
struct KeyDecoder {
    KeyString keys[kKeyStringLimit];  // the terminal type's key strings
    int keyCount;
    int eraseChar;  // the termios erase character, or -1

    Sequence sequence;                      // what is being taken in
    unsigned char held[kSequenceCapacity];  // its first bytes, Esc included
    int heldLength;                         // bytes of it so far, at most one past capacity
    bool stringEndsAtBell;                  // an OSC body: BEL ends it too
    bool stringEscape;                      // in a string body, Esc seen: \ may end it
    int mouseBytesLeft;                     // raw bytes of a mouse report still to come

    unsigned char character[kCharacterCapacity];  // bytes of a character begun
    int characterLength;

    uint8_t queue[kKeyQueueCapacity];  // PC codes not yet read, oldest at head
    int head;
    int count;
    bool breakRead;       // a Ctrl-\ was fed, and not yet told
    long long lostCodes;  // codes that found the queue full (the reader keeps room)
};

extern KeyDecoder keyDecoder;

// Empties the decoder, its key strings and its queue.
void ResetKeyDecoder();
// Adds a key string (from Esc on); strings too long or not from Esc are left out.
void AddKeyString(const char* bytes, PcCodes codes);
// Takes in one byte from the terminal. True for a Ctrl-\ (Ctrl-Break),
// which is no key: the reader acts on it.
bool DecodeKeyByte(unsigned char byte);
// True while a sequence or character is begun but not complete: the reader
// then waits at most the escape delay for the rest.
bool KeyDecoderWaits();
// The escape delay has passed without a byte: what is begun is settled
// (Esc alone, Alt and a key, or dropped). True when a Ctrl-\ stood among
// the bytes that settling took in again.
bool EndKeyWait();

// True when one more byte may be fed without losing a code.
bool KeyQueueHasRoom();
// Takes the oldest code off the queue; the queue must not be empty.
uint8_t TakeKeyCode();

// The PC scan code of Alt and a key typed after Esc, or 0 when it has none.
uint8_t AltScanCode(unsigned key);
// The code page 437 byte (128..255) of a typed character, or 0.
uint8_t Cp437OfCharacter(char32_t character);
