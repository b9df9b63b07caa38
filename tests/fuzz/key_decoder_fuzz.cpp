// Terminal bytes through the real key decoder, with the key strings of real
// terminal types. First any bytes at all: nothing crashes, only PC codes
// come out, the queue stays within bounds. Then, from the same input, a
// stream of known pieces (keys, characters, unknown sequences of any
// length, invalid bytes, pauses) whose codes are known: every key arrives,
// in order, whatever came before it. Links the key decoder alone: the key
// strings come from a table that a build step takes from terminfo.
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/cp437.h"
#include "keys/key_decoder.h"

namespace {

// One terminal type's key strings as the front-end loads them, up to a row
// whose bytes are nullptr.
struct TypeKeyStrings {
    const char* type;
    struct {
        const char* bytes;
        PcCodes codes;
    } keys[kKeyStringLimit + 1];
};

#include "terminal_key_strings.inc"

constexpr int kTypeCount = sizeof kTypeKeyStrings / sizeof kTypeKeyStrings[0];
constexpr const char* kLocales[] = {"C.UTF-8", "C"};
constexpr int kLocaleCount = sizeof kLocales / sizeof kLocales[0];

// The key strings of each terminal type, loaded once.
struct TypeKeys {
    KeyString keys[kKeyStringLimit];
    int keyCount;
};
TypeKeys typeKeys[kTypeCount];

// Reads the input as a stream of small numbers.
struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at;
    bool Empty() const { return at >= size; }
    uint8_t Next() { return at < size ? data[at++] : 0; }
};

// The codes the decoder gave, taken off its queue as a reader would.
std::string decoded;
int breaks;  // Ctrl-Breaks the decoder reported

void Take() {
    while (QueuedKeyCodes() > 0)
        decoded.push_back(static_cast<char>(TakeKeyCode()));
}

// One byte in, as the terminal reader feeds it. Codes are taken only now
// and then, so that the store beyond the queue is used too.
void Feed(unsigned char byte) {
    if (QueuedKeyCodes() > 3 * kKeyQueueCapacity) Take();
    if (DecodeKeyByte(byte) == KeyEvent::kBreak) ++breaks;
    if (keyDecoder.count > kKeyQueueCapacity || keyDecoder.lostCodes != 0) std::abort();
}

void Feed(const std::string& bytes) {
    for (char c : bytes)
        Feed(static_cast<unsigned char>(c));
}

void Pause() {
    if (EndKeyWait() == KeyEvent::kBreak) ++breaks;
    if (KeyDecoderWaits() || keyDecoder.lostCodes != 0) std::abort();
}

bool ValidScanCode(uint8_t scanCode) {
    if (scanCode == 3) return true;  // Ctrl-@
    for (unsigned c = 0; c < 128; ++c) {
        if (AltScanCode(c) == scanCode) return true;
    }
    for (int i = 0; i < keyDecoder.keyCount; ++i) {
        const PcCodes& codes = keyDecoder.keys[i].codes;
        if (codes.count == 2 && codes.codes[1] == scanCode) return true;
    }
    return false;
}

// Only PC codes: no Delete, no Ctrl-\ (that is Ctrl-Break), and a known
// scan code after every 0.
void ExpectPcCodes(const std::string& codes) {
    for (size_t i = 0; i < codes.size(); ++i) {
        auto code = static_cast<uint8_t>(codes[i]);
        if (code == 127 || code == 28) std::abort();
        if (code == 0) {
            if (i + 1 == codes.size() || !ValidScanCode(static_cast<uint8_t>(codes[i + 1])))
                std::abort();
            ++i;
        }
    }
}

// True when bytes and a key string overlap as prefixes, so that the
// decoder rightly reads them together with what follows.
bool TouchesKeyString(const std::string& bytes) {
    for (int i = 0; i < keyDecoder.keyCount; ++i) {
        const KeyString& key = keyDecoder.keys[i];
        size_t common = bytes.size() < key.length ? bytes.size() : key.length;
        if (std::memcmp(bytes.data(), key.bytes, common) == 0) return true;
        // A cursor key in its other keypad mode.
        if (bytes.size() == 3 && key.length == 3 && bytes[0] == key.bytes[0] &&
            bytes[2] == key.bytes[2] && (bytes[1] == '[' || bytes[1] == 'O') &&
            (key.bytes[1] == '[' || key.bytes[1] == 'O'))
            return true;
    }
    return false;
}

