// The whole program printing to a raw TCP printer on loopback: lines arrive
// whole and in order, a printer that closes an idle connection gets the
// next line on a new one, a reset ends the program with a write fault even
// after the last line, a printer that stops reading holds at most one line
// unacknowledged and blocks only until a note, and no line is lost in
// silence or sent twice.
#include <gtest/gtest.h>

#include <poll.h>
#include <pthread.h>
#include <unistd.h>
#include <algorithm>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "blocked_wait.h"
#include "forms/calibration_page.h"
#include "forms/form_state.h"
#include "forms/program_driver.h"
#include "guards.h"
#include "platform/failure.h"
#include "platform/printer.h"
#include "printer/printer_backends.h"
#include "printer_loopback.h"
#include "scenario.h"

namespace {

constexpr int kArrivalLimitMs = 5000;

// The keys of a form whose lines are copied to path.
std::vector<int> FormCopiedTo(const std::string& path) {
    return Keys({'Y', path.c_str(), kKeyEnter});
}

// The lines of a copy file or of what a printer received, CR LF removed.
std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Keys typing count lines "LINE 1", "LINE 2"... each with Enter, as a paste.
std::vector<int> NumberedLines(int count, size_t width = 0) {
    std::vector<int> keys;
    for (int n = 1; n <= count; ++n) {
        std::string line = "LINE " + std::to_string(n);
        if (line.size() < width) line += std::string(width - line.size(), '.');
        keys = keys + Keys({line.c_str(), kKeyEnter});
    }
    return keys;
}

// Every case runs twice: waiting for the kernel's acknowledgement events,
// and with the polling left for kernels that refuse them. Both keep the
// same rules.
class PrinterSocket : public testing::TestWithParam<bool> {
  protected:
    void SetUp() override { socketAckEventsAllowed = GetParam(); }
    void TearDown() override { socketAckEventsAllowed = true; }
};
INSTANTIATE_TEST_SUITE_P(AckWaits, PrinterSocket, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& wait) {
                             return wait.param ? "AckEvents" : "Polling";
                         });

TEST_P(PrinterSocket, LinesArriveWholeAndInOrderOnOneConnection) {
    LoopbackPrinter printer;
    ResetScenario();
    ConfigurePrinter(SettingFor(printer.Target()));
    std::string longest(70, 'W');
    std::vector<int> keys =
        FormWithoutCopy() + Keys({"PAY TO THE ORDER OF", kKeyEnter, kKeyEnter, longest.c_str(),
                                  kKeyEnter, kKeyCtrlF, kKeyEsc, 'N'});
    EXPECT_EQ(RunScripted(keys), 0);
    std::string expected = "PAY TO THE ORDER OF\r\n\n" + longest + "\r\n\f";
    EXPECT_TRUE(printer.WaitForBytes(expected.size(), kArrivalLimitMs));
    EXPECT_EQ(printer.Received(), expected);
    EXPECT_EQ(printer.Connections(), 1);
}

TEST_P(PrinterSocket, APrinterThatClosesBetweenLinesGetsTheNextLineOnANewConnection) {
    LoopbackPrinter printer;
    printer.CloseAt(std::string("FIRST\r\n").size());
    ResetScenario();
    ConfigurePrinter(SettingFor(printer.Target()));
    std::vector<int> first = FormWithoutCopy() + Keys({"FIRST", kKeyEnter});
    std::vector<int> keys = first + Keys({"SECOND", kKeyEnter, "THIRD", kKeyEnter, kKeyEsc, 'N'});
    bool closed = false;
    int status = RunScriptedWithPauses(
        keys,
        {{first.size(), [&] { closed = printer.WaitForEndedConnections(1, kArrivalLimitMs); }}});
    EXPECT_TRUE(closed);
    EXPECT_EQ(status, 0);
    std::string expected = "FIRST\r\nSECOND\r\nTHIRD\r\n";
    EXPECT_TRUE(printer.WaitForBytes(expected.size(), kArrivalLimitMs));
    EXPECT_EQ(printer.Received(), expected);
    EXPECT_EQ(printer.Connections(), 2);
}

