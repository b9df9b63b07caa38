// The key decoder on its own: bytes in, PC codes out, with a small table of
// key strings shaped like those of real terminal types.
#include "keys/key_decoder.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "guards.h"

namespace {

// What one feed gives, pauses written as '|' in the input.
struct Decoded {
    std::string codes;
    int breaks = 0;
};

class KeyDecoderTest : public ::testing::Test {
  protected:
    LocaleGuard locale;

    void SetUp() override {
        std::setlocale(LC_CTYPE, "C.UTF-8");
        ResetKeyDecoder();
        AddKeyString("\x1bOP", {2, {0, 59}});      // F1, SS3
        AddKeyString("\x1b[A", {2, {0, 72}});      // up, CSI
        AddKeyString("\x1b[[A", {2, {0, 59}});     // F1 on the Linux console: no CSI shape
        AddKeyString("\x1b[1;5A", {2, {0, 141}});  // Ctrl-up
        AddKeyString("\x1b[2", {2, {0, 82}});      // a key string that begins longer ones
        AddKeyString("\x1b[2~x", {2, {0, 83}});    // ... and one of them
        AddKeyString("\x1bOM", {1, {13, 0}});      // keypad Enter
    }

    // Feeds the bytes; '|' stands for the escape delay passing. Ends with
    // the delay, so that nothing is left begun.
    static Decoded Decode(const std::string& input) {
        Decoded out;
        for (char c : input) {
            KeyEvent event = c == '|' ? EndKeyWait() : DecodeKeyByte(static_cast<unsigned char>(c));
            if (event == KeyEvent::kBreak) ++out.breaks;
            Take(&out);
        }
        if (EndKeyWait() == KeyEvent::kBreak) ++out.breaks;
        Take(&out);
        EXPECT_FALSE(KeyDecoderWaits());
        return out;
    }
    static void Take(Decoded* out) {
        while (QueuedKeyCodes() > 0)
            out->codes.push_back(static_cast<char>(TakeKeyCode()));
    }
};

std::string Ext(int scanCode) {
    return std::string(1, '\0') + static_cast<char>(scanCode);
}

TEST_F(KeyDecoderTest, BytesBecomeTheCodesOfTheirKeys) {
    struct Case {
        const char* name;
        std::string input;
        std::string codes;
    };
    const Case cases[] = {
        {"plain characters", "ab 1", "ab 1"},
        {"Delete and Ctrl-H are Backspace", "a\x7f\b", "a\b\b"},
        {"NUL is Ctrl-@, an extended key", std::string("\0", 1), Ext(3)},
        {"a key string", "\x1bOPx", Ext(59) + "x"},
        {"a cursor key in the other keypad mode", "\x1bOA", Ext(72)},
        {"a key string of no CSI shape", "\x1b[[A", Ext(59)},
        {"the longer of two key strings", "\x1b[1;5Ay", Ext(141) + "y"},
        {"a key string that another begins, then a pause", "\x1b[2|", Ext(82)},
        {"... then another byte, which types", "\x1b[2z", Ext(82) + "z"},
        {"... and the longer one whole", "\x1b[2~x", Ext(83)},
        {"... broken off: the shorter key, then the bytes after it as typed", "\x1b[2~y",
         Ext(82) + "~y"},
        {"an unknown CSI is dropped whole", "\x1b[99;3Hz", "z"},
        {"a CSI longer than any kept is dropped whole", "\x1b[" + std::string(40, '1') + "mz", "z"},
        {"... and one cut short gives the byte that cut it", "\x1b[" + std::string(40, '1') + "\r",
         "\r"},
        {"a CSI cut short by a control key", "\x1b[12\t", "\t"},
        {"Esc [ and a control key are typed keys", "\x1b[\t", "\x1b[\t"},
        {"Esc alone after the delay", "\x1b|a",
         "\x1b"
         "a"},
        {"Esc and a letter is Alt", "\x1bx", Ext(45)},
        {"Esc and a byte with no Alt key", "\x1b!", "\x1b!"},
        {"Esc Esc and a key string", "\x1b\x1bOP", "\x1b" + Ext(59)},
        {"Esc O and a pause is Alt-O", "\x1bO|", Ext(24)},
        {"Esc ] and a pause are typed keys", "\x1b]|", "\x1b]"},
        {"an OSC ended by BEL", "\x1b]0;title\ax", "x"},
        {"a DCS ended by the string terminator", "\x1bP1$r\x1b\\x", "x"},
        {"an OSC cut short by a key string", "\x1b]0;ti\x1bOP", Ext(59)},
        {"an X10 mouse report and its raw bytes", "\x1b[M !!z", "z"},
        {"a character of code page 437", "\xc3\xa9", "\x82"},
        {"a character the PC cannot show", "\xe2\x82\xacz", "z"},
        {"a byte the locale refuses is dropped alone",
         "\xff"
         "a\xc3"
         "b",
         "ab"},
        {"a character cut short by the delay", "\xc3|a", "a"},
    };
    for (const Case& c : cases) {
        Decoded out = Decode(c.input);
        EXPECT_EQ(out.codes, c.codes) << c.name;
        EXPECT_EQ(out.breaks, 0) << c.name;
    }
}

TEST_F(KeyDecoderTest, CtrlBackslashIsAnEventAndTheBytesAfterItStayUnread) {
    EXPECT_EQ(DecodeKeyByte('a'), KeyEvent::kKeys);
    EXPECT_EQ(DecodeKeyByte(0x1c), KeyEvent::kBreak);
    EXPECT_EQ(QueuedKeyCodes(), 1u) << "Ctrl-\\ is no key";
    // Bytes held for a sequence when a Ctrl-\ cuts it: the event comes at
    // once, the bytes before it become what they are.
    Decoded cut = Decode(
        "\x1b[12\x1c"
        "b");
    EXPECT_EQ(cut.breaks, 1);
    EXPECT_EQ(cut.codes,
              "a"
              "b");
    // An Esc that waited for the delay, then Ctrl-\: Esc and Alt-\ are no
    // key of the PC, so the Esc types and the break still comes.
    Decoded late = Decode("\x1b|\x1c");
    EXPECT_EQ(late.breaks, 1);
    EXPECT_EQ(late.codes, "\x1b");
}

TEST_F(KeyDecoderTest, AStopAtTheBreakLeavesTheRestForTheNextByte) {
    // A key string claims Esc [ 2; the Ctrl-\ after it ends the claim, the
    // key comes out, then the event; the byte after waits its turn.
    EXPECT_EQ(DecodeKeyByte(0x1b), KeyEvent::kKeys);
    EXPECT_EQ(DecodeKeyByte('['), KeyEvent::kKeys);
    EXPECT_EQ(DecodeKeyByte('2'), KeyEvent::kKeys);
    EXPECT_EQ(DecodeKeyByte(0x1c), KeyEvent::kBreak);
    Decoded rest = Decode("c");
    EXPECT_EQ(rest.codes, Ext(82) + "c");
}

TEST_F(KeyDecoderTest, KeysTypedFarAheadAreKeptInOrderBeyondTheQueue) {
    EXPECT_EQ(keyDecoder.later.capacity(), 0u) << "nothing of the store at start";
    // More than the queue holds, as a paste into a printer that takes nothing.
    const size_t typed = kTypedAheadLimit / 2 + kKeyQueueCapacity;
    for (size_t i = 0; i < typed; ++i) {
        ASSERT_TRUE(KeyQueueHasRoom());
        DecodeKeyByte(i % 100 == 99 ? 0 : static_cast<unsigned char>('a' + i % 26));
    }
    size_t expectedCodes = typed + typed / 100;  // each NUL is two codes
    ASSERT_EQ(QueuedKeyCodes(), expectedCodes);
    for (size_t i = 0; i < typed; ++i) {
        if (i % 100 == 99) {
            ASSERT_EQ(TakeKeyCode(), 0) << i;
            ASSERT_EQ(TakeKeyCode(), 3) << i;
        } else {
            ASSERT_EQ(TakeKeyCode(), 'a' + i % 26) << i;
        }
    }
    EXPECT_EQ(QueuedKeyCodes(), 0u);
    EXPECT_EQ(keyDecoder.later.capacity(), 0u) << "the store's memory given back once read";
    EXPECT_EQ(keyDecoder.lostCodes, 0);
}

TEST_F(KeyDecoderTest, TheStoreSaysFullAtItsBoundAndLosesNothingBefore) {
    size_t fed = 0;
    while (KeyQueueHasRoom()) {
        DecodeKeyByte('x');
        ++fed;
        ASSERT_LE(fed, kTypedAheadLimit + kKeyQueueCapacity);
    }
    EXPECT_EQ(fed, kTypedAheadLimit + kKeyQueueCapacity);
    EXPECT_EQ(QueuedKeyCodes(), fed);
    EXPECT_EQ(keyDecoder.lostCodes, 0);
    // Reading one code makes room for one more.
    TakeKeyCode();
    EXPECT_TRUE(KeyQueueHasRoom());
}

}  // namespace
