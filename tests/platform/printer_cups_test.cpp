// The whole program printing through a private CUPS scheduler to a raw
// queue whose device is a raw TCP printer on loopback: one job per line,
// in order; a stopped queue shows the printer prompt; a queue that rejects
// jobs ends the program with "not ready".
#include <gtest/gtest.h>

#include <cups/cups.h>

#include <memory>
#include <string>

#include "platform/printer.h"
#include "printer_loopback.h"
#include "scenario.h"
#include "spooler_fixture.h"

namespace {

// The scheduler passes each job to the device in its own time.
constexpr int kArrivalLimitMs = 15000;

using PrinterSpooler = SpoolerFixture;

TEST_F(PrinterSpooler, EveryLineOfAFormArrivesInOrderAsItsOwnJob) {
    ConfigurePrinter(SettingFor("cups:impact"));
    // Four jobs come of these keys: the first line with CR LF, a lone line feed for the empty
    // entry, the second line with CR LF, and a form feed for Ctrl-F.
    std::vector<int> keys =
        FormWithoutCopy() + Keys({"PAY TO THE ORDER OF", kKeyEnter, kKeyEnter, "ONE HUNDRED",
                                  kKeyEnter, kKeyCtrlF, kKeyEsc, 'N'});
    EXPECT_EQ(RunScripted(keys), 0);
    std::string expected = "PAY TO THE ORDER OF\r\n\nONE HUNDRED\r\n\f";
    // The program can end before the scheduler has delivered everything, so the test waits for the
    // full length before it compares.
    EXPECT_TRUE(device.WaitForBytes(expected.size(), kArrivalLimitMs)) << device.Received();
    EXPECT_EQ(device.Received(), expected);
    EXPECT_TRUE(device.WaitForEndedConnections(4, kArrivalLimitMs));
    EXPECT_EQ(device.Connections(), 4) << "one job for each PrintLine and PrintByte";
}

TEST_F(PrinterSpooler, TheDefaultDestinationTakesTheJobs) {
    // This makes the queue the scheduler's default, which the setting "cups:" with no queue name
    // then uses.
    ASSERT_TRUE(cupsd->Run({"lpadmin", "-d", "impact"}));
    ConfigurePrinter(SettingFor("cups:"));
    EXPECT_EQ(RunScripted(FormWithoutCopy() + Keys({"DEFAULT", kKeyEnter, kKeyEsc, 'N'})), 0);
    // DEFAULT and its CR LF make 9 bytes.
    EXPECT_TRUE(device.WaitForBytes(9, kArrivalLimitMs));
    EXPECT_EQ(device.Received(), "DEFAULT\r\n");
}

TEST_F(PrinterSpooler, AStoppedQueueShowsThePrinterPromptUntilItIsStarted) {
    ASSERT_TRUE(cupsd->Run({"cupsdisable", "impact"}));
    ConfigurePrinter(SettingFor("cups:impact"));
    std::string promptRow;
    bool enabled = false;
    // C answers the printer prompt and has the printer tried again; the keys of the form follow.
    std::vector<int> keys =
        Keys({'C'}) + FormWithoutCopy() + Keys({"STARTED", kKeyEnter, kKeyEsc, 'N'});
    // The pause at index 0 runs before the first key is taken, while the prompt is on the screen.
    // It starts the queue there, so the C finds it running.
    int status = RunScriptedWithPauses(keys, {{0, [&] {
                                                   promptRow = ScreenRow(2);
                                                   enabled = cupsd->Run({"cupsenable", "impact"});
                                               }}});
    // The callback only records what it saw, and the checks wait until the run is over.
    EXPECT_NE(promptRow.find("PRINTER NOT ON"), std::string::npos);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(device.WaitForBytes(9, kArrivalLimitMs));
    EXPECT_EQ(device.Received(), "STARTED\r\n");
}

TEST_F(PrinterSpooler, AQueueThatRejectsTheJobEndsTheProgramAsNotReady) {
    ConfigurePrinter(SettingFor("cups:impact"));
    std::vector<int> first = FormWithoutCopy() + Keys({"ACCEPTED", kKeyEnter});
    std::vector<int> keys = first + Keys({"REJECTED", kKeyEnter, kKeyEsc, 'N'});
    bool rejecting = false;
    // The pause falls after the Enter of the first line and before the second line is typed, so
    // the queue takes the first job and refuses the next. The keys after REJECTED and its Enter go
    // unused, because the program ends there with 152.
    int status = RunScriptedWithPauses(keys, {{first.size(), [&] {
                                                   rejecting = cupsd->Run({"cupsreject", "impact"});
                                               }}});
    EXPECT_TRUE(rejecting);
    EXPECT_EQ(status, 152);
    EXPECT_NE(ScreenText().find("Runtime error 152 at 0002:0020."), std::string::npos)
        << ScreenText();
    // The job accepted earlier must still arrive whole: ACCEPTED with CR LF is 10 bytes.
    EXPECT_TRUE(device.WaitForBytes(10, kArrivalLimitMs));
    EXPECT_TRUE(device.WaitForEndedConnections(1, kArrivalLimitMs));
    EXPECT_EQ(device.Received(), "ACCEPTED\r\n");
}

TEST_F(PrinterSpooler, ASchedulerThatCannotBeReachedReadsNotSelected) {
    // The private scheduler goes away first, then the CUPS library is pointed at a loopback port
    // that refuses connections. That shows the same prompt as a stopped queue, and Esc there ends
    // the program with status 0.
    cupsd.reset();
    LoopbackPrinter refusing(false);  // a port where nothing answers
    std::string server = "127.0.0.1:" + std::to_string(refusing.Port());
    cupsSetServer(server.c_str());
    ConfigurePrinter(SettingFor("cups:impact"));
    std::string promptRow;
    EXPECT_EQ(RunScriptedWithPauses(Keys({kKeyEsc}), {{0, [&] { promptRow = ScreenRow(2); }}}), 0);
    EXPECT_NE(promptRow.find("PRINTER NOT ON"), std::string::npos);
    // The server name set above would outlast this test; a null pointer puts the library back on
    // its default.
    cupsSetServer(nullptr);
}

}  // namespace
