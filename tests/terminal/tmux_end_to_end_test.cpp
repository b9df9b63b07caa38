// The real program in a real terminal: penwick under tmux, driven by keys,
// read back from the pane, for each terminal type; every kind of end leaves
// the terminal as it was and a shell that works.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "blocked_wait.h"
#include "printer_loopback.h"
#include "tmux_pane.h"

namespace {

constexpr char kTitle[] = "PENWICK: A Typewriter Program (Plus)";
constexpr char kCopyQuestion[] = "Do you want the output to go also to a File?";
constexpr char kFooter[] = "Press <F1> for HELP";

class TmuxEndToEnd : public ::testing::TestWithParam<const char*> {
  protected:
    // Past the title and the ready printer to the first line of a form.
    static void ReachTheForm(const TmuxPane& pane) {
        ASSERT_TRUE(pane.WaitFor(kTitle)) << pane.Screen();
        ASSERT_TRUE(pane.WaitFor(kCopyQuestion)) << pane.Screen();
        pane.Keys("N");
        ASSERT_TRUE(pane.WaitFor(kFooter)) << pane.Screen();
    }
    // Row 1..25 of the pane.
    static std::string Row(const TmuxPane& pane, int row) {
        std::istringstream lines(pane.Screen());
        std::string line;
        for (int i = 1; i <= row && std::getline(lines, line); ++i) {
        }
        return line;
    }
};

TEST_P(TmuxEndToEnd, TypingPrintingHelpAndTheNormalEnd) {
    TmuxPane pane(GetParam());
    ASSERT_TRUE(pane.started);
    ReachTheForm(pane);

    // Backspace rubs out; F2..F10 insert 2..10 blanks.
    pane.Text("Hellp");
    pane.Keys("BSpace");
    pane.Text("o");
    for (int n = 2; n <= 10; ++n) {
        pane.Keys("F" + std::to_string(n));
        pane.Text(std::string(1, static_cast<char>('a' + n)));
    }
    std::string typed = "Hello";
    for (int n = 2; n <= 10; ++n)
        typed += std::string(static_cast<size_t>(n), ' ') + static_cast<char>('a' + n);
    ASSERT_TRUE(pane.WaitFor(typed)) << pane.Screen();
    EXPECT_EQ(Row(pane, 16), typed);
    EXPECT_EQ(pane.Format("#{cursor_x},#{cursor_y}"), std::to_string(typed.size()) + ",15");

    // F1: the help screen with its frame, in the highlight colour.
    pane.Keys("F1");
    ASSERT_TRUE(pane.WaitFor("Brief Reminders about using PENWICK:")) << pane.Screen();
    std::string help = pane.Screen(true);
    EXPECT_NE(help.find("\u2554\u2550\u2550"), std::string::npos) << help;
    EXPECT_NE(help.find("\u255d"), std::string::npos) << help;
    bool sixteen = std::string(GetParam()) != "screen";
    // Yellow (PC 14): bright yellow where there are 16 colours, else bold yellow.
    EXPECT_NE(help.find(sixteen ? "\x1b[93m" : "\x1b[1m"), std::string::npos) << help;
    if (!sixteen) {
        EXPECT_NE(help.find("33m"), std::string::npos) << help;
    }
    pane.Keys("q");
    ASSERT_TRUE(pane.WaitFor(kFooter)) << pane.Screen();
    ASSERT_TRUE(pane.WaitFor(typed)) << pane.Screen();

    pane.Keys("Enter");
    ASSERT_TRUE(pane.WaitFor("LINE NO. =2")) << pane.Screen();

    // Alt-C at the amount prompt reads as 0 and 46, the point.
    pane.Keys("C-n");
    ASSERT_TRUE(pane.WaitFor("ENTER AMOUNT:")) << pane.Screen();
    pane.Text("12");
    pane.Keys("M-c");
    pane.Text("5");
    ASSERT_TRUE(pane.WaitFor("ENTER AMOUNT: 12.5")) << pane.Screen();
    pane.Keys("Enter");
    ASSERT_TRUE(pane.WaitFor("50/100")) << pane.Screen();
    pane.Keys("Enter");
    ASSERT_TRUE(pane.WaitFor("LINE NO. =3")) << pane.Screen();

    pane.Escape();
    ASSERT_TRUE(pane.WaitFor("DO YOU WISH TO DO ANOTHER FORM?")) << pane.Screen();
    pane.Keys("n");
    pane.ExpectEndWith(0);
    std::string printed = FileText(pane.printout);
    EXPECT_EQ(printed.substr(0, typed.size() + 2), typed + "\r\n");
    EXPECT_NE(printed.find("50/100\r\n"), std::string::npos) << printed;
}

TEST_P(TmuxEndToEnd, ShrinkingShowsTheNoticeAndGrowingBringsTheScreenBack) {
    TmuxPane pane(GetParam());
    ASSERT_TRUE(pane.started);
    ReachTheForm(pane);
    pane.Text("PAY TO");
    ASSERT_TRUE(pane.WaitFor("PAY TO")) << pane.Screen();
    pane.Tmux("resize-window -x 60 -y 20");
    ASSERT_TRUE(pane.WaitFor("PENWICK needs a terminal of at least 80 x 24 (this one is 60"))
        << pane.Screen();
    EXPECT_EQ(pane.Screen().find(kFooter), std::string::npos);
    pane.Text(" ME");  // typed while too small: kept for when the screen is back
    pane.Tmux("resize-window -x 80 -y 25");
    ASSERT_TRUE(pane.WaitFor("PAY TO ME")) << pane.Screen();
    EXPECT_NE(pane.Screen().find(kFooter), std::string::npos) << pane.Screen();
    EXPECT_EQ(pane.Screen().find("needs a terminal"), std::string::npos) << pane.Screen();
    pane.Keys("Enter");
    pane.Escape();
    ASSERT_TRUE(pane.WaitFor("DO YOU WISH TO DO ANOTHER FORM?")) << pane.Screen();
    pane.Keys("n");
    pane.ExpectEndWith(0);
}

TEST_P(TmuxEndToEnd, FailureEndsWithItsNumberAndTheMessageStaysReadable) {
    TmuxPane pane(GetParam());
    ASSERT_TRUE(pane.started);
    ASSERT_TRUE(pane.WaitFor(kCopyQuestion)) << pane.Screen();
    pane.Keys("Y");
    pane.Text("/no-such-folder-penwick/copy.txt");
    pane.Keys("Enter");
    pane.ExpectEndWith(3);
    EXPECT_NE(pane.Screen().find("Runtime error 003 at "), std::string::npos) << pane.Screen();
    // Then, on standard error in the restored terminal, what it means (the
    // line wraps: -J joins it again).
    std::string joined = pane.Tmux("capture-pane -p -J").output;
    EXPECT_NE(joined.find("penwick: cannot create the copy file "
                          "\"/no-such-folder-penwick/copy.txt\": the folder "
                          "\"/no-such-folder-penwick\" does not exist"),
              std::string::npos)
        << joined;
}

TEST_P(TmuxEndToEnd, ACopyToStandardOutputThatIsTheTerminalIsDrawnOnTheScreen) {
    TmuxPane pane(GetParam());
    ASSERT_TRUE(pane.started);
    ASSERT_TRUE(pane.WaitFor(kCopyQuestion)) << pane.Screen();
    pane.Keys("Y");
    ASSERT_TRUE(pane.WaitFor("Please Enter The Path")) << pane.Screen();
    pane.Keys("Enter");  // the empty path: standard output, here the terminal itself
    ASSERT_TRUE(pane.WaitFor("FILE BEING WRITTEN TO:")) << pane.Screen();
    pane.Text("COPIED");
    pane.Keys("Enter");
    ASSERT_TRUE(pane.WaitFor("LINE NO. =2")) << pane.Screen();
    // Written at the cursor, where the typing row was just emptied.
    EXPECT_EQ(Row(pane, 16), "COPIED");
    pane.Escape();
    ASSERT_TRUE(pane.WaitFor("DO YOU WISH TO DO ANOTHER FORM?")) << pane.Screen();
    pane.Keys("n");
    pane.ExpectEndWith(0);
    EXPECT_EQ(FileText(pane.printout), "COPIED\r\n");
}

TEST_P(TmuxEndToEnd, TheRealProgramPrintsThroughACupsQueue) {
    if (!PrivateCupsd::Available()) GTEST_SKIP() << "cupsd is not installed";
    LoopbackPrinter device;
    PrivateCupsd cupsd;  // sets CUPS_SERVER, which the pane inherits
    ASSERT_TRUE(cupsd.Started()) << cupsd.Problem();
    ASSERT_TRUE(cupsd.AddRawQueue("impact", device.Target())) << cupsd.ErrorLog();
    TmuxPane pane(GetParam(), "--printer cups:impact");
    ASSERT_TRUE(pane.started);
    ReachTheForm(pane);
    pane.Text("SPOOLED LINE");
    pane.Keys("Enter");
    EXPECT_TRUE(device.WaitForBytes(14, 15000)) << device.Received() << cupsd.ErrorLog();
    EXPECT_EQ(device.Received(), "SPOOLED LINE\r\n");
    pane.Escape();
    ASSERT_TRUE(pane.WaitFor("DO YOU WISH TO DO ANOTHER FORM?")) << pane.Screen();
    pane.Keys("n");
    pane.ExpectEndWith(0);
}

TEST_P(TmuxEndToEnd, EscAtThePrinterPromptEndsWithStatus0) {
    // A printer that refuses the connection reads as not selected.
    TmuxPane pane(GetParam(), "--printer socket://127.0.0.1:1");
    ASSERT_TRUE(pane.started);
    ASSERT_TRUE(pane.WaitFor("********** PRINTER NOT ON **********")) << pane.Screen();
    EXPECT_EQ(Row(pane, 4), " Turn Printer On and Press C (for Continue) OR Press <Esc> to Quit.");
    EXPECT_EQ(pane.Format("#{cursor_x},#{cursor_y}"), "0,4");
    pane.Keys("c");  // still not ready: the prompt comes back
    ASSERT_TRUE(pane.WaitFor("PRINTER NOT ON")) << pane.Screen();
    pane.Escape();
    pane.ExpectEndWith(0);
}

TEST_P(TmuxEndToEnd, TheScreenIsShownBeforeAPrinterThatBlocks) {
    // A printer that takes nothing: a pipe that is full and never read.
    char folderTemplate[] = "/tmp/penwick-fifo-XXXXXX";
    std::string folder = mkdtemp(folderTemplate);
    std::string fifo = folder + "/printer";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    int filler = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ASSERT_GE(filler, 0);
    std::string block(4096, 'F');
    size_t filled = 0;
    for (ssize_t n = 0; (n = write(filler, block.data(), block.size())) > 0;)
        filled += static_cast<size_t>(n);
    close(filler);
    {
        TmuxPane pane(GetParam(), "--printer " + Quote(fifo));
        ASSERT_TRUE(pane.started);
        ReachTheForm(pane);
        pane.Text("BLOCKED LINE");
        ASSERT_TRUE(pane.WaitFor("BLOCKED LINE")) << pane.Screen();
        pane.Keys("Enter");
        // While the write waits: the new counter and an empty typing row.
        ASSERT_TRUE(pane.WaitFor("LINE NO. =2")) << pane.Screen();
        EXPECT_EQ(Row(pane, 16), "");
        EXPECT_EQ(pane.Format("#{cursor_x},#{cursor_y}"), "0,15");
        // Still blocked: the pipe holds only what filled it.
        int queued = 0;
        EXPECT_EQ(ioctl(reader, FIONREAD, &queued), 0);
        EXPECT_EQ(static_cast<size_t>(queued), filled);
        std::string printed;
        char buffer[65536];
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (printed.size() < filled + 14 && std::chrono::steady_clock::now() < deadline) {
            ssize_t n = read(reader, buffer, sizeof buffer);
            if (n > 0) {
                printed.append(buffer, static_cast<size_t>(n));
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));  // between polls
            }
        }
        ASSERT_EQ(printed.size(), filled + 14);
        EXPECT_EQ(printed.substr(filled), "BLOCKED LINE\r\n");
        pane.Escape();
        ASSERT_TRUE(pane.WaitFor("DO YOU WISH TO DO ANOTHER FORM?")) << pane.Screen();
        pane.Keys("n");
        pane.ExpectEndWith(0);
    }
    close(reader);
    std::filesystem::remove_all(folder);
}

