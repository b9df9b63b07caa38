// The user's locale on the real terminal: a Latin-1 one reads typed
// Latin-1 bytes, draws with ACS lines and names the copy file in Latin-1;
// in C a character the locale cannot hold is error 3. Nothing switches the
// locale behind the user's back.
#include <gtest/gtest.h>
#include <langinfo.h>

#include <cstdlib>
#include <string>

#include "forms/copy_file.h"
#include "forms/form_state.h"
#include "guards.h"
#include "platform/failure.h"
#include "pty_terminal.h"
#include "scenario.h"

namespace {

// A Latin-1 locale of the test's own, built with localedef.
class Latin1Locale : public ::testing::Test {
  protected:
    AlarmGuard hangLimit{60};
    LocaleGuard locale;
    EnvironmentGuard localePath{"LOCPATH"};

    void SetUp() override {
        std::string command =
            "localedef -f ISO-8859-1 -i en_US " + folder.File(kName) + " >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) GTEST_SKIP() << "localedef cannot build " << kName;
        setenv("LOCPATH", folder.path.c_str(), 1);
        ASSERT_NE(std::setlocale(LC_CTYPE, kName), nullptr);
    }
    // Takes the terminal over as the program does: Unicode where the locale has it.
    static void StartAsTheProgramDoes(PtyTerminal& pty) {
        StopTerminal();
        ASSERT_TRUE(StartTerminalOn({pty.slave, "xterm-256color", true}, &pty.error)) << pty.error;
    }

    static constexpr char kName[] = "en_US.ISO-8859-1";
    TempFolder folder;
};

TEST_F(Latin1Locale, KeysScreenAndCopyPathGoThroughTheUsersLocale) {
    PtyTerminal pty("xterm-256color", 25, 80, false);
    StartAsTheProgramDoes(pty);
    EXPECT_FALSE(terminal.unicode);
    EXPECT_STREQ(nl_langinfo(CODESET), "ISO-8859-1");

    // e acute and u diaeresis typed as Latin-1: their code page 437 codes.
    pty.Type("\xe9\xfc~");
    EXPECT_EQ(ReadCodesUntil('~'), "\x82\x81");

    formState.copyFileName = folder.File("caf\x82.txt");  // as typed: code page 437
    CreateCopyFile();
    CloseCopyFile();
    EXPECT_EQ(FileText(folder.File("caf\xe9.txt")), "");
    EXPECT_EQ(access(folder.File("caf\xe9.txt").c_str(), F_OK), 0);
    EXPECT_NE(access(folder.File("caf\xc3\xa9.txt").c_str(), F_OK), 0);
}

TEST(CLocale, ACopyPathTheLocaleCannotHoldIsError3) {
    AlarmGuard hangLimit(60);
    LocaleGuard locale;
    std::setlocale(LC_CTYPE, "C");
    {
        PtyTerminal pty("xterm-256color", 25, 80, false);
        StopTerminal();
        ASSERT_TRUE(StartTerminalOn({pty.slave, "xterm-256color", true}, &pty.error));
        EXPECT_FALSE(terminal.unicode);
        StartConsole(&terminalConsoleDevice);
        formState.copyFileName = "/tmp/caf\x82.txt";
        try {
            CreateCopyFile();
            ADD_FAILURE() << "created a path the locale cannot hold";
        } catch (const ProgramEnd& end) {
            EXPECT_EQ(end.status, kErrorPathNotFound);
        }
        // Bytes above 127 are no characters in C: dropped, the rest arrives.
        pty.Type(
            "a\xe9"
            "b~");
        EXPECT_EQ(ReadCodesUntil('~'), "ab");
    }
}

}  // namespace