// The calibration page is a run of its own: it too ends only once the
// printer has acknowledged the page, so a reset after the last byte is a
// write fault, not a page reported printed.
TEST_P(PrinterSocket, ACalibrationPageResetAfterItsLastByteIsAWriteFault) {
    std::string page;
    for (int line = 1; line <= 3; ++line)
        page += std::string(CalibrationLine(line).View()) + "\r\n";
    page += "\f";
    LoopbackPrinter printer;
    printer.ResetAt(page.size());
    ResetScenario();
    ConfigurePrinter(SettingFor(printer.Target()));
    EXPECT_EQ(RunCalibration(&scriptedConsoleDevice, 3), 160);
    EXPECT_NE(ScreenText().find("Runtime error 160 at 0002:0050."), std::string::npos)
        << ScreenText();
    EXPECT_EQ(printer.Received(), page);
}

TEST_P(PrinterSocket, APrinterThatResetsMidLineEndsTheProgramWithAWriteFault) {
    LoopbackPrinter printer;
    std::string line(60, 'R');
    printer.ResetAt(20);
    ResetScenario();
    ConfigurePrinter(SettingFor(printer.Target()));
    std::vector<int> first = FormWithoutCopy() + Keys({line.c_str(), kKeyEnter});
    std::vector<int> keys = first + Keys({"SECOND", kKeyEnter, "THIRD", kKeyEnter, kKeyEsc, 'N'});
    bool reset = false;
    int status = RunScriptedWithPauses(
        keys,
        {{first.size(), [&] { reset = printer.WaitForEndedConnections(1, kArrivalLimitMs); }}});
    EXPECT_TRUE(reset);
    EXPECT_EQ(status, 160);
    EXPECT_NE(ScreenText().find("Runtime error 160 at 0002:0020."), std::string::npos)
        << ScreenText();
    EXPECT_EQ(printer.Received(), line.substr(0, 20));
    EXPECT_EQ(printer.Connections(), 1) << "no line is sent again on a new connection";
}

TEST_P(PrinterSocket, APrinterThatRefusesIsNotSelectedUntilItListens) {
    LoopbackPrinter printer(false);
    ResetScenario();
    ConfigurePrinter(SettingFor(printer.Target()));
    std::string promptRow;
    std::vector<int> keys =
        Keys({'C'}) + FormWithoutCopy() + Keys({"ON AT LAST", kKeyEnter, kKeyEsc, 'N'});
    int status = RunScriptedWithPauses(keys, {{0, [&] {
                                                   promptRow = ScreenRow(2);
                                                   printer.Listen();
                                               }}});
    EXPECT_EQ(status, 0);
    EXPECT_NE(promptRow.find("PRINTER NOT ON"), std::string::npos);
    EXPECT_TRUE(printer.WaitForBytes(12, kArrivalLimitMs));
    EXPECT_EQ(printer.Received(), "ON AT LAST\r\n");
}

// A printer that drops the connection (a reset) after taking the last
// line, instead of closing it, has not printed it: the form's end says so
// before the another-form question, and the copy file holds the line.
TEST_P(PrinterSocket, AResetAfterTheLastLineIsAWriteFaultBeforeTheNextForm) {
    const std::string line = "PAY TO THE ORDER OF";
    for (size_t resetAt : {size_t{5}, line.size() + 2}) {
        LoopbackPrinter printer;
        printer.ResetAt(resetAt);
        TempFolder folder;
        ResetScenario();
        ConfigurePrinter(SettingFor(printer.Target()));
        std::vector<int> keys =
            FormCopiedTo(folder.File("copy.txt")) + Keys({line.c_str(), kKeyEnter, kKeyEsc, 'N'});
        EXPECT_EQ(RunScripted(keys), 160) << resetAt;
        EXPECT_NE(ScreenText().find("Runtime error 160 at 0002:0050."), std::string::npos)
            << ScreenText();
        EXPECT_EQ(ScreenText().find("ANOTHER FORM"), std::string::npos) << ScreenText();
        EXPECT_EQ(printer.Received(), (line + "\r\n").substr(0, resetAt));
        // The Esc's empty return is copied too.
        EXPECT_EQ(FileText(folder.File("copy.txt")), line + "\r\n\r\n");
    }
}

