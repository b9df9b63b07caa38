// The failure message and the mapping of system errors to run-time errors.
#include "platform/failure.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

#include "scenario.h"

namespace {

TEST(Failure, TheMessageHasThreeDecimalDigitsAndUpperCaseHex) {
    const struct {
        int error;
        FailureSite site;
        const char* text;
    } cases[] = {
        {2, {0x0003, 0x0010}, "Runtime error 002 at 0003:0010."},
        {101, {0x00AB, 0xCDEF}, "Runtime error 101 at 00AB:CDEF."},
        {160, {0x0002, 0x0020}, "Runtime error 160 at 0002:0020."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FailureMessage(c.error, c.site).View(), c.text);
}

TEST(Failure, SystemErrorsOfOpeningAndClosingMapToRunTimeErrors) {
    TempFolder folder;
    // Dangling links: into a missing folder (a missing path), and to a
    // missing file in a folder that exists (a missing file), relative and
    // absolute, and one link through another.
    ASSERT_EQ(symlink("no-such-dir/copy.txt", folder.File("into-missing").c_str()), 0);
    ASSERT_EQ(symlink(folder.File("gone/copy.txt").c_str(), folder.File("absolute").c_str()), 0);
    ASSERT_EQ(symlink("into-missing", folder.File("chained").c_str()), 0);
    ASSERT_EQ(symlink("missing.txt", folder.File("to-missing-file").c_str()), 0);
    const struct {
        int err;
        std::string path;
        int error;
    } cases[] = {
        {ENOENT, folder.File("missing.txt"), 2},
        {ENOENT, folder.File("no-such-dir/missing.txt"), 3},
        {ENOENT, folder.File("into-missing"), 3},
        {ENOENT, folder.File("absolute"), 3},
        {ENOENT, folder.File("chained"), 3},
        {ENOENT, folder.File("to-missing-file"), 2},
        {ENOTDIR, "", 3},
        {ENAMETOOLONG, "", 3},
        {EMFILE, "", 4},
        {ENFILE, "", 4},
        {EACCES, "", 5},
        {EPERM, "", 5},
        {EROFS, "", 5},
        {EISDIR, "", 5},
        {ENOSPC, "", 101},
        {EDQUOT, "", 101},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ErrorNumberForOpen(c.err, c.path.empty() ? nullptr : c.path.c_str()), c.error)
            << "errno " << c.err << " " << c.path;
    }
}

TEST(Failure, TheMessageIsWrittenAtTheCursorAndTheStatusIsTheErrorNumber) {
    StartConsoleScenario(ConsoleStart::kConsoleOnly);
    MoveCursor(20, 7);
    int status = -1;
    try {
        FailOperation(5, {0x0003, 0x0010});
    } catch (const ProgramEnd& end) {
        status = end.status;
    }
    EXPECT_EQ(status, 5);
    EXPECT_EQ(ScreenRow(7), std::string(19, ' ') + "Runtime error 005 at 0003:0010.");
    EXPECT_EQ(console.cursorColumn, 1);
    EXPECT_EQ(console.cursorRow, 8);
}

// A termination signal noted while the failing operation ran came before
// the failure was known: it decides the end, and no message is written.
TEST(Failure, ANoteTakenDuringTheFailingOperationCameFirst) {
    ResetScenario();
    scriptedPrinter.failWriteNumber = 1;
    scriptedPrinter.writeError = 160;
    scriptedPrinter.signalDuringFailure = SIGTERM;
    EXPECT_EQ(RunScripted(FormWithoutCopy() + Keys({"LINE", kKeyEnter})), 143);
    EXPECT_EQ(ScreenText().find("Runtime error"), std::string::npos) << ScreenText();
    EXPECT_TRUE(programEndMessage.Empty());
    EXPECT_EQ(programEndExplanation[0], '\0') << programEndExplanation;
}

}  // namespace
