// The whole program printing through a private CUPS scheduler to a raw
// queue whose device is a raw TCP printer on loopback: one job per line,
// in order; a stopped queue shows the printer prompt; a queue that rejects
// jobs, or that is deleted, ends the program with "not ready"; a scheduler
// that stops answering is "not ready" after the answer limit, and Ctrl-Break
// and the termination signals end the wait for it. One request process per
// run talks to the scheduler, on one connection; the program itself never
// maps libcups.
#include <gtest/gtest.h>

#include <cups/cups.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "blocked_wait.h"
#include "guards.h"
#include "platform/failure.h"
#include "platform/printer.h"
#include "printer/printer_backends.h"
#include "printer_loopback.h"
#include "program_pty.h"
#include "scenario.h"
#include "spooler_fixture.h"

namespace {

// The scheduler passes each job to the device in its own time.
constexpr int kArrivalLimitMs = 15000;

using PrinterSpooler = SpoolerFixture;

// The parent of process id, or -1 when it is gone.
pid_t ParentOf(pid_t id) {
    std::string stat = FileText("/proc/" + std::to_string(id) + "/stat");
    size_t name = stat.rfind(')');
    if (name == std::string::npos) return -1;
    std::istringstream fields(stat.substr(name + 1));
    char state = 0;
    pid_t parent = -1;
    fields >> state >> parent;
    return parent;
}

// The program's path as the kernel shows it, or empty for a zombie.
std::string ImageOf(pid_t id) {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/" + std::to_string(id) + "/exe", error).string();
}

// The children of `parent` that run its own image: forked, never exec'd.
// The scheduler and the CUPS tools the test starts run programs of their own.
std::vector<pid_t> ForkedChildrenOf(pid_t parent) {
    std::vector<pid_t> children;
    std::string image = ImageOf(parent);
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        pid_t id = std::stoi(name);
        if (ParentOf(id) == parent && ImageOf(id) == image) children.push_back(id);
    }
    return children;
}

// How many of process id's descriptors are sockets.
int SocketsOf(pid_t id) {
    int sockets = 0;
    std::error_code error;
    for (const auto& fd :
         std::filesystem::directory_iterator("/proc/" + std::to_string(id) + "/fd", error)) {
        if (std::filesystem::read_symlink(fd.path(), error).string().rfind("socket:", 0) == 0)
            ++sockets;
    }
    return sockets;
}

// True when process id has libcups mapped.
bool MapsLibcups(pid_t id) {
    return FileText("/proc/" + std::to_string(id) + "/maps").find("libcups.so") !=
           std::string::npos;
}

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
    int status = 0;
    {
        ValueGuard answerLimit(printerAnswerLimitMs, 300);
        status = RunScriptedWithPauses(keys, {{first.size(), [&] { cupsd->Freeze(); }}});
    }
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

// Every exchange of a run goes to one request process, which keeps one
// connection to the scheduler between the lines.
TEST_F(PrinterSpooler, TheLinesOfARunShareOneRequestProcessAndOneConnection) {
    ConfigurePrinter(SettingFor("cups:impact"));
    std::vector<int> one = FormWithoutCopy() + Keys({"ONE", kKeyEnter});
    std::vector<int> two = one + Keys({"TWO", kKeyEnter});
    std::vector<int> keys = two + Keys({"THREE", kKeyEnter, kKeyEsc, 'N'});
    std::vector<std::vector<pid_t>> seen;
    std::vector<int> sockets;
    auto look = [&] {
        seen.push_back(ForkedChildrenOf(getpid()));
        sockets.push_back(seen.back().size() == 1 ? SocketsOf(seen.back()[0]) : -1);
    };
    EXPECT_EQ(RunScriptedWithPauses(keys, {{one.size(), look}, {two.size(), look}}), 0);
    look();
    EXPECT_TRUE(device.WaitForBytes(17, kArrivalLimitMs));
    EXPECT_EQ(device.Received(), "ONE\r\nTWO\r\nTHREE\r\n");
    ASSERT_EQ(seen.size(), 3u);
    ASSERT_EQ(seen[0].size(), 1u) << "one request process after the first line";
    EXPECT_EQ(seen[1], seen[0]);
    EXPECT_EQ(seen[2], seen[0]);
    EXPECT_EQ(sockets, (std::vector<int>{1, 1, 1})) << "one connection, kept";
}

// A scheduler silent at the printer prompt: the request process that waited
// for it is killed; C asks again through a new one, which finds the queue
// ready once the scheduler answers again, and the line is printed once.
TEST_F(PrinterSpooler, ASilentSchedulerAtThePromptIsAskedAgainByANewProcess) {
    ConfigurePrinter(SettingFor("cups:impact"));
    ValueGuard answerLimit(printerAnswerLimitMs, 300);
    cupsd->Freeze();
    std::string reasonRow;
    std::vector<pid_t> atThePrompt;
    std::vector<int> keys =
        Keys({'C'}) + FormWithoutCopy() + Keys({"ONCE", kKeyEnter, kKeyEsc, 'N'});
    int status = RunScriptedWithPauses(keys, {{0, [&] {
                                                   reasonRow = ScreenRow(6);
                                                   atThePrompt = ForkedChildrenOf(getpid());
                                                   printerAnswerLimitMs = 10000;
                                                   cupsd->Thaw();
                                               }}});
    cupsd->Thaw();
    EXPECT_EQ(status, 0);
    EXPECT_NE(reasonRow.find("The CUPS scheduler (127.0.0.1) did not answer within"),
              std::string::npos)
        << reasonRow;
    EXPECT_TRUE(atThePrompt.empty()) << "the silent process was not ended";
    EXPECT_TRUE(device.WaitForBytes(6, kArrivalLimitMs));
    EXPECT_TRUE(device.WaitForEndedConnections(1, kArrivalLimitMs));
    EXPECT_EQ(device.Received(), "ONCE\r\n");
}

// The real program with a cups: printer: libcups is mapped in its request
// process, never in the program, whose memory stays that of a program
// printing to a file.
TEST_F(PrinterSpooler, OnlyTheRequestProcessMapsLibcups) {
    ProgramPty program({PENWICK_BINARY, "--printer", "cups:impact"},
                       {"TERM=xterm-256color", "LANG=C.UTF-8", "CUPS_SERVER=" + cupsd->Server()});
    ASSERT_GT(program.Pid(), 0);
    ASSERT_TRUE(program.WaitFor("File?", 15000)) << program.Received();
    program.Type("n");
    ASSERT_TRUE(program.WaitFor("HELP", 5000));
    program.Type("MAPPED\r");
    ASSERT_TRUE(device.WaitForBytes(8, kArrivalLimitMs)) << program.Received();
    EXPECT_EQ(device.Received(), "MAPPED\r\n");
    std::vector<pid_t> helpers = ForkedChildrenOf(program.Pid());
    ASSERT_EQ(helpers.size(), 1u);
    EXPECT_TRUE(MapsLibcups(helpers[0]));
    EXPECT_FALSE(MapsLibcups(program.Pid()));
}

}  // namespace