// A healthy printer sees the form end with our close and closes its end;
// the next form comes on a new connection.
TEST_P(PrinterSocket, EveryFormEndsWithACleanCloseFromBothEnds) {
    LoopbackPrinter printer;
    ResetScenario();
    ConfigurePrinter(SettingFor(printer.Target()));
    std::vector<int> keys = FormWithoutCopy() + Keys({"ONE", kKeyEnter, kKeyEsc, 'Y'}) +
                            FormWithoutCopy() + Keys({"TWO", kKeyEnter, kKeyEsc, 'N'});
    EXPECT_EQ(RunScripted(keys), 0);
    EXPECT_EQ(printer.Received(), "ONE\r\nTWO\r\n");
    EXPECT_EQ(printer.Connections(), 2);
    EXPECT_TRUE(printer.WaitForEndedConnections(2, kArrivalLimitMs));
}

// A printer that takes the bytes but never closes after our close: the
// form ends once the answer limit has passed.
TEST_P(PrinterSocket, APrinterThatNeverClosesItsEndIsLeftAfterTheAnswerLimit) {
    LoopbackPrinter printer;
    printer.ReadNothing();
    ResetScenario();
    ConfigurePrinter(SettingFor(printer.Target()));
    {
        ValueGuard answerLimit(printerAnswerLimitMs, 50);
        EXPECT_EQ(RunScripted(FormWithoutCopy() + Keys({"KEPT", kKeyEnter, kKeyEsc, 'N'})), 0);
    }
    EXPECT_EQ(printer.Unread(), 6u);
}

// A printer that stops taking bytes: at most the line being sent waits in
// the kernel, every line before it is with the printer, and the wait for
// the acknowledgement blocks until Ctrl-Break or a termination signal,
// which end the program as they would at a key read.
TEST_P(PrinterSocket, APrinterThatNeverReadsBlocksUntilANote) {
    struct Case {
        int signalNumber;
        int status;
        const char* message;
    };
    for (const Case& c : {Case{SIGINT, 255, "^C"}, Case{SIGTERM, 143, ""}, Case{SIGHUP, 129, ""}}) {
        LoopbackPrinter printer;
        printer.ReadNothing();
        TempFolder folder;
        ResetScenario();
        ConfigurePrinter(SettingFor(printer.Target()));
        NotingSignalHandlers handlers;
        pthread_t self = pthread_self();
        pid_t waiter = CurrentThreadId();
        bool blocked = false;
        // The counters row as the screen showed it last (a plain array: it
        // is read from the other thread).
        static char shownCounters[96];
        ConsoleDevice showing = scriptedConsoleDevice;
        showing.present = [] {
            std::snprintf(shownCounters, sizeof shownCounters, "%s", ScreenRow(2).c_str());
        };
        std::string shownAtBlock;
        size_t copiedAtBlock = 0;
        std::string copyPath = folder.File("copy.txt");
        // Once the printer holds bytes and the program waits on it again;
        // the screen and the copy file as two looks in a row saw them.
        std::thread signaller = ActWhenPolling(
            "socket:",
            [&, self, waiter] {
                // Unread counts from the accepted connection, which the
                // printer's thread may take a while to accept.
                for (int tries = 0; tries < 2500 && printer.Unread() == 0; ++tries)
                    poll(nullptr, 0, 2);
                for (int tries = 0; tries < 20; ++tries) {
                    WaitUntilPollingOn(waiter, "socket:", 100);
                    std::string shown = shownCounters;
                    size_t copiedLines = LinesOf(FileText(copyPath)).size();
                    WaitUntilPollingOn(waiter, "socket:", 100);
                    bool steady =
                        shown == shownCounters && copiedLines == LinesOf(FileText(copyPath)).size();
                    shownAtBlock = shown;
                    copiedAtBlock = copiedLines;
                    if (steady) break;
                }
                pthread_kill(self, c.signalNumber);
            },
            &blocked);
        // 6 KB: more than a never-reading printer's receive buffer.
        ScriptKeys(FormCopiedTo(copyPath) + NumberedLines(100, 60) + Keys({kKeyEsc, 'N'}));
        int status = RunProgram(&showing);
        signaller.join();
        EXPECT_TRUE(blocked) << "the program never blocked on the printer";
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(programEndMessage.View(), c.message);
        // Lines finished before the block are in the copy file; only the last
        // of them may still wait unacknowledged in the kernel.
        std::string copied = FileText(folder.File("copy.txt"));
        EXPECT_LT(LinesOf(copied).size(), 100u);
        long apart = static_cast<long>(copied.size()) - static_cast<long>(printer.Unread());
        EXPECT_LE(std::labs(apart), 62)
            << copied.size() << " bytes copied, " << printer.Unread() << " with the printer";
        // The screen showed the Enter the program is blocked in: the line
        // being printed counted, after those copied.
        std::string counted = "LINE NO. =" + std::to_string(copiedAtBlock + 2) + " ";
        EXPECT_NE(shownAtBlock.find(counted), std::string::npos) << shownAtBlock;
        close(formState.copyFile.fd);
        formState.copyFile.fd = -1;
    }
}