TEST_P(TmuxEndToEnd, APasteIsPrintedWholeAndTheScreenShowsItsEnd) {
    TmuxPane pane(GetParam());
    ASSERT_TRUE(pane.started);
    ReachTheForm(pane);
    std::string paste;
    std::string printed;
    for (int line = 0; line < 40; ++line) {
        std::string text;
        for (int i = 0; i < 50; ++i)
            text.push_back(static_cast<char>('A' + (line + i) % 26));
        paste += text + "\n";  // paste-buffer sends each line end as CR, as a terminal does
        printed += text + "\r\n";
    }
    std::ofstream(pane.folder + "/paste.txt") << paste;
    pane.Tmux("load-buffer " + Quote(pane.folder + "/paste.txt") + " \\; paste-buffer");
    ASSERT_TRUE(pane.WaitFor("LINE NO. =41")) << pane.Screen();
    EXPECT_EQ(Row(pane, 16), "");
    EXPECT_EQ(pane.Format("#{cursor_x},#{cursor_y}"), "0,15");
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (FileText(pane.printout).size() < printed.size() &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));  // between polls
    EXPECT_EQ(FileText(pane.printout), printed);
    pane.Escape();
    ASSERT_TRUE(pane.WaitFor("DO YOU WISH TO DO ANOTHER FORM?")) << pane.Screen();
    pane.Keys("n");
    pane.ExpectEndWith(0);
}

