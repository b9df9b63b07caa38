// The terminal's input bytes as PC key codes: characters through the
// locale's encoding, escape sequences consumed whole and looked up among the
// terminal type's key strings, Esc alone once the escape delay has passed.
// Knows nothing of curses or of the terminal itself: the key strings are
// given to it, and the reader feeds it bytes and says when the delay passed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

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
// Codes kept beyond the queue, typed ahead while the program waits (a paste
// into a stuck printer): the reader takes no more input past this.
constexpr size_t kTypedAheadLimit = size_t{1} << 20;

// A key string of the terminal type and the PC codes it stands for.
struct KeyString {
    char bytes[kKeyStringCapacity];
    uint8_t length;
    PcCodes codes;
};

// A sequence that is being dropped by its shape alone: too long to be a key
// string, a string body, or a mouse report's raw bytes.
enum class Skip : uint8_t {
    kNone,        // nothing is being dropped
    kParameters,  // a long CSI or SS3, up to its final byte
    kOsc,         // an OSC (Esc ]) body, up to BEL or Esc backslash
    kDcs,         // a DCS (Esc P) body, up to Esc backslash
    kMouse,       // the three raw bytes of an X10 mouse report
};

// What taking in bytes ended with, besides the keys it queued.
enum class KeyEvent : uint8_t {
    kKeys,   // nothing more
    kBreak,  // a Ctrl-\ (Ctrl-Break), which is no key; bytes after it stay unread
};

// The decoder's whole state.
struct KeyDecoder {
    KeyString keys[kKeyStringLimit];  // the terminal type's key strings
    int keyCount;
    int eraseChar;  // the termios erase character, or -1

    unsigned char held[kSequenceCapacity];  // bytes taken in, not yet a key or dropped
    int heldLength;
    Skip skip;           // a sequence being dropped
    int mouseBytesLeft;  // raw bytes of a mouse report still to come

    uint8_t queue[kKeyQueueCapacity];  // PC codes not yet read, oldest at head
    int head;
    int count;
    // Codes beyond the queue, in order after it; heap memory taken only
    // while a paste outruns the program, and given back once it is read.
    std::vector<uint8_t> later;
    size_t laterStart;    // first code of later not yet moved into the queue
    long long lostCodes;  // codes that found even later full (the reader stops first)
};

extern KeyDecoder keyDecoder;

// Empties the decoder, its key strings and its queue.
void ResetKeyDecoder();
// Adds a key string (from Esc on); strings too long or not from Esc are left out.
void AddKeyString(const char* bytes, PcCodes codes);
// Takes in one byte from the terminal and queues the keys it completes.
// kBreak for a Ctrl-\ among them: the reader acts on it.
KeyEvent DecodeKeyByte(unsigned char byte);
// True while a sequence or character is begun but not complete: the reader
// then waits at most the escape delay for the rest.
bool KeyDecoderWaits();
// The escape delay has passed without a byte: what is begun is settled
// (Esc alone, Alt and a key, or dropped). kBreak when a Ctrl-\ stood among
// the bytes that settling decoded.
KeyEvent EndKeyWait();

// The PC codes queued and not yet taken.
size_t QueuedKeyCodes();
// True while more input may be taken in: the codes kept are within the bound.
bool KeyQueueHasRoom();
// Takes the oldest code; there must be one.
uint8_t TakeKeyCode();

// The PC scan code of Alt and a key typed after Esc, or 0 when it has none.
uint8_t AltScanCode(unsigned key);
// The code page 437 byte (128..255) of a typed character, or 0.
uint8_t Cp437OfCharacter(char32_t character);
