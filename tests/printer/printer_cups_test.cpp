// The whole program printing through a private CUPS scheduler to a raw
// queue whose device is a raw TCP printer on loopback: one job per line,
// in order; a stopped queue shows the printer prompt; a queue that rejects
// jobs, or that is deleted, ends the program with "not ready"; a scheduler
// that stops answering is "not ready" after the answer limit, and Ctrl-Break
// and the termination signals end the wait for it.
#include <gtest/gtest.h>

#include <cups/cups.h>

#include <csignal>
#include <memory>
#include <string>

#include "blocked_wait.h"
#include "platform/failure.h"
#include "platform/printer.h"
#include "printer/printer_backends.h"
#include "printer_loopback.h"
#include "scenario.h"
#include "spooler_fixture.h"

namespace {

// The scheduler passes each job to the device in its own time.
constexpr int kArrivalLimitMs = 15000;

using PrinterSpooler = SpoolerFixture;

TEST_F(PrinterSpooler, EveryLineOfAFormArrivesInOrderAsItsOwnJob) {
    ConfigurePrinter(SettingFor("cups:impact"));
    std::vector<int> keys =
        FormWithoutCopy() + Keys({"PAY TO THE ORDER OF", kKeyEnter, kKeyEnter, "ONE HUNDRED",
                                  kKeyEnter, kKeyCtrlF, kKeyEsc, 'N'});
    EXPECT_EQ(RunScripted(keys), 0);
    std::string expected = "PAY TO THE ORDER OF\r\n\nONE HUNDRED\r\n\f";
    EXPECT_TRUE(device.WaitForBytes(expected.size(), kArrivalLimitMs)) << device.Received();
    EXPECT_EQ(device.Received(), expected);
    EXPECT_TRUE(device.WaitForEndedConnections(4, kArrivalLimitMs));
    EXPECT_EQ(device.Connections(), 4) << "one job for each PrintLine and PrintByte";
}

TEST_F(PrinterSpooler, TheDefaultDestinationTakesTheJobs) {
    ASSERT_TRUE(cupsd->Run({"lpadmin", "-d", "impact"}));
    ConfigurePrinter(SettingFor("cups:"));
    EXPECT_EQ(RunScripted(FormWithoutCopy() + Keys({"DEFAULT", kKeyEnter, kKeyEsc, 'N'})), 0);
    EXPECT_TRUE(device.WaitForBytes(9, kArrivalLimitMs));
    EXPECT_EQ(device.Received(), "DEFAULT\r\n");
}

TEST_F(PrinterSpooler, AStoppedQueueShowsThePrinterPromptUntilItIsStarted) {
    ASSERT_TRUE(cupsd->Run({"cupsdisable", "impact"}));
    ConfigurePrinter(SettingFor("cups:impact"));
    std::string promptRow;
    bool enabled = false;
    std::vector<int> keys =
        Keys({'C'}) + FormWithoutCopy() + Keys({"STARTED", kKeyEnter, kKeyEsc, 'N'});
    int status = RunScriptedWithPauses(keys, {{0, [&] {
                                                   promptRow = ScreenRow(2);
                                                   enabled = cupsd->Run({"cupsenable", "impact"});
                                               }}});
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
    int status = RunScriptedWithPauses(keys, {{first.size(), [&] {
                                                   rejecting = cupsd->Run({"cupsreject", "impact"});
                                               }}});
    EXPECT_TRUE(rejecting);
    EXPECT_EQ(status, 152);
    EXPECT_NE(ScreenText().find("Runtime error 152 at 0002:0020."), std::string::npos)
        << ScreenText();
    EXPECT_TRUE(device.WaitForBytes(10, kArrivalLimitMs));
    EXPECT_TRUE(device.WaitForEndedConnections(1, kArrivalLimitMs));
    EXPECT_EQ(device.Received(), "ACCEPTED\r\n");
}

TEST_F(PrinterSpooler, ASchedulerThatCannotBeReachedReadsNotSelected) {
    cupsd.reset();
    LoopbackPrinter refusing(false);  // a port where nothing answers
    std::string server = "127.0.0.1:" + std::to_string(refusing.Port());
    cupsSetServer(server.c_str());
    ConfigurePrinter(SettingFor("cups:impact"));
    std::string promptRow;
    EXPECT_EQ(RunScriptedWithPauses(Keys({kKeyEsc}), {{0, [&] { promptRow = ScreenRow(2); }}}), 0);
    EXPECT_NE(promptRow.find("PRINTER NOT ON"), std::string::npos);
    cupsSetServer(nullptr);
}

TEST_F(PrinterSpooler, AQueueDeletedInMidFormIsNotReadyLikeAMissingOne) {
    ConfigurePrinter(SettingFor("cups:impact"));
    std::vector<int> first = FormWithoutCopy() + Keys({"BEFORE", kKeyEnter});
    std::vector<int> keys = first + Keys({"AFTER", kKeyEnter, kKeyEsc, 'N'});
    bool deleted = false;
    int status =
        RunScriptedWithPauses(keys, {{first.size(), [&] {
                                          deleted = cupsd->Run({"lpadmin", "-x", "impact"});
                                      }}});
    EXPECT_TRUE(deleted);
    EXPECT_EQ(status, 152);
    EXPECT_NE(ScreenText().find("Runtime error 152 at 0002:0020."), std::string::npos)
        << ScreenText();
}

// A scheduler that accepts connections but never answers (stopped with
// SIGSTOP) while a line is sent: "not ready" once it has been silent for the
// answer limit, and the lines before it are in the copy file.
TEST_F(PrinterSpooler, ASilentSchedulerIsNotReadyAfterTheAnswerLimit) {
    TempFolder folder;
    ConfigurePrinter(SettingFor("cups:impact"));
    std::vector<int> first =
        Keys({'Y', folder.File("copy.txt").c_str(), kKeyEnter, "HEARD", kKeyEnter, "UNHEARD"});
    std::vector<int> keys = first + Keys({kKeyEnter, kKeyEsc, 'N'});
    int saved = printerAnswerLimitMs;
    printerAnswerLimitMs = 300;
    int status = RunScriptedWithPauses(keys, {{first.size(), [&] { cupsd->Freeze(); }}});
    printerAnswerLimitMs = saved;
    cupsd->Thaw();
    EXPECT_EQ(status, 152);
    EXPECT_NE(ScreenText().find("Runtime error 152 at 0002:0020."), std::string::npos)
        << ScreenText();
    EXPECT_EQ(FileText(folder.File("copy.txt")), "HEARD\r\n");
}

// The same silent scheduler without a limit that would end the wait first:
// Ctrl-Break and the termination signals end it as they would a key read.
TEST_F(PrinterSpooler, ASilentSchedulerIsWaitedForOnlyUntilANote) {
    struct Case {
        int signalNumber;
        int status;
        const char* message;
    };
    for (const Case& c : {Case{SIGINT, 255, "^C"}, Case{SIGTERM, 143, ""}, Case{SIGHUP, 129, ""}}) {
        ResetScenario();
        ConfigurePrinter(SettingFor("cups:impact"));
        std::vector<int> first = FormWithoutCopy() + Keys({"UNHEARD"});
        std::vector<int> keys = first + Keys({kKeyEnter, kKeyEsc, 'N'});
        NotingSignalHandlers handlers;
        bool blocked = false;
        std::thread signaller;
        int status = RunScriptedWithPauses(keys, {{first.size(), [&] {
                                                       cupsd->Freeze();
                                                       signaller = SignalWhenPolling(
                                                           "pipe:", c.signalNumber, &blocked);
                                                   }}});
        signaller.join();
        cupsd->Thaw();
        EXPECT_TRUE(blocked) << "the program never waited for the scheduler";
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(programEndMessage.View(), c.message);
    }
}

}  // namespace
