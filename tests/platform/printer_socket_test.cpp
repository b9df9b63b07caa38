// The whole program printing to a raw TCP printer on loopback: lines arrive
// whole and in order, a printer that closes an idle connection gets the
// next line on a new one, and a reset ends the program with a write fault.
#include <gtest/gtest.h>

#include <string>

#include "platform/printer.h"
#include "printer_loopback.h"
#include "scenario.h"

namespace {

// Scripted keys run through the program, then a LoopbackPrinter's record of bytes and connections
// is compared with what the keys should produce. The printer's behaviour is set first, then
// ResetScenario, ConfigurePrinter and the run. Where the printer must act at a given point of the
// typing, a pause callback tied to a key index does it before that key is read. Tests that expect
// a full text wait for its length before they compare, for at most kArrivalLimitMs.
constexpr int kArrivalLimitMs = 5000;

TEST(PrinterSocket, LinesArriveWholeAndInOrderOnOneConnection) {
    LoopbackPrinter printer;
    ResetScenario();
    ConfigurePrinter(SettingFor(printer.Target()));
    std::string longest(70, 'W');
    std::vector<int> keys =
        FormWithoutCopy() + Keys({"PAY TO THE ORDER OF", kKeyEnter, kKeyEnter, longest.c_str(),
                                  kKeyEnter, kKeyCtrlF, kKeyEsc, 'N'});
    EXPECT_EQ(RunScripted(keys), 0);
    // Enter on an empty form line sends a bare LF, not CR LF, and Ctrl-F sends the form feed, so
    // the total is 19 + 2 + 1 + 70 + 2 + 1 = 95 bytes.
    std::string expected = "PAY TO THE ORDER OF\r\n\n" + longest + "\r\n\f";
    EXPECT_TRUE(printer.WaitForBytes(expected.size(), kArrivalLimitMs));
    EXPECT_EQ(printer.Received(), expected);
    EXPECT_EQ(printer.Connections(), 1);
}

TEST(PrinterSocket, APrinterThatClosesBetweenLinesGetsTheNextLineOnANewConnection) {
    LoopbackPrinter printer;
    printer.CloseAt(std::string("FIRST\r\n").size());
    ResetScenario();
    ConfigurePrinter(SettingFor(printer.Target()));
    std::vector<int> first = FormWithoutCopy() + Keys({"FIRST", kKeyEnter});
    std::vector<int> keys = first + Keys({"SECOND", kKeyEnter, "THIRD", kKeyEnter, kKeyEsc, 'N'});
    bool closed = false;
    // The index first.size() is the S of SECOND, so typing resumes only after the printer has
    // ended the connection that took FIRST. SECOND and THIRD then share the second connection.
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

TEST(PrinterSocket, APrinterThatResetsMidLineEndsTheProgramWithAWriteFault) {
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
    // This flag is set only if the program was still reading keys after the first line, so the
    // fault must surface later than that line's Enter.
    EXPECT_TRUE(reset);
    EXPECT_EQ(status, 160);
    EXPECT_NE(ScreenText().find("Runtime error 160 at 0002:0020."), std::string::npos)
        << ScreenText();
    EXPECT_EQ(printer.Received(), line.substr(0, 20));
    EXPECT_EQ(printer.Connections(), 1) << "no line is sent again on a new connection";
}

TEST(PrinterSocket, APrinterThatRefusesIsNotSelectedUntilItListens) {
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
    // ON AT LAST is 10 characters, and CR LF makes 12.
    EXPECT_TRUE(printer.WaitForBytes(12, kArrivalLimitMs));
    EXPECT_EQ(printer.Received(), "ON AT LAST\r\n");
}

}  // namespace
