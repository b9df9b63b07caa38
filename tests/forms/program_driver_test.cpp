// The program driver: the copy-file dialogue, the copy file, the line loop
// and the another-form question, through the whole program.
#include "forms/program_driver.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <clocale>

#include "forms/copy_file.h"
#include "forms/form_state.h"
#include "guards.h"
#include "platform/failure.h"
#include "platform/printer.h"
#include "printer_loopback.h"
#include "scenario.h"

namespace {

// Expects the cursor in column 1, where Esc ends the form; in mid-line the line would still have
// to be finished. Tests that want another form replace the final N by Y.
const std::vector<int> kQuit = {kKeyEsc, 'N'};

// 25 blank rows as ScreenText shows them.
std::string BlankScreen() {
    std::string blank;
    for (int row = 0; row < 25; ++row)
        blank += std::string(80, ' ') + "\n";
    return blank;
}

// Answers the copy-file question with Y and types path and Enter.
std::vector<int> CopyTo(const std::string& path) {
    return Keys({'Y', path.c_str(), kKeyEnter});
}

class ProgramDriver : public ::testing::Test {
  protected:
    void SetUp() override { ResetScenario(); }
    TempFolder folder;
};

TEST_F(ProgramDriver, TheCopyFileQuestionWaitsAtColumn56WithTheFooterNotYetDrawn) {
    EXPECT_EQ(RunScripted({}), kScriptedKeysExhausted);
    EXPECT_EQ(ScreenRow(18), "    Do you want the output to go also to a File?  Y/N");
    // Y/N ends in column 53, and two blanks separate it from the answer.
    EXPECT_EQ(console.cursorColumn, 56);
    EXPECT_EQ(console.cursorRow, 18);
    for (int row = 21; row <= 25; ++row)
        EXPECT_EQ(ScreenRow(row), "") << row;
}

TEST_F(ProgramDriver, YesIsEchoedUpperCaseAndAsksForThePath) {
    EXPECT_EQ(RunScripted({'y'}), kScriptedKeysExhausted);
    EXPECT_EQ(GlyphAt(56, 18), 'Y');
    EXPECT_EQ(ScreenRow(19),
              "    Please Enter The Path TO and Name OF the file you wish to create.");
    EXPECT_EQ(console.cursorColumn, 5);
    EXPECT_EQ(console.cursorRow, 20);
}

TEST_F(ProgramDriver, AnsweringNoErasesTheQuestionAtOnce) {
    // Enter, Esc and a stray letter count as no, just like N. The list names its type because it
    // mixes character literals with key constants.
    for (int answer : std::initializer_list<int>{'N', 'n', kKeyEnter, kKeyEsc, 'x'}) {
        ResetScenario();
        EXPECT_EQ(RunScripted({answer}), kScriptedKeysExhausted);
        EXPECT_EQ(ScreenRow(18), "") << answer;
        EXPECT_EQ(ScreenRow(19), "") << answer;
        EXPECT_FALSE(formState.copyToFile);
    }
}

TEST_F(ProgramDriver, TheFileLineShowsThePathAfterTheDialogue) {
    std::string path = folder.File("cheques.txt");
    EXPECT_EQ(RunScripted(CopyTo(path)), kScriptedKeysExhausted);
    EXPECT_EQ(ScreenRow(18), "");
    EXPECT_EQ(ScreenRow(19), "    FILE BEING WRITTEN TO: " + path);
    EXPECT_EQ(ScreenRow(20), "");
    EXPECT_TRUE(formState.copyToFile);
}

TEST_F(ProgramDriver, EveryReturnOfTheEditorIsCopiedWithCrLf) {
    std::string path = folder.File("copy.txt");
    // Four returns of the editor give four lines in the file: FIRST, the empty one from Enter, the
    // empty one from Ctrl-F, and HIDDEN SHOWN. Esc in mid-line does not return; typing goes on,
    // and the next Enter finishes both line and form, so N answers the another-form question. The
    // printer gets other bytes for the same keys: a bare line feed for the empty line and a form
    // feed for Ctrl-F.
    std::vector<int> keys = CopyTo(path) + Keys({"FIRST", kKeyEnter, kKeyEnter, kKeyCtrlF, "HIDDEN",
                                                 kKeyEsc, " SHOWN", kKeyEnter, 'N'});
    EXPECT_EQ(RunScripted(keys), 0);
    EXPECT_EQ(FileText(path), "FIRST\r\n\r\n\r\nHIDDEN SHOWN\r\n");
    EXPECT_EQ(PrintedBytes(), "FIRST\r\n\n\fHIDDEN SHOWN\r\n");
}

TEST_F(ProgramDriver, EscInColumnOneCopiesAnEmptyLine) {
    std::string path = folder.File("copy.txt");
    // The second CR LF comes from the Esc in kQuit, which returns an empty line before the form
    // ends.
    EXPECT_EQ(RunScripted(CopyTo(path) + Keys({"ONE", kKeyEnter}) + kQuit), 0);
    EXPECT_EQ(FileText(path), "ONE\r\n\r\n");
}

TEST_F(ProgramDriver, EachLineReachesTheFileWhenItIsFinished) {
    std::string path = folder.File("copy.txt");
    EXPECT_EQ(RunScripted(CopyTo(path) + Keys({"DONE", kKeyEnter, "UNFINISHED"})),
              kScriptedKeysExhausted);
    EXPECT_EQ(FileText(path), "DONE\r\n");
}

TEST_F(ProgramDriver, TheWholeTypedPathIsUsedNotItsFirst79Characters) {
    std::string path = folder.path + "/" + std::string(90, 'p') + ".txt";
    // The file name alone has 94 characters, so the path is past 79 wherever the folder is. The
    // upper bound depends on the folder: a long temporary path stops the test here instead of
    // giving a misleading failure later.
    ASSERT_GT(path.size(), 79u);
    ASSERT_LE(path.size(), 126u);
    EXPECT_EQ(RunScripted(CopyTo(path) + Keys({"LINE", kKeyEnter}) + kQuit), 0);
    EXPECT_EQ(FileText(path), "LINE\r\n\r\n");
    EXPECT_EQ(ScreenRow(1), "");
}

TEST_F(ProgramDriver, ATypedPathIsConvertedFromTheScreenCharacterSet) {
    {
        LocaleGuard locale;
        // Code 0x82 is e with an acute accent in code page 437, which UTF-8 writes as the bytes C3
        // A9, so the file is found below only under the converted name. The test needs the C.UTF-8
        // locale and stops without it.
        ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
        std::vector<int> keys = Keys({'Y', folder.path.c_str(), "/caf", 0x82, ".txt", kKeyEnter});
        EXPECT_EQ(RunScripted(keys + Keys({"X", kKeyEnter}) + kQuit), 0);
    }
    EXPECT_EQ(FileText(folder.path + "/caf\xC3\xA9.txt"), "X\r\n\r\n");
}

TEST_F(ProgramDriver, AnEmptyPathCopiesToStandardOutputAndLeavesItOpen) {
    EXPECT_EQ(RunScripted(Keys({'Y', kKeyEnter, "TO STDOUT", kKeyEnter}) + kQuit), 0);
    EXPECT_EQ(StandardOutputText(), "TO STDOUT\r\n\r\n");
    struct stat info {};
    // fstat succeeds only on an open descriptor, so this shows that ending the copy did not close
    // standard output.
    EXPECT_EQ(fstat(standardOutput.fd, &info), 0);
}

TEST_F(ProgramDriver, TheEmptyPathShowsNothingAfterTheFileLabel) {
    EXPECT_EQ(RunScripted(Keys({'Y', kKeyEnter})), kScriptedKeysExhausted);
    EXPECT_EQ(ScreenRow(19), "    FILE BEING WRITTEN TO:");
}

TEST_F(ProgramDriver, CopyingToTheTerminalWritesAtTheCursor) {
    // With standard output marked as the console, the copied line goes to the grid and not to the
    // descriptor's text, which stays empty.
    standardOutput.isConsole = true;
    EXPECT_EQ(RunScripted(Keys({'Y', kKeyEnter, "ON SCREEN", kKeyEnter})), kScriptedKeysExhausted);
    EXPECT_EQ(StandardOutputText(), "");
    EXPECT_EQ(ScreenRow(16), "ON SCREEN");
}

TEST_F(ProgramDriver, AnExtendedKeyAtTheCopyQuestionLeavesItsCodeForTheEditor) {
    // F1 arrives as two codes, 0 and then 59. The question takes the 0 as its answer, which is not
    // Y, and 59 stays for the next read, where the editor types it as an ordinary character.
    EXPECT_EQ(RunScripted(Keys({F(1)})), kScriptedKeysExhausted);
    EXPECT_EQ(ScreenRow(18), "") << "the echoed 0 is erased with the row";
    EXPECT_EQ(ScreenRow(16), ";") << "F1's second code 59 types a semicolon";
    ResetScenario();
    EXPECT_EQ(RunScripted(Keys({F(1), kKeyEnter}) + kQuit), 0);
    EXPECT_EQ(PrintedBytes(), ";\r\n");
}

TEST_F(ProgramDriver, TheAnotherFormQuestion) {
    EXPECT_EQ(RunScripted(FormWithoutCopy() + Keys({"A", kKeyEnter, kKeyEsc})),
              kScriptedKeysExhausted);
    EXPECT_EQ(ScreenRow(18), "    DO YOU WISH TO DO ANOTHER FORM?  Y/N");
    EXPECT_EQ(console.cursorColumn, 43);
}

TEST_F(ProgramDriver, OnlyYStartsAnotherFormAndEveryOtherAnswerEndsCleanly) {
    struct Answer {
        std::vector<int> keys;
        bool another;
    };
    // Extended keys answer with their leading 0, so Alt with y is not taken as y and ends the
    // program like F1.
    const Answer answers[] = {
        {{'y'}, true},      {{'Y'}, true},         {{'N'}, false}, {{kKeyEnter}, false},
        {{kKeyEsc}, false}, {Keys({F(1)}), false}, {{'q'}, false}, {Keys({Alt('y')}), false}};
    for (const Answer& a : answers) {
        ResetScenario();
        std::vector<int> keys = FormWithoutCopy() + Keys({"ONE", kKeyEnter, kKeyEsc}) + a.keys;
        if (a.another) keys = keys + FormWithoutCopy() + Keys({"TWO", kKeyEnter}) + kQuit;
        EXPECT_EQ(RunScripted(keys), 0);
        EXPECT_FALSE(scripted.exhausted);
        EXPECT_EQ(PrintedBytes(), a.another ? "ONE\r\nTWO\r\n" : "ONE\r\n");
        EXPECT_EQ(ScreenText(), BlankScreen());
        EXPECT_EQ(AttributeAt(1, 1), kNormalAttribute);
        EXPECT_EQ(AttributeAt(80, 25), kNormalAttribute);
    }
}

TEST_F(ProgramDriver, ANewFormCountsFromOneAgainAndKeepsTheLastLine) {
    std::vector<int> keys =
        FormWithoutCopy() + Keys({"A", kKeyEnter, "B", kKeyEnter, kKeyEsc, 'Y'});
    EXPECT_EQ(RunScripted(keys + FormWithoutCopy()), kScriptedKeysExhausted);
    EXPECT_EQ(formState.lineNumber, 1);
    EXPECT_EQ(formState.column, 1);
    EXPECT_EQ(GlyphAt(54, 2), '1');
    EXPECT_TRUE(formState.lastLine.Empty()) << "the Esc that ended the form left it empty";
    ResetScenario();
    // Esc in mid-line and then Enter return X and end the form without the extra empty line that
    // Esc in column 1 gives, so this time lastLine has text that a new form could wipe.
    keys = FormWithoutCopy() + Keys({"KEEP", kKeyEnter, "X", kKeyEsc, kKeyEnter, 'Y'});
    EXPECT_EQ(RunScripted(keys + FormWithoutCopy()), kScriptedKeysExhausted);
    EXPECT_EQ(formState.lastLine.View(), "X") << "not reset between forms";
}

TEST_F(ProgramDriver, ASecondFormToTheSamePathEmptiesItFirst) {
    std::string path = folder.File("same.txt");
    std::vector<int> keys = CopyTo(path) + Keys({"FIRST FORM", kKeyEnter}) + kQuit;
    keys.back() = 'Y';
    keys = keys + CopyTo(path) + Keys({"SECOND", kKeyEnter}) + kQuit;
    EXPECT_EQ(RunScripted(keys), 0);
    EXPECT_EQ(FileText(path), "SECOND\r\n\r\n");
}

// A copy path that names the printer's own file, directly or through a
// link, ends before the file is emptied: what was printed stays.
TEST_F(ProgramDriver, ACopyPathThatIsThePrinterFileIsRefusedBeforeEmptyingIt) {
    std::string printout = folder.File("printout.txt");
    // The link's target is relative, so it resolves inside the folder, and the link may be made
    // before printout.txt exists.
    ASSERT_EQ(symlink("printout.txt", folder.File("link").c_str()), 0);
    const std::pair<const char*, std::string> cases[] = {
        {"the same path", printout},
        {"a link to it", folder.File("link")},
        {"the same file by another spelling", folder.path + "/./printout.txt"},
    };
    for (const auto& [name, path] : cases) {
        SCOPED_TRACE(name);
        ResetScenario();
        // Removes the printout of the previous case, so that PRINTED in the file comes from this
        // one; in the first case there is nothing to remove.
        std::remove(printout.c_str());
        ConfigurePrinter(SettingFor(printout));
        std::vector<int> keys = FormWithoutCopy() + Keys({"PRINTED", kKeyEnter}) + kQuit;
        keys.back() = 'Y';
        keys = keys + CopyTo(path) + Keys({"NEVER", kKeyEnter});
        // The first form has already printed when the second names the same file. The run must end
        // with status 5 before the file is emptied, so PRINTED is still there and NEVER is not.
        EXPECT_EQ(RunScripted(keys), 5);
        EXPECT_EQ(programEndMessage.View(), "Runtime error 005 at 0003:0010.");
        EXPECT_EQ(std::string(programEndExplanation),
                  "cannot create the copy file \"" + path +
                      "\": it is the printer's file, and emptying it would lose what was printed");
        EXPECT_EQ(FileText(printout), "PRINTED\r\n");
    }
    // Another file of the folder is still emptied as before.
    ResetScenario();
    std::string other = folder.File("other.txt");
    {
        FILE* f = std::fopen(other.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("OLD CONTENT\n", f);
        std::fclose(f);
    }
    ConfigurePrinter(SettingFor(printout));
    EXPECT_EQ(RunScripted(CopyTo(other) + Keys({"NEW", kKeyEnter}) + kQuit), 0);
    EXPECT_EQ(FileText(other), "NEW\r\n\r\n");
}

struct CreateFailure {
    const char* name;
    std::string relativePath;  // under the test's folder
    int status;
};

TEST_F(ProgramDriver, APathThatCannotBeCreatedEndsRightAfterEnter) {
    // The setup makes what the cases need: a directory, a plain file that serves as a path's
    // parent, and a link whose target lies in a directory that does not exist.
    ASSERT_EQ(mkdir(folder.File("dir").c_str(), 0755), 0);
    ASSERT_TRUE(FileText(folder.File("dir")).empty());
    {
        std::string plain = folder.File("plain");
        FILE* f = std::fopen(plain.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    ASSERT_EQ(symlink("gone/copy.txt", folder.File("dangling").c_str()), 0);
    const CreateFailure cases[] = {
        {"missing directory", "missing/copy.txt", 3},
        {"a dangling link into a missing directory", "dangling", 3},
        {"a file where a directory should be", "plain/copy.txt", 3},
        {"a directory", "dir", 5},
    };
    for (const CreateFailure& c : cases) {
        SCOPED_TRACE(c.name);
        ResetScenario();
        std::vector<int> keys = CopyTo(folder.File(c.relativePath)) + Keys({"NEVER", kKeyEnter});
        EXPECT_EQ(RunScripted(keys), c.status);
        // NEVER and Enter are the last 6 keys, so the next unread key must be the N of NEVER.
        EXPECT_EQ(scripted.next, keys.size() - 6) << "no key after the path's Enter is read";
        char expected[64];
        std::snprintf(expected, sizeof expected, "Runtime error %03d at 0003:0010.", c.status);
        EXPECT_EQ(ScreenRow(21), expected) << "written at the cursor, below the path";
        EXPECT_EQ(programEndMessage.View(), expected);
        EXPECT_EQ(PrintedBytes(), "");
    }
}

TEST_F(ProgramDriver, ACopyFileThatCannotTakeALineEndsWithDiskFull) {
    // On Linux /dev/full opens normally and refuses writes with no space left, so creation
    // succeeds and the first line fails.
    EXPECT_EQ(RunScripted(CopyTo("/dev/full") + Keys({"PRINTED", kKeyEnter, "NEVER"})),
              kErrorDiskWrite);
    EXPECT_EQ(PrintedBytes(), "PRINTED\r\n") << "the line reached the printer first";
    EXPECT_EQ(programEndMessage.View(), "Runtime error 101 at 0003:0020.");
    EXPECT_EQ(scripted.next, scripted.script.size() - 5) << "ended right after that line";
}

TEST_F(ProgramDriver, PrinterFailuresEndByTheRule) {
    scriptedPrinter.openError = kErrorFileNotFound;
    // No line is typed, so the failure comes from opening the printer, not from writing to it.
    EXPECT_EQ(RunScripted(FormWithoutCopy()), 2);
    EXPECT_EQ(programEndMessage.View(), "Runtime error 002 at 0002:0010.");

    ResetScenario();
    // Write 1 carries OK with its line end, so failing write 2 loses exactly the second line.
    scriptedPrinter.failWriteNumber = 2;
    scriptedPrinter.writeError = kErrorWriteFault;
    EXPECT_EQ(RunScripted(FormWithoutCopy() + Keys({"OK", kKeyEnter, "FAILS", kKeyEnter}) + kQuit),
              kErrorWriteFault);
    EXPECT_EQ(PrintedBytes(), "OK\r\n");
    EXPECT_EQ(programEndMessage.View(), "Runtime error 160 at 0002:0020.");
}

TEST_F(ProgramDriver, CtrlBreakWhileTypingEndsWith255AndKeepsTheCopiedLines) {
    std::string path = folder.File("copy.txt");
    // LOST has no Enter, so it reaches neither the file nor the printer; the finished line before
    // it is in both. The break shows as ^C right after the typed text.
    EXPECT_EQ(RunScripted(CopyTo(path) + Keys({"KEPT", kKeyEnter, "LOST", kScriptBreak})),
              kExitBreak);
    EXPECT_EQ(FileText(path), "KEPT\r\n");
    EXPECT_EQ(PrintedBytes(), "KEPT\r\n");
    EXPECT_EQ(ScreenRow(16).substr(0, 6), "LOST^C");
}

}  // namespace