TEST_P(TmuxEndToEnd, CtrlBackslashIsCtrlBreak) {
    TmuxPane pane(GetParam());
    ASSERT_TRUE(pane.started);
    ReachTheForm(pane);
    pane.Text("abc");
    pane.Keys("C-\\\\");
    pane.ExpectEndWith(255);
    EXPECT_NE(pane.Screen().find("^C"), std::string::npos) << pane.Screen();
}

TEST_P(TmuxEndToEnd, HeldPagesPrintAtTheFormsEndAndCtrlBreakDropsTheHeldOne) {
    TmuxPane pane(GetParam(), "--page");
    ASSERT_TRUE(pane.started);
    ReachTheForm(pane);
    pane.Text("FIRST PAGE");
    pane.Keys("Enter");
    ASSERT_TRUE(pane.WaitFor("LINE NO. =2")) << pane.Screen();
    EXPECT_EQ(FileText(pane.printout), "") << "the page is held";
    pane.Escape();
    ASSERT_TRUE(pane.WaitFor("DO YOU WISH TO DO ANOTHER FORM?")) << pane.Screen();
    EXPECT_EQ(FileText(pane.printout), "FIRST PAGE\r\n");
    pane.Keys("Y");
    ASSERT_TRUE(pane.WaitFor(kCopyQuestion)) << pane.Screen();
    pane.Keys("N");
    ASSERT_TRUE(pane.WaitFor(kFooter)) << pane.Screen();
    pane.Text("DROPPED");
    pane.Keys("Enter");
    ASSERT_TRUE(pane.WaitFor("LINE NO. =2")) << pane.Screen();
    pane.Keys("C-\\\\");
    pane.ExpectEndWith(255);
    EXPECT_EQ(FileText(pane.printout), "FIRST PAGE\r\n");
}

