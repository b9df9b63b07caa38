// penwick --list: the printer devices present and absent and whether they
// may be opened, the queues of a private scheduler in several states (and
// a scheduler that does not answer), and the profiles of a settings file
// with their printers.
#include "config/printer_listing.h"

#include <cups/cups.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "guards.h"
#include "platform/printer_backend.h"
#include "printer_loopback.h"
#include "program_pty.h"
#include "scenario.h"
#include "spooler_fixture.h"

namespace {

// An environment variable set for the life of the object, then as before.
struct ScopedVariable {
    // The guard is built before the body runs, so it meets the variable's old value before setenv
    // overwrites it.
    ScopedVariable(const char* name, const std::string& value) : guard(name) {
        setenv(name, value.c_str(), 1);
    }
    EnvironmentGuard guard;
};

// The listing as ListPrinters writes it, and its status.
std::string Listing(const std::string& deviceFolder, int* status = nullptr) {
    char* text = nullptr;
    size_t size = 0;
    // A memory stream sets text and size reliably only once it is flushed or closed, so fclose
    // must come before the string is built. The buffer is malloc'd and belongs to the caller,
    // hence the free after the copy.
    FILE* out = open_memstream(&text, &size);
    int result = ListPrinters(out, deviceFolder.c_str());
    std::fclose(out);
    std::string listing(text, size);
    std::free(text);
    if (status != nullptr) *status = result;
    return listing;
}

// The line of the listing that starts (after its indent) with the name.
std::string LineOf(const std::string& listing, const std::string& name) {
    // The newline and indent tie the match to the start of a line, and the space after the name
    // keeps "lp1" from matching "lp10". A name that is not listed gives an empty string, in which
    // no expected text is found, so the caller's check fails.
    size_t at = listing.find("\n  " + name + " ");
    if (at == std::string::npos) return "";
    // The search starts past the newline that was matched, or it would find that one again. The 3
    // skips this newline and the two spaces of the indent, so the result begins with the name and
    // stops before the line's end.
    size_t end = listing.find('\n', at + 1);
    return listing.substr(at + 3, end - at - 3);
}

// The settings files of the test's own: none system-wide, the user's in
// its folder.
struct SettingsFolder {
    // Declared first because both variables take their values from its path. Members are destroyed
    // in reverse, so the environment is put back before the folder object goes.
    TempFolder folder;
    ScopedVariable home{"XDG_CONFIG_HOME", folder.path};
    // Nothing in this struct creates that folder, so there is no system-wide file to mix with the
    // user's.
    ScopedVariable system{"XDG_CONFIG_DIRS", folder.File("system")};
    void Write(const std::string& text) const {
        // Creating a folder that exists is no error, and opening the stream truncates the file, so
        // Write can be called again and replaces the earlier settings. The stream is a temporary:
        // it is closed, and the text written out, by the end of the statement.
        std::filesystem::create_directories(folder.File("penwick"));
        std::ofstream(folder.File("penwick/penwick.conf")) << text;
    }
};

using PrinterListing = SpoolerFixture;

TEST_F(PrinterListing, QueuesWithTheirStateAndTheDefault) {
    ASSERT_TRUE(cupsd->AddRawQueue("stopped", device.Target()));
    ASSERT_TRUE(cupsd->AddRawQueue("rejecting", device.Target()));
    // cupsdisable stops the printing of a queue that still takes jobs, while cupsreject refuses
    // new jobs to a queue that still prints. Each needs its own queue, as the listing is expected
    // to word them differently.
    ASSERT_TRUE(cupsd->Run({"cupsdisable", "stopped"}));
    ASSERT_TRUE(cupsd->Run({"cupsreject", "rejecting"}));
    ASSERT_TRUE(cupsd->Run({"lpadmin", "-d", "impact"}));
    SettingsFolder settings;
    // Starts at a value that is not success, so the 0 checked below can only have come from
    // ListPrinters.
    int status = -1;
    // A device folder that does not exist keeps the printers of the machine running the test out
    // of the listing.
    std::string listing = Listing("/nonexistent", &status);
    EXPECT_EQ(status, 0);
    struct Case {
        const char* queue;
        const char* state;
    };
    for (const Case& c : {
             Case{"cups:impact", "ready (the default)"},
             Case{"cups:stopped", "not ready: The CUPS queue stopped is stopped."},
             Case{"cups:rejecting", "not ready: The CUPS queue rejecting is rejecting jobs."},
         }) {
        // The state is looked for in the queue's own line, so that of another queue cannot satisfy
        // the check.
        std::string line = LineOf(listing, c.queue);
        EXPECT_NE(line.find(c.state), std::string::npos) << c.queue << "\n" << listing;
    }
}

TEST_F(PrinterListing, ASchedulerThatDoesNotAnswerIsSaidAndTheRestListed) {
    SettingsFolder settings;
    settings.Write("printer = /srv/forms.txt\n");
    std::string frozen;
    {
        // Keeps the wait for the frozen scheduler short. The message counts in whole seconds, so
        // 300 ms is expected as "0 s" below. The guard ends with the block, before the second half
        // of the test.
        ValueGuard answerLimit(printerAnswerLimitMs, 300);
        cupsd->Freeze();
        frozen = Listing("/nonexistent");
        cupsd->Thaw();
    }
    EXPECT_NE(frozen.find("  none known: the scheduler does not answer. The CUPS scheduler "
                          "(127.0.0.1) did not answer within 0 s.\n"),
              std::string::npos)
        << frozen;
    // The profiles come after the queues that failed, so finding this line shows that the listing
    // went on.
    EXPECT_NE(LineOf(frozen, "(no --form)").find("printer /srv/forms.txt"), std::string::npos)
        << frozen;

    // From here the failure is of another kind: the connection is refused at once instead of being
    // left without an answer, and the message must say "cannot be reached".
    cupsd.reset();
    LoopbackPrinter refusing(false);  // a port where nothing answers
    std::string server = "127.0.0.1:" + std::to_string(refusing.Port());
    ScopedVariable variable("CUPS_SERVER", server);
    // libcups keeps a server name once it has worked one out, so changing the variable alone might
    // have no effect in this process. The null passed after the listing sends it back to its
    // default, so that the refusing port does not stay set.
    cupsSetServer(server.c_str());
    std::string refused = Listing("/nonexistent");
    cupsSetServer(nullptr);
    EXPECT_NE(refused.find("  none known: the scheduler does not answer. The CUPS scheduler "
                           "(127.0.0.1) cannot be reached.\n"),
              std::string::npos)
        << refused;
}

TEST(PrinterListingDevices, TheDefaultDevicesPresentOrNotThenTheOthersInOrder) {
    TempFolder dev;
    std::filesystem::create_directories(dev.File("usb"));
    // Created out of order on purpose. As text "lp10" sorts before "lp2", so the order expected
    // below needs the numbers compared as numbers. lp0 is left out, to be listed as a default
    // device that is not present.
    for (const char* name : {"usb/lp0", "lp10", "lp2", "lpq", "lp"})
        std::ofstream(dev.File(name));
    SettingsFolder settings;
    std::string listing = Listing(dev.path);
    std::string expected = "  " + dev.File("usb/lp0") + " ";
    size_t usb = listing.find(expected);
    size_t lp0 = listing.find(dev.File("lp0") + " ");
    size_t lp2 = listing.find(dev.File("lp2") + " ");
    size_t lp10 = listing.find(dev.File("lp10") + " ");
    // find gives npos, the largest size_t, for a missing name, and that would pass as the right
    // side of EXPECT_LT. A missing lp0 or lp2 fails in the next comparison, where it is on the
    // left, but lp10 is never on the left and so has its own check.
    ASSERT_NE(usb, std::string::npos) << listing;
    EXPECT_LT(usb, lp0);
    EXPECT_LT(lp0, lp2);
    EXPECT_LT(lp2, lp10) << "lp2 before lp10";
    EXPECT_NE(lp10, std::string::npos) << listing;
    EXPECT_EQ(listing.find(dev.File("lpq")), std::string::npos) << "not a printer's name";
    EXPECT_NE(LineOf(listing, dev.File("usb/lp0")).find("present; this user may open it"),
              std::string::npos)
        << listing;
    EXPECT_NE(LineOf(listing, dev.File("lp0")).find("not present"), std::string::npos) << listing;
}

TEST(PrinterListingDevices, ADeviceThisUserMayNotOpenSaysWhy) {
    // Root passes over the permission bits, so a file of mode 0 would still count as one it may
    // open.
    if (geteuid() == 0) GTEST_SKIP() << "root may open any device";
    TempFolder dev;
    std::ofstream(dev.File("lp0"));
    chmod(dev.File("lp0").c_str(), 0);
    SettingsFolder settings;
    std::string listing = Listing(dev.path);
    EXPECT_NE(LineOf(listing, dev.File("lp0"))
                  .find("present; this user may not open it: join the group lp"),
              std::string::npos)
        << listing;
}

TEST(PrinterListingProfiles, EachProfileWithThePrinterTheFilesGiveIt) {
    SettingsFolder settings;
    // The guard comes before unsetenv so that a value from the tester's own environment is kept.
    // Left set, that value would override the printers of the top part that are expected here.
    EnvironmentGuard variable("PENWICK_PRINTER");
    unsetenv("PENWICK_PRINTER");
    EXPECT_NE(Listing("/nonexistent")
                  .find("Settings profiles (--form NAME):\n"
                        "  none: there is no settings file\n"),
              std::string::npos);

    // The three sources of a printer: the top part itself, a profile with its own, and payroll,
    // which sets another key only and so falls back to the top part, with a note saying so.
    settings.Write(
        "printer = /srv/top.txt\n"
        "[cheque]\nprinter = cups:impact\n"
        "[payroll]\npage = yes\n");
    std::string listing = Listing("/nonexistent");
    EXPECT_NE(listing.find("  from " + settings.folder.File("penwick/penwick.conf") + "\n"),
              std::string::npos)
        << listing;
    EXPECT_NE(LineOf(listing, "(no --form)").find("printer /srv/top.txt"), std::string::npos);
    EXPECT_NE(LineOf(listing, "cheque").find("printer cups:impact"), std::string::npos) << listing;
    EXPECT_NE(LineOf(listing, "payroll").find("printer /srv/top.txt (of the top part)"),
              std::string::npos)
        << listing;

    // A file that cannot be read is said, and the listing still ends well.
    settings.Write("colour = blue\n");
    // The key colour is not a known one, which makes the whole file an error. The listing reports
    // it in place of the profiles, and the status must still be 0.
    int status = -1;
    listing = Listing("/nonexistent", &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(listing.find("  the settings files cannot be read: "), std::string::npos) << listing;
}

// PENWICK_PRINTER overrides the top part's printer, so it is the one shown
// without --form and for a profile without a printer of its own; a
// profile's own still wins, as --form NAME is an explicit choice.
TEST(PrinterListingProfiles, PenwickPrinterIsShownWhereItOverridesTheFiles) {
    SettingsFolder settings;
    ScopedVariable variable{"PENWICK_PRINTER", "cups:office"};
    settings.Write(
        "printer = /srv/top.txt\n"
        "[cheque]\nprinter = cups:impact\n"
        "[payroll]\npage = yes\n");
    std::string listing = Listing("/nonexistent");
    struct Case {
        const char* profile;
        const char* printer;
    } cases[] = {
        {"(no --form)", "printer cups:office (of PENWICK_PRINTER)"},
        {"cheque", "printer cups:impact"},
        {"payroll", "printer cups:office (of PENWICK_PRINTER)"},
    };
    // The whole line is compared, so a stray "(of ...)" after cheque's printer would fail. Names
    // are padded to 20 columns and a space: "cheque" has 6 letters and gets 14 spaces, then one
    // more. The subtraction is unsigned, so a name of more than 20 characters in the table would
    // wrap round to a huge count.
    for (const Case& c : cases)
        EXPECT_EQ(LineOf(listing, c.profile), std::string(c.profile) +
                                                  std::string(20 - std::strlen(c.profile), ' ') +
                                                  " " + c.printer)
            << listing;
}

// The real program answers --list on standard output and exits 0, without
// a terminal mode or a form.
TEST_F(PrinterListing, TheProgramListsAndEnds) {
    SettingsFolder settings;
    // The child gets its scheduler and settings folders as variables of its own, so it sees the
    // same private setup as the in-process tests.
    ProgramPty program({PENWICK_BINARY, "--list"},
                       {"CUPS_SERVER=" + cupsd->Server(), "XDG_CONFIG_HOME=" + settings.folder.path,
                        "XDG_CONFIG_DIRS=" + settings.folder.File("system")});
    ASSERT_GT(program.Pid(), 0);
    // This heading is waited for, but the line "none: there is no settings file" comes after it,
    // hence the wait for quiet before the output is judged.
    EXPECT_TRUE(program.WaitFor("Settings profiles", 15000)) << program.Received();
    program.WaitForQuiet(200);
    int status = program.Wait();
    // WEXITSTATUS has a meaning only after a normal exit, so WIFEXITED is tested first and a death
    // by signal fails too.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::string output = program.Received();
    EXPECT_NE(output.find("Devices ("), std::string::npos) << output;
    EXPECT_NE(output.find("  cups:impact"), std::string::npos) << output;
    EXPECT_NE(output.find("  none: there is no settings file"), std::string::npos) << output;
}

}  // namespace