// A key string that begins a longer one needs a pause to stand alone.
bool BeginsLongerKeyString(const KeyString& key) {
    for (int i = 0; i < keyDecoder.keyCount; ++i) {
        const KeyString& other = keyDecoder.keys[i];
        if (other.length > key.length && std::memcmp(other.bytes, key.bytes, key.length) == 0)
            return true;
    }
    return false;
}

std::string Utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// Parameter bytes of a sequence, as many as the input asks (past 32 too).
std::string Parameters(Reader& in) {
    int count = in.Next();
    count = (count & 0x80) != 0 ? (count & 0x7F) * 3 : count & 0x07;
    std::string bytes;
    for (int i = 0; i < count; ++i)
        bytes += static_cast<char>(0x30 + in.Next() % 16);
    return bytes;
}

// The body of an OSC or DCS: anything but Esc and BEL.
std::string StringBody(Reader& in) {
    int count = in.Next();
    std::string bytes;
    for (int i = 0; i < count; ++i) {
        uint8_t b = in.Next();
        if (b == 27 || b == 7) b = 'x';
        bytes += static_cast<char>(b);
    }
    return bytes;
}

// One known piece: its bytes go in, and the codes it must give are added
// to expected.
void FeedPiece(Reader& in, bool utf8, std::string* expected) {
    uint8_t kind = in.Next() % 16;
    uint8_t value = in.Next();
    switch (kind) {
        case 0: {  // a printable character
            char c = static_cast<char>(0x20 + value % 95);
            Feed(std::string(1, c));
            *expected += c;
            break;
        }
        case 1: {  // a control key
            uint8_t c = value % 33;
            if (c == 27 || c == 28) c = 127;
            if (c == 32) c = 127;
            Feed(std::string(1, static_cast<char>(c)));
            if (c == 0) {
                *expected += std::string("\0\3", 2);
            } else if (c == 127) {
                *expected += '\b';
            } else {
                *expected += static_cast<char>(c);
            }
            break;
        }
        case 2:  // Esc alone
            Feed("\x1b");
            Pause();
            *expected += '\x1b';
            break;
        case 3: {  // Alt and a letter or digit
            const char kAltKeys[] =
                "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNQRSTUVWXYZ0123456789-=";
            std::string bytes = std::string("\x1b") + kAltKeys[value % (sizeof kAltKeys - 1)];
            if (TouchesKeyString(bytes)) break;
            Feed(bytes);
            *expected += '\0';
            *expected += static_cast<char>(AltScanCode(static_cast<unsigned char>(bytes[1])));
            break;
        }
        case 4: {  // a key of the terminal type
            if (keyDecoder.keyCount == 0) break;
            const KeyString& key = keyDecoder.keys[value % keyDecoder.keyCount];
            Feed(std::string(key.bytes, key.length));
            if (BeginsLongerKeyString(key)) Pause();
            for (int i = 0; i < key.codes.count; ++i)
                *expected += static_cast<char>(key.codes.codes[i]);
            break;
        }
        case 5:
        case 6: {  // an unknown CSI or SS3, of any length
            std::string bytes = kind == 5 ? "\x1b[" : "\x1bO";
            bytes += Parameters(in);
            if ((value & 1) != 0) bytes += static_cast<char>(0x20 + in.Next() % 16);
            bytes += static_cast<char>(0x40 + value % 63);
            if (bytes == "\x1b[M" || TouchesKeyString(bytes)) break;
            Feed(bytes);
            break;
        }
        case 7: {  // an OSC, ended by BEL or ST
            std::string bytes = "\x1b]" + StringBody(in) + ((value & 1) != 0 ? "\a" : "\x1b\\");
            if (TouchesKeyString(bytes.substr(0, 2))) break;
            Feed(bytes);
            break;
        }
        case 8: {  // a DCS
            std::string bytes = "\x1bP" + StringBody(in) + "\x1b\\";
            if (TouchesKeyString(bytes.substr(0, 2))) break;
            Feed(bytes);
            break;
        }
        case 9: {  // an X10 mouse report
            std::string bytes = "\x1b[M";
            if (TouchesKeyString(bytes)) break;
            for (int i = 0; i < 3; ++i)
                bytes += static_cast<char>(32 + in.Next() % 224);
            Feed(bytes);
            break;
        }
        case 10: {  // a character of code page 437, as UTF-8
            int code = 128 + value % 128;
            Feed(Utf8(cp437ToUnicode[code]));
            if (utf8) *expected += static_cast<char>(code);
            break;
        }
        case 11: {  // a byte that can never be UTF-8 (in C, any byte above 127)
            const uint8_t kInvalid[] = {0x80, 0x9B, 0xA9, 0xBF, 0xC0, 0xC1, 0xF5, 0xF8, 0xFE, 0xFF};
            Feed(std::string(1, static_cast<char>(kInvalid[value % sizeof kInvalid])));
            break;
        }
        case 12: {  // a character begun and cut short by a printable one
            uint8_t lead = static_cast<uint8_t>(0xC2 + value % 51);
            char c = static_cast<char>(0x20 + in.Next() % 95);
            Feed(std::string(1, static_cast<char>(lead)) + c);
            *expected += c;
            break;
        }
        case 13:
            Pause();
            break;
        case 14: {  // a CSI or SS3 cut short by a control key, which still arrives
            bool csi = (value & 1) != 0;
            std::string parameters = Parameters(in);
            uint8_t c = static_cast<uint8_t>(1 + in.Next() % 26);
            if (c == 8) c = 9;  // no erase key here: 8 would read as itself anyway
            std::string bytes = (csi ? "\x1b[" : "\x1bO") + parameters + static_cast<char>(c);
            if (TouchesKeyString(bytes)) break;
            Feed(bytes);
            if (parameters.empty()) {
                // Esc [ is Esc and [; Esc O is Alt-O.
                *expected += csi ? std::string("\x1b[") : std::string("\0\x18", 2);
            }
            *expected += static_cast<char>(c);
            break;
        }
        default:  // Ctrl-\: an event, no code
            Feed("\x1c");
            if (breaks != 1) std::abort();
            breaks = 0;
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    for (int i = 0; i < kTypeCount; ++i) {
        ResetKeyDecoder();
        for (const auto& key : kTypeKeyStrings[i].keys) {
            if (key.bytes == nullptr) break;
            AddKeyString(key.bytes, key.codes);
        }
        std::memcpy(typeKeys[i].keys, keyDecoder.keys, sizeof keyDecoder.keys);
        typeKeys[i].keyCount = keyDecoder.keyCount;
    }
    if (typeKeys[0].keyCount == 0) std::abort();  // xterm's keys must be there
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    Reader in{data, size, 0};
    uint8_t setting = in.Next();
    const TypeKeys& type = typeKeys[setting % kTypeCount];
    const char* locale = kLocales[(setting / kTypeCount) % kLocaleCount];
    if (std::setlocale(LC_CTYPE, locale) == nullptr) std::abort();
    bool utf8 = std::strcmp(locale, "C.UTF-8") == 0;
    ResetKeyDecoder();
    std::memcpy(keyDecoder.keys, type.keys, sizeof keyDecoder.keys);
    keyDecoder.keyCount = type.keyCount;
    breaks = 0;
    decoded.clear();

    // Any bytes at all.
    size_t rawLength = in.Next();
    for (size_t i = 0; i < rawLength && !in.Empty(); ++i)
        Feed(in.Next());
    Pause();
    Take();
    ExpectPcCodes(decoded);
    decoded.clear();
    breaks = 0;

    // Known pieces: exactly their codes, in order.
    std::string expected;
    while (!in.Empty())
        FeedPiece(in, utf8, &expected);
    Pause();
    Take();
    if (decoded != expected) {
        std::fprintf(stderr, "expected %zu codes, decoded %zu\n", expected.size(), decoded.size());
        std::abort();
    }
    ExpectPcCodes(decoded);
    return 0;
}
