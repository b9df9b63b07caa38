// The printer stream: what each call hands to the device, and when.
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/printer.h"
#include "scenario.h"

namespace {

// These tests look at the stream from two sides: direct PrintLine and PrintByte calls counted by
// scriptedPrinter, and whole runs or direct calls whose output lands in a file in a TempFolder. A
// setting for a file is parsed from its path and configured before the printer is opened. Here the
// counters show that one call makes one finish, whether it sends a line or a single byte.
TEST(PrinterStream, EveryCallReachesTheDeviceBeforeItReturns) {
    ResetScenario();
    OpenPrinter();
    Text255 empty;
    PrintLine(empty);
    EXPECT_EQ(PrintedBytes(), "\r\n") << "an empty text still sends CR LF";
    EXPECT_EQ(scriptedPrinter.finishes, 1);
    PrintByte(12);
    EXPECT_EQ(PrintedBytes(), "\r\n\f");
    EXPECT_EQ(scriptedPrinter.finishes, 2);
}

TEST(PrinterStream, ALongLineGoesOutWholeInPiecesOfTheBuffer) {
    ResetScenario();
    OpenPrinter();
    std::string longest(255, 'L');
    Text255 line(longest);
    PrintLine(line);
    EXPECT_EQ(PrintedBytes(), longest + "\r\n");
    // The 255 characters and CR LF make 257 bytes: 128 characters, then 127 with the CR, then the
    // LF alone. The pieces still share one finish.
    EXPECT_EQ(scriptedPrinter.writes, 3) << "128 + 128 + 1 bytes";
    EXPECT_EQ(scriptedPrinter.finishes, 1);
}

TEST(PrinterStream, AFilePrinterAppendsAndReadsReady) {
    TempFolder folder;
    std::string path = folder.File("printout.txt");
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("EARLIER\r\n", f);
    std::fclose(f);

    ResetScenario();
    PrinterSetting setting{};
    ASSERT_TRUE(ParsePrinterTarget(path.c_str(), &setting));
    ConfigurePrinter(setting);
    EXPECT_EQ(
        RunScripted(FormWithoutCopy() + Keys({"NEW LINE", kKeyEnter, kKeyCtrlF, kKeyEsc, 'N'})), 0);
    EXPECT_EQ(FileText(path), "EARLIER\r\nNEW LINE\r\n\f");
    EXPECT_EQ(QueryPrinterStatus(0), kStatusReady);
}

TEST(PrinterStream, APrinterThatTakesBytesAtOnceDrawsNothingFirst) {
    // A regular file never waits, nor does the scripted printer: a line,
    // a form feed, the end of a form and the status look draw nothing.
    TempFolder folder;
    std::string path = folder.File("printout.txt");
    for (bool file : {false, true}) {
        SCOPED_TRACE(file ? "file" : "scripted printer");
        StartConsoleScenario();
        if (file) {
            PrinterSetting setting{};
            ASSERT_TRUE(ParsePrinterTarget(path.c_str(), &setting));
            ConfigurePrinter(setting);
        }
        OpenPrinter();
        // The count is taken after OpenPrinter, so whatever the open itself draws does not matter.
        int before = scripted.presents;
        PrintLine(Text255(std::string("PAID")));
        PrintByte(12);
        EndPrinterForm();
        QueryPrinterStatus(0);
        EXPECT_EQ(scripted.presents, before);
    }
    // Only the second pass of the loop prints to the file, so PAID appears once.
    EXPECT_EQ(FileText(path), "PAID\r\n\f");
}

TEST(PrinterStream, AFilePrinterInAMissingDirectoryFailsAtTheOpen) {
    TempFolder folder;
    ResetScenario();
    PrinterSetting setting{};
    std::string path = folder.File("missing/printout.txt");
    // Parsing accepts a path whose directory is missing; the error comes from the open, as
    // 0002:0010 shows.
    ASSERT_TRUE(ParsePrinterTarget(path.c_str(), &setting));
    ConfigurePrinter(setting);
    EXPECT_EQ(RunScripted(FormWithoutCopy()), 3);
    EXPECT_EQ(ScreenRow(1), "Runtime error 003 at 0002:0010.");
}

}  // namespace