// A termination signal and the printer's reset at about the same time,
// while the program waits for an acknowledgement: the end is the one that
// came first, the write fault with its message or 143 without one, and
// never anything else.
TEST_P(PrinterSocket, ASignalDuringAFailingWriteEndsWithOneOfTheTwo) {
    for (bool resetFirst : {true, false}) {
        LoopbackPrinter printer;
        printer.ReadNothing();
        ResetScenario();
        ConfigurePrinter(SettingFor(printer.Target()));
        NotingSignalHandlers handlers;
        pthread_t self = pthread_self();
        bool blocked = false;
        std::thread both = ActWhenPolling(
            "socket:",
            [&printer, self, resetFirst] {
                if (resetFirst) printer.ResetNow();
                pthread_kill(self, SIGTERM);
                if (!resetFirst) printer.ResetNow();
            },
            &blocked);
        int status = RunScripted(FormWithoutCopy() + NumberedLines(100, 60) + Keys({kKeyEsc, 'N'}));
        both.join();
        EXPECT_TRUE(blocked);
        if (status == 160) {
            EXPECT_EQ(programEndMessage.View().substr(0, 25), "Runtime error 160 at 0002");
        } else {
            EXPECT_EQ(status, 143) << resetFirst;
            EXPECT_TRUE(programEndMessage.Empty()) << programEndMessage.View();
        }
    }
}

// A printer that closes the connection after each line while lines come
// fast: each line is sent on a connection seen open after the one before
// was acknowledged, and a close with lines unread is a write fault; never
// a line missing in silence, never one twice.
TEST_P(PrinterSocket, APrinterThatClosesAfterEachLineLosesNoLineInSilence) {
    for (int round = 0; round < 5; ++round) {
        LoopbackPrinter printer;
        printer.CloseAfterEachLine();
        TempFolder folder;
        ResetScenario();
        ConfigurePrinter(SettingFor(printer.Target()));
        int status = RunScripted(FormCopiedTo(folder.File("copy.txt")) + NumberedLines(30) +
                                 Keys({kKeyEsc, 'N'}));
        std::vector<std::string> copied = LinesOf(FileText(folder.File("copy.txt")));
        // The printer's thread reads a byte at a time and may lag behind.
        size_t all = 0;
        for (int n = 1; n <= 30; ++n)
            all += ("LINE " + std::to_string(n) + "\r\n").size();
        if (status == 0) printer.WaitForBytes(all, kArrivalLimitMs);
        printer.WaitForEndedConnections(printer.Connections(), kArrivalLimitMs);
        std::vector<std::string> printed = LinesOf(printer.Received());
        // Printed: the copied lines from the first, in order, each once.
        ASSERT_LE(printed.size(), copied.size());
        EXPECT_TRUE(std::equal(printed.begin(), printed.end(), copied.begin()))
            << printer.Received();
        if (status == 0) {
            // Every line, and the copy's last is the Esc's empty one, unprinted.
            EXPECT_EQ(printed.size(), 30u) << "a line was lost in silence";
            EXPECT_EQ(copied.size(), 31u);
        } else {
            EXPECT_EQ(status, 160);
            EXPECT_NE(ScreenText().find("Runtime error 160 at 0002:00"), std::string::npos)
                << ScreenText();
        }
    }
}

}  // namespace
