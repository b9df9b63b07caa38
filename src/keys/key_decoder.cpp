// Terminal input bytes into PC key codes. Escape sequences follow their
// published shapes (CSI and SS3 end at a final byte, OSC and DCS at their
// string terminator), so any well-formed one is taken whole and dropped
// unless it is one of the terminal type's key strings; a key string that
// does not follow those shapes (the Linux console's Esc [ [ A) is matched
// as it stands. Characters go through the locale's own decoding, and a byte
// it refuses is dropped alone, so the bytes after it still type.
#include "keys/key_decoder.h"

#include <cstring>
#include <cwchar>

#include "base/cp437.h"
#include "base/pc_keys.h"

KeyDecoder keyDecoder;

namespace {

// Takes in one byte; bytes fed again after a sequence ends come here too.
void FeedByte(unsigned char byte);

constexpr unsigned char kEscapeByte = 27;
constexpr unsigned char kBellByte = 7;
constexpr unsigned char kDelete = 127;
constexpr unsigned char kCtrlBackslash = 28;  // the terminal's Ctrl-Break
constexpr uint8_t kScanCtrlAt = 3;            // Ctrl-@ (NUL) is an extended key on the PC
constexpr int kMouseReportBytes = 3;          // button, column, row

// PC scan codes of the letter keys a..z, for Alt.
constexpr uint8_t kLetterScanCodes[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                          49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
constexpr uint8_t kAltDigitOne = 120;  // Alt-1..Alt-9 are 120..128, Alt-0 129
constexpr uint8_t kAltZero = 129;
constexpr uint8_t kAltMinus = 130;
constexpr uint8_t kAltEquals = 131;

// Where a sequence stands after one more byte, by its shape alone.
enum class Step : uint8_t {
    kMore,        // not complete yet
    kComplete,    // ends with this byte
    kMalformed,   // this byte cannot belong to it: what came before is dropped
    kEscapeEnds,  // Esc and a byte that starts no sequence: Alt, or Esc and the byte
};

// A sequence's progress beyond its shape, while it may still grow into a key string.
struct Pending {
    int settledAt;     // bytes after which its shape settled it, 0 while open
    Step settledStep;  // how
    int keyAt;         // bytes that were a whole key string, 0 if none
};

Pending pending;

void Push(uint8_t code) {
    KeyDecoder& d = keyDecoder;
    if (d.count == kKeyQueueCapacity) {
        ++d.lostCodes;
        return;
    }
    d.queue[(d.head + d.count) % kKeyQueueCapacity] = code;
    ++d.count;
}

void Push(const PcCodes& codes) {
    for (int i = 0; i < codes.count; ++i)
        Push(codes.codes[i]);
}

void PushExtended(uint8_t scanCode) {
    Push(kExtendedKey);
    Push(scanCode);
}

// Back to plain characters.
void EndSequence() {
    keyDecoder.sequence = Sequence::kNone;
    keyDecoder.heldLength = 0;
    keyDecoder.stringEscape = false;
    keyDecoder.mouseBytesLeft = 0;
    pending = {};
}

// Keeps one more byte of the sequence. Past the capacity only "longer"
// counts, so the count stops there however long the sequence runs.
void Hold(unsigned char byte) {
    KeyDecoder& d = keyDecoder;
    if (d.heldLength < kSequenceCapacity) d.held[d.heldLength] = byte;
    if (d.heldLength <= kSequenceCapacity) ++d.heldLength;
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

// True when the held bytes begin a longer key string; *exact tells whether
// they are one themselves.
bool HeldBeginsKey(bool* exact) {
    const KeyDecoder& d = keyDecoder;
    *exact = false;
    if (d.heldLength > kSequenceCapacity) return false;
    bool longer = false;
    for (int i = 0; i < d.keyCount; ++i) {
        const KeyString& key = d.keys[i];
        if (key.length < d.heldLength || std::memcmp(key.bytes, d.held, d.heldLength) != 0)
            continue;
        if (key.length == d.heldLength) {
            *exact = true;
        } else {
            longer = true;
        }
    }
    return longer;
}

// The shape's verdict on the byte just held.
Step StepSequence(unsigned char byte) {
    KeyDecoder& d = keyDecoder;
    switch (d.sequence) {
        case Sequence::kAfterEscape:
            if (byte == '[') {
                d.sequence = Sequence::kCsi;
                return Step::kMore;
            }
            if (byte == 'O') {
                d.sequence = Sequence::kSs3;
                return Step::kMore;
            }
            return Step::kEscapeEnds;
        case Sequence::kCsi:
        case Sequence::kSs3:
            if (byte >= 0x20 && byte <= 0x3F) return Step::kMore;  // parameters, intermediates
            if (byte >= 0x40 && byte <= 0x7E) return Step::kComplete;
            return Step::kMalformed;
        default:
            return Step::kMalformed;
    }
}

// Feeds bytes again from the start, as if they had just arrived.
void Refeed(const unsigned char* bytes, int length) {
    unsigned char copy[kSequenceCapacity + kCharacterCapacity];
    std::memcpy(copy, bytes, length);
    for (int i = 0; i < length; ++i)
        FeedByte(copy[i]);
}

// Esc and one byte that starts no sequence: Alt and that key where the PC
// has one, else Esc and the byte as typed.
void EndEscape(unsigned char byte) {
    EndSequence();
    if (uint8_t scanCode = AltScanCode(byte); scanCode != 0) {
        PushExtended(scanCode);
        return;
    }
    Push(kEscape);
    FeedByte(byte);
}

// Acts on the first length held bytes as their shape settled them, then
// feeds the bytes after them again. Only a sequence that may still become a
// key string is held past the byte that settled it, and key strings are
// short, so those bytes are all kept; past the capacity the one byte after
// is the last one fed.
void Settle(Step step, int length, unsigned char lastByte) {
    KeyDecoder& d = keyDecoder;
    unsigned char rest[kSequenceCapacity];
    int restLength = d.heldLength - length;
    if (d.heldLength <= kSequenceCapacity) {
        std::memcpy(rest, d.held + length, restLength);
    } else {
        restLength = restLength > 0 ? 1 : 0;
        rest[0] = lastByte;
    }
    if (step == Step::kEscapeEnds) {
        EndEscape(d.held[1]);
    } else {
        if (step == Step::kComplete && length <= kSequenceCapacity) {
            if (const KeyString* key = KeyOfEitherMode(d.held, length); key != nullptr)
                Push(key->codes);
        }
        EndSequence();  // unknown or malformed: dropped
    }
    Refeed(rest, restLength);
}

// A key string matched whole: its codes, then the bytes after it again.
void EmitKeyAt(int length) {
    const KeyDecoder& d = keyDecoder;
    unsigned char rest[kSequenceCapacity];
    int restLength = d.heldLength - length;
    std::memcpy(rest, d.held + length, restLength);
    if (const KeyString* key = KeyOf(d.held, length); key != nullptr) Push(key->codes);
    EndSequence();
    Refeed(rest, restLength);
}

// A byte of an OSC or DCS body: all is dropped up to the terminator.
void TakeStringByte(unsigned char byte) {
    KeyDecoder& d = keyDecoder;
    if (d.stringEscape) {
        if (byte == '\\') {
            EndSequence();
            return;
        }
        // Esc and anything else: the body was cut short by a new sequence.
        EndSequence();
        FeedByte(kEscapeByte);
        FeedByte(byte);
        return;
    }
    Hold(byte);
    if (byte == kEscapeByte) {
        d.stringEscape = true;
    } else if (byte == kBellByte && d.stringEndsAtBell) {
        EndSequence();
    }
}

// One more byte of an escape sequence.
void ContinueSequence(unsigned char byte) {
    KeyDecoder& d = keyDecoder;
    if (d.sequence == Sequence::kMouse) {
        if (--d.mouseBytesLeft == 0) EndSequence();
        return;
    }
    if (d.sequence == Sequence::kString) {
        TakeStringByte(byte);
        return;
    }
    Hold(byte);
    if (d.sequence == Sequence::kAfterEscape && (byte == ']' || byte == 'P')) {
        d.sequence = Sequence::kString;
        d.stringEndsAtBell = byte == ']';
        return;
    }
    if (pending.settledAt == 0) {
        Step step = StepSequence(byte);
        if (step == Step::kMalformed && d.heldLength == 3) {
            // Esc [ or Esc O and a byte that fits neither: typed keys.
            step = Step::kEscapeEnds;
            pending.settledAt = 2;
        } else if (step == Step::kMalformed) {
            pending.settledAt = d.heldLength - 1;  // the byte itself is not part of it
        } else if (step != Step::kMore) {
            pending.settledAt = d.heldLength;
        }
        pending.settledStep = step;
    }
    bool exact = false;
    bool longer = HeldBeginsKey(&exact);
    if (longer) {
        // A longer key string may follow; wait for it before the shape decides.
        if (exact) pending.keyAt = d.heldLength;
        return;
    }
    if (exact) {
        EmitKeyAt(d.heldLength);
        return;
    }
    if (pending.keyAt > 0) {
        EmitKeyAt(pending.keyAt);
        return;
    }
    if (pending.settledAt == 0) return;
    if (pending.settledStep == Step::kComplete && pending.settledAt == 3 && d.held[2] == 'M' &&
        d.sequence == Sequence::kCsi && d.heldLength == 3) {
        // Esc [ M: an X10 mouse report, whose three raw bytes follow.
        d.sequence = Sequence::kMouse;
        d.mouseBytesLeft = kMouseReportBytes;
        d.heldLength = 0;
        pending = {};
        return;
    }
    Settle(pending.settledStep, pending.settledAt, byte);
}

// Drops the first byte of a character begun, which the locale refuses, and
// feeds the others again.
void DropFirstCharacterByte() {
    KeyDecoder& d = keyDecoder;
    unsigned char rest[kCharacterCapacity];
    int restLength = d.characterLength - 1;
    std::memcpy(rest, d.character + 1, restLength);
    d.characterLength = 0;
    Refeed(rest, restLength);
}

// A byte at or above 128, or one that continues a character begun.
void DecodeCharacterByte(unsigned char byte) {
    KeyDecoder& d = keyDecoder;
    d.character[d.characterLength++] = byte;
    std::mbstate_t state{};
    wchar_t character = 0;
    size_t used = std::mbrtowc(&character, reinterpret_cast<const char*>(d.character),
                               d.characterLength, &state);
    if (used == static_cast<size_t>(-2)) {
        if (d.characterLength < kCharacterCapacity) return;
        used = static_cast<size_t>(-1);
    }
    if (used == static_cast<size_t>(-1)) {
        DropFirstCharacterByte();
        return;
    }
    if (used == 0) used = 1;  // the NUL character
    unsigned char rest[kCharacterCapacity];
    int restLength = d.characterLength - static_cast<int>(used);
    std::memcpy(rest, d.character + used, restLength);
    d.characterLength = 0;
    if (character >= 0 && character < 0x80) {
        FeedByte(static_cast<unsigned char>(character));
    } else if (uint8_t code = Cp437OfCharacter(static_cast<char32_t>(character)); code != 0) {
        Push(code);
    }
    Refeed(rest, restLength);
}

}  // namespace

void ResetKeyDecoder() {
    keyDecoder = KeyDecoder{};
    keyDecoder.eraseChar = -1;
    pending = {};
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

bool DecodeKeyByte(unsigned char byte) {
    KeyDecoder& d = keyDecoder;
    FeedByte(byte);
    bool breakRead = d.breakRead;
    d.breakRead = false;
    return breakRead;
}

namespace {

void FeedByte(unsigned char byte) {
    KeyDecoder& d = keyDecoder;
    if (d.sequence != Sequence::kNone) {
        ContinueSequence(byte);
    } else if (d.characterLength > 0 || byte >= 0x80) {
        DecodeCharacterByte(byte);
    } else if (byte == kEscapeByte) {
        d.sequence = Sequence::kAfterEscape;
        Hold(byte);
    } else if (byte == kCtrlBackslash) {
        d.breakRead = true;
    } else if (byte == kDelete || byte == kBackspace || byte == d.eraseChar) {
        Push(kBackspace);
    } else if (byte == 0) {
        PushExtended(kScanCtrlAt);
    } else {
        Push(byte);
    }
}

}  // namespace

bool KeyDecoderWaits() {
    return keyDecoder.sequence != Sequence::kNone || keyDecoder.characterLength > 0;
}

bool EndKeyWait() {
    KeyDecoder& d = keyDecoder;
    // Bytes fed again may begin something new; it is settled the same way,
    // since nothing more came.
    while (KeyDecoderWaits()) {
        if (d.characterLength > 0) {
            DropFirstCharacterByte();
            continue;
        }
        bool escapeAndOneByte = d.heldLength == 2;
        switch (d.sequence) {
            case Sequence::kAfterEscape:
                EndSequence();
                Push(kEscape);
                break;
            case Sequence::kString:
            case Sequence::kCsi:
            case Sequence::kSs3:
                if (d.sequence != Sequence::kString && pending.keyAt > 0) {
                    EmitKeyAt(pending.keyAt);
                } else if (d.sequence != Sequence::kString && pending.settledAt > 0) {
                    Settle(pending.settledStep, pending.settledAt, 0);
                } else if (escapeAndOneByte && !d.stringEscape) {
                    // Esc [, Esc O, Esc ] or Esc P and a pause: typed keys.
                    EndEscape(d.held[1]);
                } else {
                    EndSequence();  // an incomplete sequence: dropped
                }
                break;
            default:
                EndSequence();
                break;
        }
    }
    bool breakRead = d.breakRead;
    d.breakRead = false;
    return breakRead;
}

bool KeyQueueHasRoom() {
    return keyDecoder.count <= kKeyQueueCapacity - kMostCodesPerByte;
}

uint8_t TakeKeyCode() {
    KeyDecoder& d = keyDecoder;
    uint8_t code = d.queue[d.head];
    d.head = (d.head + 1) % kKeyQueueCapacity;
    --d.count;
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
