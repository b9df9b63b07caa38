// Terminal input bytes into PC key codes. Escape sequences follow their
// published shapes (CSI and SS3 end at a final byte, OSC and DCS at their
// string terminator), so any well-formed one is taken whole and dropped
// unless it is one of the terminal type's key strings; a key string that
// does not follow those shapes (the Linux console's Esc [ [ A) is matched
// as it stands. Characters go through the locale's own decoding, and a byte
// it refuses is dropped alone, so the bytes after it still type.
//
// The bytes taken in wait in the held buffer until they make a key. One
// loop matches the key at the front of the buffer: complete (its codes and
// the bytes it used), partial (wait for more), or none (bytes used that make
// no key); the bytes after a match are matched next, so nothing is fed back.
#include "keys/key_decoder.h"

#include <cstring>
#include <cwchar>

#include "base/cp437.h"
#include "base/pc_keys.h"

KeyDecoder keyDecoder;

namespace {

constexpr unsigned char kEscapeByte = 27;
constexpr unsigned char kBellByte = 7;
constexpr unsigned char kDelete = 127;
constexpr unsigned char kCtrlBackslash = 28;  // the terminal's Ctrl-Break
constexpr uint8_t kScanCtrlAt = 3;            // Ctrl-@ (NUL) is an extended key on the PC
constexpr int kMouseReportBytes = 3;          // button, column, row
// The most codes one byte can complete: every held byte may become a key
// of two codes. The store's hard end lies that far past the reader's bound.
constexpr size_t kMostCodesPerByte = size_t{2} * kSequenceCapacity;

// PC scan codes of the letter keys a..z, for Alt.
constexpr uint8_t kLetterScanCodes[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                          49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
constexpr uint8_t kAltDigitOne = 120;  // Alt-1..Alt-9 are 120..128, Alt-0 129
constexpr uint8_t kAltZero = 129;
constexpr uint8_t kAltMinus = 130;
constexpr uint8_t kAltEquals = 131;

// What the bytes at the front of the held buffer make.
enum class Match : uint8_t {
    kComplete,  // a key: its codes
    kBreak,     // Ctrl-\: no key, the event
    kPartial,   // they may go on: wait for more bytes or the escape delay
    kNone,      // bytes that make no key: dropped
};

struct Token {
    Match match;
    int used;                 // bytes of the front it takes
    PcCodes codes;            // kComplete: the key's codes
    Skip skip = Skip::kNone;  // what to drop after it
};

constexpr Token Key(int used, PcCodes codes) {
    return {Match::kComplete, used, codes};
}
constexpr Token Key(int used, uint8_t code) {
    return {Match::kComplete, used, {1, {code, 0}}};
}
constexpr Token Extended(int used, uint8_t scanCode) {
    return {Match::kComplete, used, {2, {kExtendedKey, scanCode}}};
}
constexpr Token Dropped(int used, Skip skip = Skip::kNone) {
    return {Match::kNone, used, {}, skip};
}
constexpr Token kPartial = {Match::kPartial, 0, {}};

// Where an escape sequence's shape settles it.
enum class Shape : uint8_t {
    kOpen,        // not complete yet
    kComplete,    // ends at its final byte
    kMalformed,   // a byte that cannot belong to it: what came before is dropped
    kEscapeEnds,  // Esc and a byte that starts no sequence: Alt, or Esc and the byte
};

struct Settled {
    Shape shape;
    int length;  // bytes the shape settles
};

void Push(uint8_t code) {
    KeyDecoder& d = keyDecoder;
    if (d.later.size() == d.laterStart && d.count < kKeyQueueCapacity) {
        d.queue[(d.head + d.count) % kKeyQueueCapacity] = code;
        ++d.count;
        return;
    }
    if (d.later.size() - d.laterStart >= kTypedAheadLimit + kMostCodesPerByte) {
        ++d.lostCodes;
        return;
    }
    d.later.push_back(code);
}

void Push(const PcCodes& codes) {
    for (int i = 0; i < codes.count; ++i)
        Push(codes.codes[i]);
}

// The key string that is exactly these bytes, or nullptr.
const KeyString* KeyOf(const unsigned char* bytes, int length) {
    for (int i = 0; i < keyDecoder.keyCount; ++i) {
        const KeyString& key = keyDecoder.keys[i];
        if (key.length == length && std::memcmp(key.bytes, bytes, length) == 0) return &key;
    }
    return nullptr;
}

// As KeyOf, but a cursor key (arrows, keypad centre, Home, End) also counts
// in its other mode: terminals send Esc O A or Esc [ A for the same key
// depending on the keypad mode.
const KeyString* KeyOfEitherMode(const unsigned char* bytes, int length) {
    if (const KeyString* key = KeyOf(bytes, length); key != nullptr) return key;
    if (length != 3 || (bytes[1] != '[' && bytes[1] != 'O')) return nullptr;
    if (std::strchr("ABCDEFH", bytes[2]) == nullptr) return nullptr;
    unsigned char other[3] = {bytes[0], static_cast<unsigned char>(bytes[1] == '[' ? 'O' : '['),
                              bytes[2]};
    return KeyOf(other, 3);
}

// True when the bytes begin a longer key string.
bool BeginLongerKey(const unsigned char* bytes, int length) {
    for (int i = 0; i < keyDecoder.keyCount; ++i) {
        const KeyString& key = keyDecoder.keys[i];
        if (key.length > length && std::memcmp(key.bytes, bytes, length) == 0) return true;
    }
    return false;
}

// The longest key string that the bytes begin with, or nullptr.
const KeyString* LongestKeyAtFront(const unsigned char* bytes, int length) {
    const KeyString* longest = nullptr;
    for (int i = 0; i < keyDecoder.keyCount; ++i) {
        const KeyString& key = keyDecoder.keys[i];
        if (key.length <= length && std::memcmp(key.bytes, bytes, key.length) == 0 &&
            (longest == nullptr || key.length > longest->length))
            longest = &key;
    }
    return longest;
}

// A byte outside any sequence or character.
Token MatchByte(unsigned char byte, int used) {
    if (byte == kCtrlBackslash) return {Match::kBreak, used, {}};
    if (byte == kDelete || byte == kBackspace || byte == keyDecoder.eraseChar)
        return Key(used, kBackspace);
    if (byte == 0) return Extended(used, kScanCtrlAt);
    return Key(used, byte);
}

// A byte at or above 128 first: one character of the locale's encoding.
Token MatchCharacter(const unsigned char* bytes, int length, bool final) {
    int taken = length < kCharacterCapacity ? length : kCharacterCapacity;
    std::mbstate_t state{};
    wchar_t character = 0;
    size_t used = std::mbrtowc(&character, reinterpret_cast<const char*>(bytes),
                               static_cast<size_t>(taken), &state);
    if (used == static_cast<size_t>(-2)) {
        if (taken < kCharacterCapacity && !final) return kPartial;
        used = static_cast<size_t>(-1);
    }
    if (used == static_cast<size_t>(-1) || used == 0) return Dropped(1);  // refused: its first byte
    int usedBytes = static_cast<int>(used);
    if (character >= 0 && character < 0x80)
        return MatchByte(static_cast<unsigned char>(character), usedBytes);
    if (uint8_t code = Cp437OfCharacter(static_cast<char32_t>(character)); code != 0)
        return Key(usedBytes, code);
    return Dropped(usedBytes);  // no glyph of the PC's
}

// Esc and one byte that starts no sequence: Alt and that key where the PC
// has one, else Esc alone, the byte then read as typed.
Token EscapeAnd(unsigned char byte) {
    if (uint8_t scanCode = AltScanCode(byte); scanCode != 0) return Extended(2, scanCode);
    return Key(1, kEscape);
}

// How the shape of a CSI or SS3 (or of Esc and a byte) settles the bytes.
Settled ShapeOf(const unsigned char* bytes, int length) {
    if (bytes[1] != '[' && bytes[1] != 'O') return {Shape::kEscapeEnds, 2};
    for (int i = 2; i < length; ++i) {
        unsigned char byte = bytes[i];
        if (byte >= 0x20 && byte <= 0x3F) continue;  // parameters, intermediates
        if (byte >= 0x40 && byte <= 0x7E) return {Shape::kComplete, i + 1};
        // Esc [ or Esc O and a byte that fits neither: typed keys.
        if (i == 2) return {Shape::kEscapeEnds, 2};
        return {Shape::kMalformed, i};
    }
    return {Shape::kOpen, length};
}

// A sequence its shape has settled, once no key string can claim its bytes.
Token MatchSettled(const unsigned char* bytes, Settled settled) {
    switch (settled.shape) {
        case Shape::kEscapeEnds:
            return EscapeAnd(bytes[1]);
        case Shape::kComplete:
            if (settled.length == 3 && bytes[1] == '[' && bytes[2] == 'M' &&
                !BeginLongerKey(bytes, 3)) {
                // Esc [ M: an X10 mouse report, whose three raw bytes follow.
                return Dropped(3, Skip::kMouse);
            }
            if (const KeyString* key = KeyOfEitherMode(bytes, settled.length); key != nullptr)
                return Key(settled.length, key->codes);
            return Dropped(settled.length);  // unknown
        default:
            return Dropped(settled.length);
    }
}

// Esc first: a key string, Alt and a key, Esc alone, or a sequence to drop.
Token MatchSequence(const unsigned char* bytes, int length, bool final) {
    if (length == 1) return final ? Key(1, kEscape) : kPartial;
    if (bytes[1] == ']' || bytes[1] == 'P') {
        // A string body follows; Esc ] or Esc P and a pause are typed keys.
        if (length == 2) return final ? EscapeAnd(bytes[1]) : kPartial;
        return Dropped(2, bytes[1] == ']' ? Skip::kOsc : Skip::kDcs);
    }
    // A longer key string may follow: wait for it before the shape decides.
    if (!final && BeginLongerKey(bytes, length)) return kPartial;
    if (const KeyString* key = LongestKeyAtFront(bytes, length); key != nullptr)
        return Key(key->length, key->codes);
    Settled settled = ShapeOf(bytes, length);
    if (settled.shape != Shape::kOpen) return MatchSettled(bytes, settled);
    if (final) {
        // Esc [ or Esc O and a pause: typed keys; anything longer is dropped.
        return length == 2 ? EscapeAnd(bytes[1]) : Dropped(length);
    }
    // Too long for any key string: the rest goes by its shape alone.
    if (length == kSequenceCapacity) return Dropped(length, Skip::kParameters);
    return kPartial;
}

// The key that the bytes begin with.
Token MatchFront(const unsigned char* bytes, int length, bool final) {
    if (bytes[0] == kEscapeByte) return MatchSequence(bytes, length, final);
    if (bytes[0] >= 0x80) return MatchCharacter(bytes, length, final);
    return MatchByte(bytes[0], 1);
}

// An OSC or DCS body: dropped up to its terminator. Esc and any other byte
// cut it short: that Esc begins what comes next.
Token MatchStringBody(const unsigned char* bytes, int length, bool final) {
    for (int i = 0; i < length; ++i) {
        if (bytes[i] == kBellByte && keyDecoder.skip == Skip::kOsc) return Dropped(i + 1);
        if (bytes[i] != kEscapeByte) continue;
        if (i + 1 == length) {
            if (final) return Dropped(length);
            return i == 0 ? kPartial : Dropped(i, keyDecoder.skip);
        }
        return bytes[i + 1] == '\\' ? Dropped(i + 2) : Dropped(i);
    }
    return Dropped(length, keyDecoder.skip);
}

// Bytes of a sequence being dropped by its shape.
Token MatchSkipped(const unsigned char* bytes, int length, bool final) {
    KeyDecoder& d = keyDecoder;
    switch (d.skip) {
        case Skip::kParameters:
            for (int i = 0; i < length; ++i) {
                if (bytes[i] >= 0x20 && bytes[i] <= 0x3F) continue;
                // A final byte ends it; any other byte is read as itself.
                return Dropped(bytes[i] >= 0x40 && bytes[i] <= 0x7E ? i + 1 : i);
            }
            return Dropped(length, Skip::kParameters);
        case Skip::kMouse: {
            int used = length < d.mouseBytesLeft ? length : d.mouseBytesLeft;
            d.mouseBytesLeft -= used;
            return Dropped(used, d.mouseBytesLeft > 0 ? Skip::kMouse : Skip::kNone);
        }
        default:
            return MatchStringBody(bytes, length, final);
    }
}

// Matches the held bytes from the front until they need more, or a Ctrl-Break
// ends the run. final: no more bytes come, so everything is settled.
KeyEvent DecodeHeld(bool final) {
    KeyDecoder& d = keyDecoder;
    KeyEvent event = KeyEvent::kKeys;
    int at = 0;
    while (at < d.heldLength) {
        const unsigned char* front = d.held + at;
        int length = d.heldLength - at;
        Token token = d.skip != Skip::kNone ? MatchSkipped(front, length, final)
                                            : MatchFront(front, length, final);
        if (token.match == Match::kPartial) break;
        if (token.match == Match::kComplete) Push(token.codes);
        if (token.skip == Skip::kMouse && d.skip != Skip::kMouse)
            d.mouseBytesLeft = kMouseReportBytes;
        d.skip = token.skip;
        at += token.used;
        if (token.match == Match::kBreak) {
            event = KeyEvent::kBreak;
            break;
        }
    }
    d.heldLength -= at;
    std::memmove(d.held, d.held + at, static_cast<size_t>(d.heldLength));
    return event;
}

}  // namespace

void ResetKeyDecoder() {
    keyDecoder = KeyDecoder{};
    keyDecoder.eraseChar = -1;
}

void AddKeyString(const char* bytes, PcCodes codes) {
    KeyDecoder& d = keyDecoder;
    size_t length = std::strlen(bytes);
    if (length < 2 || length > kKeyStringCapacity || bytes[0] != kEscapeByte) return;
    if (d.keyCount == kKeyStringLimit) return;
    KeyString& key = d.keys[d.keyCount++];
    std::memcpy(key.bytes, bytes, length);
    key.length = static_cast<uint8_t>(length);
    key.codes = codes;
}

KeyEvent DecodeKeyByte(unsigned char byte) {
    KeyDecoder& d = keyDecoder;
    // Held bytes never fill the buffer: a front that could grow past it is
    // dropped as it reaches it.
    d.held[d.heldLength++] = byte;
    return DecodeHeld(false);
}

bool KeyDecoderWaits() {
    return keyDecoder.heldLength > 0 || keyDecoder.skip != Skip::kNone;
}

KeyEvent EndKeyWait() {
    KeyEvent event = DecodeHeld(true);
    // A pause ends whatever sequence was being dropped.
    if (keyDecoder.heldLength == 0) keyDecoder.skip = Skip::kNone;
    return event;
}

size_t QueuedKeyCodes() {
    const KeyDecoder& d = keyDecoder;
    return static_cast<size_t>(d.count) + (d.later.size() - d.laterStart);
}

bool KeyQueueHasRoom() {
    const KeyDecoder& d = keyDecoder;
    return d.later.size() - d.laterStart < kTypedAheadLimit;
}

uint8_t TakeKeyCode() {
    KeyDecoder& d = keyDecoder;
    uint8_t code = d.queue[d.head];
    d.head = (d.head + 1) % kKeyQueueCapacity;
    --d.count;
    if (d.laterStart < d.later.size()) {
        // The queue's free place goes to the oldest code kept beyond it.
        d.queue[(d.head + d.count) % kKeyQueueCapacity] = d.later[d.laterStart++];
        ++d.count;
        if (d.laterStart == d.later.size()) {
            d.later = std::vector<uint8_t>();  // read up: its memory goes back
            d.laterStart = 0;
        }
    }
    return code;
}

uint8_t AltScanCode(unsigned key) {
    if (key >= 'a' && key <= 'z') return kLetterScanCodes[key - 'a'];
    if (key >= 'A' && key <= 'Z') return kLetterScanCodes[key - 'A'];
    if (key >= '1' && key <= '9') return static_cast<uint8_t>(kAltDigitOne + (key - '1'));
    if (key == '0') return kAltZero;
    if (key == '-') return kAltMinus;
    if (key == '=') return kAltEquals;
    return 0;
}

uint8_t Cp437OfCharacter(char32_t character) {
    for (int code = 128; code < 256; ++code) {
        if (cp437ToUnicode[code] == character) return static_cast<uint8_t>(code);
    }
    return 0;
}
