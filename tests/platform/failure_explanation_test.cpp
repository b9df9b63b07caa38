// What the user reads on standard error after a failure: what failed, on
// what, and why, in words, for each cause; the failure message itself stays
// as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/failure.h"
#include "platform/printer.h"
#include "printer_loopback.h"
#include "scenario.h"

namespace {

// Each case runs the program to its end with its own printer and keys, then checks the status, the
// explanation and the start of the failure message.
TEST(FailureExplanation, EachCauseIsSaidInWords) {
    TempFolder folder;
    ASSERT_EQ(mkdir(folder.File("taken").c_str(), 0700), 0);
    const std::string dangling = folder.File("dangling");
    // The link's target is relative, so it is looked up from the link's own folder, where there is
    // no folder "gone".
    ASSERT_EQ(symlink("gone/june.txt", dangling.c_str()), 0);
    struct Case {
        const char* name;
        std::string printer;
        std::vector<int> keys;
        int status;
        std::string explanation;
    };
    const std::string missing = folder.File("forms") + "/june.txt";
    // The expected texts are built from the same paths as the input, since the temporary folder's
    // name is not fixed. /dev/full opens normally and fails on writing, so that case needs a typed
    // line before the error shows. The last case scripts no keys: opening the printer fails before
    // one is needed.
    const Case cases[] = {
        {"a copy file in a missing folder", folder.File("printout.txt"),
         Keys({'Y', missing.c_str(), kKeyEnter}), 3,
         "cannot create the copy file \"" + missing + "\": the folder \"" + folder.File("forms") +
             "\" does not exist"},
        {"a copy file that is a link into a missing folder", folder.File("printout.txt"),
         Keys({'Y', dangling.c_str(), kKeyEnter}), 3,
         "cannot create the copy file \"" + dangling +
             "\": it is a link into a folder that does not exist"},
        {"a copy file that is a folder", folder.File("printout.txt"),
         Keys({'Y', folder.File("taken").c_str(), kKeyEnter}), 5,
         "cannot create the copy file \"" + folder.File("taken") + "\": it is a folder"},
        {"a device that is full", "/dev/full", FormWithoutCopy() + Keys({"LINE", kKeyEnter}), 159,
         "the printer /dev/full reported out of paper"},
        {"a printer file in a missing folder",
         folder.File("none") + "/printout.txt",
         {},
         3,
         "cannot open the printer " + folder.File("none") +
             "/printout.txt: its folder does not "
             "exist"},
    };
    for (const Case& c : cases) {
        // Every case needs a reset first, because ExplainFailure keeps the text already in the
        // buffer and an earlier case's explanation would otherwise stand.
        ResetScenario();
        ConfigurePrinter(SettingFor(c.printer));
        EXPECT_EQ(RunScripted(c.keys), c.status) << c.name;
        EXPECT_EQ(std::string(programEndExplanation), c.explanation) << c.name;
        // rfind from position 0 tests only the beginning of the message, as the number and address
        // after it differ between cases.
        EXPECT_EQ(programEndMessage.View().rfind("Runtime error ", 0), 0u) << c.name;
    }
}

TEST(FailureExplanation, TheFirstExplanationOfAFailureStandsAndEndsWithoutFailureHaveNone) {
    ResetScenario();
    EXPECT_EQ(RunScripted(FormWithoutCopy() + Keys({kKeyEsc, 'N'})), 0);
    EXPECT_STREQ(programEndExplanation, "");
    // An empty first byte is what lets the next explanation in. The first call then fills the
    // buffer and the second changes nothing.
    programEndExplanation[0] = '\0';
    ExplainFailure("first %d", 1);
    ExplainFailure("second");
    EXPECT_STREQ(programEndExplanation, "first 1");
}

TEST(FailureExplanation, SystemErrorsInWords) {
    struct Case {
        int err;
        const char* words;
    };
    // The words are phrased to follow a name and a colon, as in the copy file explanations above.
    // ENOSPC reads as a full disk here, while the same error from a printer is explained as out of
    // paper.
    const Case cases[] = {
        {ENOENT, "it does not exist"},
        {EACCES, "permission denied"},
        {EROFS, "the file system is read-only"},
        {EISDIR, "it is a folder"},
        {ENOSPC, "the disk is full"},
        {ECONNREFUSED, "the connection was refused"},
        {ECONNRESET, "the connection was reset"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(SystemErrorWords(c.err), c.words) << c.err;
}

}  // namespace