TEST_P(TmuxEndToEnd, TerminationSignalsEndWith128PlusTheirNumber) {
    for (int signalNumber : {SIGTERM, SIGHUP}) {
        TmuxPane pane(GetParam());
        ASSERT_TRUE(pane.started);
        ReachTheForm(pane);
        ASSERT_GT(pane.ProgramPid(), 0);
        kill(pane.ProgramPid(), signalNumber);
        pane.ExpectEndWith(128 + signalNumber);
    }
}

// A socket printer that resets the connection after taking the last line
// has not printed it: 160 before the another-form question, with the
// message said again in the shell and the terminal given back.
TEST_P(TmuxEndToEnd, APrinterResetAfterTheLastLineEndsWithAWriteFault) {
    LoopbackPrinter printer;
    printer.ResetAt(5);
    TmuxPane pane(GetParam(), "--printer " + printer.Target());
    ASSERT_TRUE(pane.started);
    ReachTheForm(pane);
    pane.Text("PAY TO THE ORDER OF");
    pane.Keys("Enter");
    ASSERT_TRUE(pane.WaitFor("LINE NO. =2")) << pane.Screen();
    pane.Escape();  // the end of the form: no question comes
    pane.ExpectEndWith(160);
    EXPECT_NE(pane.Screen().find("Runtime error 160 at 0002:0050."), std::string::npos)
        << pane.Screen();
    EXPECT_EQ(pane.Screen().find("ANOTHER FORM"), std::string::npos) << pane.Screen();
    EXPECT_EQ(printer.Received(), "PAY T");
}

