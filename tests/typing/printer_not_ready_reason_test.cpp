// Why the printer prompt says the printer is not ready: one line on row 6,
// from the back-end's own reason or from the status bits, for each kind of
// printer and cause.
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "platform/printer.h"
#include "printer_loopback.h"
#include "scenario.h"
#include "spooler_fixture.h"

namespace {

// The row below the prompt's own text and the cursor's row 5.
constexpr int kReasonRow = 6;

// Runs to the printer prompt with the configured printer, reads row 6 there,
// and leaves with Esc.
std::string ReasonShownAtThePrompt() {
    std::string row;
    std::string header;
    // Both rows are read in the pause before Esc is taken, because leaving with Esc clears the
    // screen. The callback writes into the locals by reference, which works as the run is over
    // before they go out of scope.
    int status = RunScriptedWithPauses(Keys({kKeyEsc}), {{0, [&] {
                                                              header = ScreenRow(2);
                                                              row = ScreenRow(kReasonRow);
                                                          }}});
    EXPECT_EQ(status, 0);
    // Makes sure that the prompt was really up; otherwise an empty or foreign row 6 could pass for
    // a reason.
    EXPECT_NE(header.find("PRINTER NOT ON"), std::string::npos) << header;
    return row;
}

TEST(PrinterNotReadyReason, TheStatusBitsSpeakWhenTheBackEndGivesNoReason) {
    struct Case {
        uint8_t status;
        std::string reason;
    };
    // In these bytes 80h means not busy, 20h out of paper, 10h selected and 08h an error. Several
    // can apply, and the order of the reasons decides: A0h is out of paper and not selected, yet
    // reads as offline; 30h is selected, busy and out of paper, and reads as out of paper; 98h has
    // an error and nothing else wrong.
    const Case cases[] = {
        {0x98, " The printer reports an error."},
        {0x80, " The printer is offline (not selected)."},
        {0xA0, " The printer is offline (not selected)."},
        {0x10, " The printer is busy."},
        {0x30, " The printer is out of paper."},  // what keeps it busy
    };
    for (const Case& c : cases) {
        ResetScenario();
        scriptedPrinter.statuses = {c.status};
        EXPECT_EQ(ReasonShownAtThePrompt(), c.reason) << std::hex << int{c.status};
    }
}

TEST(PrinterNotReadyReason, EachRealBackEndSaysWhatIsWrong) {
    TempFolder folder;
    // A folder under a device's name exists but cannot serve as a printer, which must read
    // differently from a name that is missing.
    ASSERT_EQ(mkdir(folder.File("a-folder").c_str(), 0700), 0);
    LoopbackPrinter refusing(false);  // bound, not listening: connections are refused
    struct Case {
        std::string target;  // null-like "" means the default devices, given below
        std::string candidates;
        std::string reason;
    };
    // The candidates are names joined by colons. Neither lp0 nor usb-lp0 is created: with two
    // missing names the whole list is shown, with a single one the message speaks of that device.
    // The last case gives a target and leaves the candidates unused.
    const Case cases[] = {
        {"", folder.File("usb-lp0") + ":" + folder.File("lp0"),
         " No printer device found (" + folder.File("usb-lp0") + ":" + folder.File("lp0") +
             "); name one with --printer."},
        {"", folder.File("a-folder"),
         " Cannot open " + folder.File("a-folder") + ": it is a folder."},
        {"", folder.File("lp0"),
         " " + folder.File("lp0") + " is not there: plug the printer in or switch it on."},
        {refusing.Target(), "",
         " 127.0.0.1 refused the connection on port " + std::to_string(refusing.Port()) + "."},
    };
    for (const Case& c : cases) {
        ResetScenario();
        PrinterSetting setting{};
        if (c.target.empty()) {
            // A null target selects the default devices. The setting is parsed that way first, and
            // then only its list of names is replaced by paths in the test's folder, so no real
            // device of the machine is looked at.
            ASSERT_TRUE(ParsePrinterTarget(nullptr, &setting));
            // string::copy writes no terminator, so the next line sets it right behind the list,
            // which has to be shorter than the array.
            c.candidates.copy(setting.target, sizeof setting.target - 1);
            setting.target[c.candidates.size()] = '\0';
        } else {
            setting = SettingFor(c.target);
        }
        ConfigurePrinter(setting);
        // The row shows at most 79 characters of a reason. The temporary paths can make the text
        // longer, so the expected one is cut at the same place.
        EXPECT_EQ(ReasonShownAtThePrompt(), c.reason.substr(0, 79)) << c.target << c.candidates;
    }
}

TEST(PrinterNotReadyReason, ADeviceTheUserMayNotOpenNamesTheGroupLp) {
    // Permission bits do not hold root back, so the open would not be denied.
    if (geteuid() == 0) GTEST_SKIP() << "root may open any device";
    TempFolder folder;
    std::string device = folder.File("lp0");
    // Mode 0 denies everyone but root, the owner included.
    ASSERT_EQ(mkfifo(device.c_str(), 0), 0);
    ResetScenario();
    PrinterSetting setting{};
    ASSERT_TRUE(ParsePrinterTarget(nullptr, &setting));
    device.copy(setting.target, sizeof setting.target - 1);
    setting.target[device.size()] = '\0';
    ConfigurePrinter(setting);
    EXPECT_EQ(ReasonShownAtThePrompt(),
              (" Permission denied on " + device + ": join the group lp, then log in again.")
                  .substr(0, 79));
}

using SpoolerNotReadyReason = SpoolerFixture;

TEST_F(SpoolerNotReadyReason, MissingStoppedAndRejectingQueues) {
    ConfigurePrinter(SettingFor("cups:no_such_queue"));
    EXPECT_EQ(ReasonShownAtThePrompt(), " There is no CUPS queue named no_such_queue.");

    ASSERT_TRUE(cupsd->Run({"cupsdisable", "impact"}));
    ResetScenario();
    ConfigurePrinter(SettingFor("cups:impact"));
    EXPECT_EQ(ReasonShownAtThePrompt(), " The CUPS queue impact is stopped.");

    // Enabled again before it is made to reject jobs, so that rejecting is the only thing wrong
    // with the queue and the reason cannot be the stopped one.
    ASSERT_TRUE(cupsd->Run({"cupsenable", "impact"}));
    ASSERT_TRUE(cupsd->Run({"cupsreject", "impact"}));
    ResetScenario();
    ConfigurePrinter(SettingFor("cups:impact"));
    EXPECT_EQ(ReasonShownAtThePrompt(), " The CUPS queue impact is rejecting jobs.");
}

TEST_F(SpoolerNotReadyReason, ASchedulerThatCannotBeReached) {
    // The fixture's scheduler is dropped, and the client is pointed at a port that is bound but
    // not listening. LoopbackPrinter holds that port until the end of the test, so no other
    // program can take it and answer.
    cupsd.reset();
    LoopbackPrinter refusing(false);
    std::string server = "127.0.0.1:" + std::to_string(refusing.Port());
    cupsSetServer(server.c_str());
    ResetScenario();
    ConfigurePrinter(SettingFor("cups:impact"));
    std::string reason = ReasonShownAtThePrompt();
    // Only the start and the end of the message are compared; what stands in the parentheses is
    // left open.
    EXPECT_EQ(reason.rfind(" The CUPS scheduler (", 0), 0u) << reason;
    EXPECT_NE(reason.find(") cannot be reached."), std::string::npos) << reason;
    // Null puts the CUPS library back to its default server. The setting would otherwise outlast
    // this test and send later ones to the refusing port.
    cupsSetServer(nullptr);
}

}  // namespace
