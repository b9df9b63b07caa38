// The PC keyboard on a real terminal type: what the terminal sends for each
// key, typed into a pseudo-terminal, and the PC codes the console reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "guards.h"
#include "platform/note_wait.h"
#include "pty_terminal.h"
#include "scripted_console.h"

namespace {

constexpr int kTerminator = '~';  // typed after each key; reads as itself

// The PC codes as a string of bytes, for readable comparisons.
std::string Codes(std::initializer_list<int> codes) {
    std::string text;
    for (int code : codes)
        text.push_back(static_cast<char>(code));
    return text;
}
std::string ExtendedCodes(int scanCode) {
    return Codes({0, scanCode});
}

class TerminalKeys : public ::testing::TestWithParam<const char*> {
  protected:
    AlarmGuard hangLimit{60};  // a key that never arrives fails the test instead of hanging it

    void SetUp() override {
        consoleBreakNoted = 0;
        consoleSignalNoted = 0;
    }
    void TearDown() override {
        consoleBreakNoted = 0;
        consoleSignalNoted = 0;
    }
    // The next count codes, however long they take.
    static std::string ReadCodes(int count) {
        std::string codes;
        for (int i = 0; i < count; ++i) {
            int errorNumber = 0;
            codes.push_back(static_cast<char>(terminalConsoleDevice.readCode(&errorNumber)));
        }
        return codes;
    }
    // Types bytes and then the terminator; returns the codes read before it.
    static std::string KeyCodes(const PtyTerminal& pty, const std::string& bytes) {
        pty.Type(bytes + static_cast<char>(kTerminator));
        return ReadCodesUntil(kTerminator);
    }
};

TEST_P(TerminalKeys, RawModeLetsEveryControlKeyThrough) {
    PtyTerminal pty(GetParam());
    ASSERT_TRUE(pty.started) << pty.error;
    struct termios modes {};
    ASSERT_EQ(tcgetattr(pty.slave, &modes), 0);
    EXPECT_EQ(modes.c_lflag & (ISIG | ICANON | ECHO | IEXTEN), 0u);
    EXPECT_EQ(modes.c_iflag & (IXON | ICRNL | INLCR | IGNCR), 0u);
}

TEST_P(TerminalKeys, CharactersReadAsTheirPcCodes) {
    PtyTerminal pty(GetParam());
    ASSERT_TRUE(pty.started) << pty.error;
    for (int c = 32; c <= 126; ++c) {
        if (c == kTerminator) continue;
        EXPECT_EQ(KeyCodes(pty, std::string(1, static_cast<char>(c))), Codes({c})) << "byte " << c;
    }
    // Ctrl-A..Ctrl-Z are 1..26: Ctrl-C, Ctrl-S, Ctrl-Q and Ctrl-Z too, Tab
    // is 9, Enter 13 and Ctrl-H the Backspace 8.
    for (int c = 1; c <= 26; ++c)
        EXPECT_EQ(KeyCodes(pty, std::string(1, static_cast<char>(c))), Codes({c})) << "Ctrl " << c;
    struct Row {
        const char* name;
        std::string bytes;
        std::string codes;
    };
    const Row rows[] = {
        {"Delete as Backspace", "\x7f", Codes({8})},
        {"Ctrl-@ as the PC's extended 3", std::string(1, '\0'), ExtendedCodes(3)},
        {"Ctrl-]", "\x1d", Codes({29})},
        {"Ctrl-^", "\x1e", Codes({30})},
        {"Ctrl-_", "\x1f", Codes({31})},
        {"e acute typed as UTF-8", "\xc3\xa9", Codes({130})},
        {"box corner typed as UTF-8", "\xe2\x95\x94", Codes({201})},
        {"a character without a PC glyph", "\xe2\x82\xac", ""},
        {"Esc followed by a non-letter", "\x1b!", Codes({27, '!'})},
        {"Esc Esc", "\x1b\x1b", Codes({27, 27})},
        {"an unknown control sequence types nothing", "\x1b[999z", ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(KeyCodes(pty, row.bytes), row.codes) << row.name;
}

// What terminals, pastes and other programs send besides keys: nothing of
// it types, and nothing after it is lost.
TEST_P(TerminalKeys, OddInputIsDroppedWholeAndTheKeysAfterItArrive) {
    PtyTerminal pty(GetParam());
    ASSERT_TRUE(pty.started) << pty.error;
    std::string alphabet = "BCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string longCsi = "\x1b[";
    for (int i = 0; i < 20; ++i)
        longCsi += "1;";
    longCsi += "z";
    std::string longDcs = "\x1bP" + std::string(300, 'q') + "\x1b\\";
    struct Row {
        const char* name;
        std::string bytes;
        std::string codes;
    };
    const Row rows[] = {
        {"an invalid UTF-8 byte in a burst", "A\xff" + alphabet, "A" + alphabet},
        {"a Latin-1 paste of three lines", "Caf\xe9 noir\rline two\rl\xe9g\xe8re\r",
         "Caf noir\rline two\rlgre\r"},
        {"a character cut short", "\xe2\x95x", "x"},
        {"a CSI longer than 32 bytes", longCsi, ""},
        {"an unknown SS3", "\x1bOZ", ""},
        {"an X10 mouse report", "\x1b[M 00", ""},
        {"an X10 mouse report past 127", "\x1b[M\xe0\xa1\xb5", ""},
        {"an SGR mouse report", "\x1b[<0;12;5M", ""},
        {"an OSC ended by BEL", "\x1b]11;rgb:0000/0000/0000\a", ""},
        {"an OSC ended by ST", "\x1b]0;a title\x1b\\", ""},
        {"a long DCS", longDcs, ""},
        {"keys around a sequence", "a\x1b[999;999Hb", "ab"},
        {"a cursor key in either keypad mode", "\x1b[B\x1bOB",
         ExtendedCodes(80) + ExtendedCodes(80)},
    };
    for (const Row& row : rows)
        EXPECT_EQ(KeyCodes(pty, row.bytes), row.codes) << row.name;
}

TEST_P(TerminalKeys, EscFollowedAtOnceByALetterOrDigitIsAlt) {
    PtyTerminal pty(GetParam());
    ASSERT_TRUE(pty.started) << pty.error;
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        std::vector<int> expected = Alt(letter).codes;
        std::string codes(expected.begin(), expected.end());
        EXPECT_EQ(KeyCodes(pty, std::string("\x1b") + letter), codes) << "Alt-" << letter;
        // Esc O and Esc P begin an SS3 and a DCS: as Alt they stand alone.
        char upper = static_cast<char>(letter - 32);
        if (upper == 'O' || upper == 'P') {
            pty.Type(std::string("\x1b") + upper);
            EXPECT_EQ(ReadCodes(2), codes) << "Alt-Shift-" << letter;
            continue;
        }
        EXPECT_EQ(KeyCodes(pty, std::string("\x1b") + upper), codes) << "Alt-Shift-" << letter;
    }
    EXPECT_EQ(KeyCodes(pty,
                       "\x1b"
                       "c"),
              ExtendedCodes(46));
    EXPECT_EQ(KeyCodes(pty,
                       "\x1b"
                       "b"),
              ExtendedCodes(48));
    EXPECT_EQ(KeyCodes(pty,
                       "\x1b"
                       "n"),
              ExtendedCodes(49));
    EXPECT_EQ(KeyCodes(pty,
                       "\x1b"
                       "m"),
              ExtendedCodes(50));
    for (char digit = '1'; digit <= '9'; ++digit)
        EXPECT_EQ(KeyCodes(pty, std::string("\x1b") + digit), ExtendedCodes(120 + digit - '1'));
    EXPECT_EQ(KeyCodes(pty,
                       "\x1b"
                       "0"),
              ExtendedCodes(129));
    EXPECT_EQ(KeyCodes(pty, "\x1b-"), ExtendedCodes(130));
    EXPECT_EQ(KeyCodes(pty, "\x1b="), ExtendedCodes(131));
}

TEST_P(TerminalKeys, EscAloneArrivesAfterTheEscapeDelay) {
    PtyTerminal pty(GetParam());
    ASSERT_TRUE(pty.started) << pty.error;
    pty.Type("\x1b");
    int errorNumber = 0;
    EXPECT_EQ(terminalConsoleDevice.readCode(&errorNumber), 27);
    // What comes next is a key of its own, not Alt.
    EXPECT_EQ(KeyCodes(pty, "c"), "c");
}

TEST_P(TerminalKeys, EscAloneDuringAPrinterWaitStaysEscWhateverFollows) {
    PtyTerminal pty(GetParam());
    ASSERT_TRUE(pty.started) << pty.error;
    pty.Type("\x1b");
    // A wait elsewhere (a printer's) takes the Esc in and outlasts the delay.
    terminalConsoleDevice.watchKeys();
    EXPECT_EQ(WaitForDescriptor(-1, 0, 60), DescriptorWait::kTimedOut);
    // What is typed after it does not make it a cursor key.
    EXPECT_EQ(KeyCodes(pty, "[A"), "\x1b[A");
}

// A key of the terminal type by its terminfo capability, and its PC codes.
struct CapabilityRow {
    std::string capability;
    std::string codes;
};

TEST_P(TerminalKeys, FunctionAndCursorKeysReadAsZeroAndTheirScanCode) {
    PtyTerminal pty(GetParam());
    ASSERT_TRUE(pty.started) << pty.error;
    std::vector<CapabilityRow> rows = {
        {"khome", ExtendedCodes(71)},  {"kcuu1", ExtendedCodes(72)},  {"kpp", ExtendedCodes(73)},
        {"kcub1", ExtendedCodes(75)},  {"kcuf1", ExtendedCodes(77)},  {"kend", ExtendedCodes(79)},
        {"kcud1", ExtendedCodes(80)},  {"knp", ExtendedCodes(81)},    {"kich1", ExtendedCodes(82)},
        {"kdch1", ExtendedCodes(83)},  {"kbs", Codes({8})},           {"kf11", ExtendedCodes(133)},
        {"kf12", ExtendedCodes(134)},  {"kcbt", ExtendedCodes(15)},   {"kLFT5", ExtendedCodes(115)},
        {"kRIT5", ExtendedCodes(116)}, {"kHOM5", ExtendedCodes(119)}, {"kEND5", ExtendedCodes(117)},
        {"kUP5", ExtendedCodes(141)},  {"kDN5", ExtendedCodes(145)},  {"kPRV5", ExtendedCodes(132)},
        {"kNXT5", ExtendedCodes(118)}, {"kDC5", ExtendedCodes(147)},  {"kLFT3", ExtendedCodes(155)},
        {"kRIT3", ExtendedCodes(157)}, {"kUP3", ExtendedCodes(152)},  {"kDN3", ExtendedCodes(160)},
        {"kLFT", ExtendedCodes(75)},   {"kRIT", ExtendedCodes(77)},
    };
    for (int n = 1; n <= 10; ++n) {
        rows.push_back({"kf" + std::to_string(n), ExtendedCodes(FKeyScanCode(n))});
        rows.push_back({"kf" + std::to_string(12 + n), ExtendedCodes(83 + n)});
        rows.push_back({"kf" + std::to_string(24 + n), ExtendedCodes(93 + n)});
        rows.push_back({"kf" + std::to_string(48 + n), ExtendedCodes(103 + n)});
    }
    int tested = 0;
    for (const CapabilityRow& row : rows) {
        const char* sequence = tigetstr(row.capability.c_str());
        if (sequence == nullptr || sequence == reinterpret_cast<char*>(-1)) continue;
        EXPECT_EQ(KeyCodes(pty, sequence), row.codes) << row.capability;
        ++tested;
    }
    // Every terminal type here has at least F1..F12 and the cursor keys.
    EXPECT_GE(tested, 22);
}

TEST_P(TerminalKeys, CtrlBackslashIsCtrlBreak) {
    PtyTerminal pty(GetParam());
    ASSERT_TRUE(pty.started) << pty.error;
    pty.Type("\x1c");
    int errorNumber = 0;
    EXPECT_EQ(terminalConsoleDevice.readCode(&errorNumber), kDeviceInterrupted);
    EXPECT_EQ(consoleBreakNoted, 1);
}

INSTANTIATE_TEST_SUITE_P(TerminalTypes, TerminalKeys,
                         ::testing::Values("tmux-256color", "screen", "xterm-256color", "linux"),
                         [](const auto& instance) {
                             std::string name = instance.param;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

TEST(TerminalErase, TheTermiosEraseCharacterIsBackspace) {
    AlarmGuard hangLimit(60);
    PtyTerminal pty("tmux-256color", 25, 80, true, 0x1f);
    ASSERT_TRUE(pty.started) << pty.error;
    pty.Type("\x1f~");
    EXPECT_EQ(ReadCodesUntil('~'), Codes({8}));
}

}  // namespace