// A socket printer that takes no more bytes: the program blocks on it with
// the lines before it copied, and Ctrl-Break, SIGTERM and SIGHUP end it as
// they would at a key read, giving the terminal back.
TEST_P(TmuxEndToEnd, APrinterThatStopsReadingBlocksOnlyUntilBreakOrASignal) {
    struct Case {
        int signalNumber;  // 0: Ctrl-Break from the keyboard
        int status;
    };
    for (const Case& c : {Case{0, 255}, Case{SIGTERM, 143}, Case{SIGHUP, 129}}) {
        LoopbackPrinter printer;
        printer.ReadNothing();
        TmuxPane pane(GetParam(), "--printer " + printer.Target());
        ASSERT_TRUE(pane.started);
        ASSERT_TRUE(pane.WaitFor(kCopyQuestion)) << pane.Screen();
        std::string copy = pane.folder + "/copy.txt";
        pane.Keys("Y");
        pane.Text(copy);
        pane.Keys("Enter");
        ASSERT_TRUE(pane.WaitFor(kFooter)) << pane.Screen();
        // What the program does not take once blocked reaches the shell after
        // it: a comment there, from wherever the rest begins, that the line
        // feed ends (the program never gets that far).
        std::string paste;
        for (int n = 1; n <= 12; ++n)
            paste += std::string(56, '#') + "\r";
        paste += "\n";
        pane.Text(paste);
        pid_t pid = pane.ProgramPid();
        bool blocked = false;
        for (int tries = 0; tries < 100 && !blocked; ++tries)
            blocked = WaitUntilPollingOn(pid, "socket:", 100) && printer.Unread() > 0;
        ASSERT_TRUE(blocked) << pane.Screen();
        if (c.signalNumber == 0) {
            pane.Keys("C-\\\\");
        } else {
            kill(pid, c.signalNumber);
        }
        pane.ExpectEndWith(c.status);
        if (c.signalNumber == 0) {
            EXPECT_NE(pane.Screen().find("^C"), std::string::npos) << pane.Screen();
        }
        // The lines finished before the block, each whole, in order.
        std::string copied = FileText(copy);
        EXPECT_FALSE(copied.empty());
        EXPECT_EQ(copied.substr(0, 58), std::string(56, '#') + "\r\n");
        EXPECT_EQ(copied.substr(copied.size() - 2), "\r\n");
    }
}

// Keys typed ahead of an early end are dropped with it: a pasted form line
// must never reach the shell after the program as a command.
TEST_P(TmuxEndToEnd, KeysTypedAheadOfAnEarlyEndNeverReachTheShell) {
    LoopbackPrinter printer;
    printer.ReadNothing();
    TmuxPane pane(GetParam(), "--printer " + printer.Target());
    ASSERT_TRUE(pane.started);
    ReachTheForm(pane);
    // More than the program takes while blocked, so the rest waits in the
    // terminal; the last line is what a shell would run.
    std::string paste;
    for (int n = 1; n <= 60; ++n)
        paste += ": " + std::string(60, 'x') + "\r";
    paste += "echo LEAKED-$((6*7))\r";
    pane.Text(paste);
    pid_t pid = pane.ProgramPid();
    bool blocked = false;
    for (int tries = 0; tries < 100 && !blocked; ++tries)
        blocked = WaitUntilPollingOn(pid, "socket:", 100) && printer.Unread() > 0;
    ASSERT_TRUE(blocked) << pane.Screen();
    kill(pid, SIGTERM);
    pane.ExpectEndWith(143);
    EXPECT_EQ(pane.Screen().find("LEAKED-42"), std::string::npos) << pane.Screen();
}

// A scheduler that stops answering (SIGSTOP) while a line is sent: the
// program waits for it, and Ctrl-Break and SIGTERM end the wait.
TEST_P(TmuxEndToEnd, AFrozenSchedulerIsWaitedForOnlyUntilBreakOrASignal) {
    if (!PrivateCupsd::Available()) GTEST_SKIP() << "cupsd is not installed";
    for (int signalNumber : {0, SIGTERM}) {
        LoopbackPrinter device;
        PrivateCupsd cupsd;  // sets CUPS_SERVER, which the pane inherits
        ASSERT_TRUE(cupsd.Started()) << cupsd.Problem();
        ASSERT_TRUE(cupsd.AddRawQueue("impact", device.Target())) << cupsd.ErrorLog();
        TmuxPane pane(GetParam(), "--printer cups:impact");
        ASSERT_TRUE(pane.started);
        ReachTheForm(pane);
        pane.Text("NEVER SPOOLED");
        ASSERT_TRUE(pane.WaitFor("NEVER SPOOLED")) << pane.Screen();
        cupsd.Freeze();
        pane.Keys("Enter");
        bool blocked = WaitUntilPollingOn(pane.ProgramPid(), "pipe:", 5000);
        if (signalNumber == 0) {
            pane.Keys("C-\\\\");
        } else {
            kill(pane.ProgramPid(), signalNumber);
        }
        pane.ExpectEndWith(signalNumber == 0 ? 255 : 128 + signalNumber);
        cupsd.Thaw();
        EXPECT_TRUE(blocked) << pane.Screen();
    }
}

INSTANTIATE_TEST_SUITE_P(TerminalTypes, TmuxEndToEnd, ::testing::Values("tmux-256color", "screen"),
                         [](const auto& instance) {
                             std::string name = instance.param;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

// The command line, which never touches the terminal.
TEST(CommandLine, HelpVersionUsageAndNoTerminal) {
    std::string binary = PENWICK_BINARY;
    CommandResult help = RunCommand("setsid -w " + binary + " --help </dev/null");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.output.rfind("usage: penwick", 0), 0u) << help.output;
    CommandResult version = RunCommand("setsid -w " + binary + " --version </dev/null");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output.rfind("penwick ", 0), 0u) << version.output;
    CommandResult unknown = RunCommand(binary + " --frobnicate >/dev/null");
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.output.find("usage: penwick"), std::string::npos) << unknown.output;
    // No controlling terminal: a clear message and status 1 at once.
    char folderTemplate[] = "/tmp/penwick-notty-XXXXXX";
    std::string folder = mkdtemp(folderTemplate);
    CommandResult noTerminal =
        RunCommand("setsid -w " + binary + " --printer " + folder + "/printout </dev/null");
    EXPECT_EQ(noTerminal.status, 1);
    EXPECT_NE(noTerminal.output.find("/dev/tty"), std::string::npos) << noTerminal.output;
    std::filesystem::remove_all(folder);
}

}  // namespace
