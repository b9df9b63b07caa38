// Printers and files that fail the way real ones do, with the real program
// in a real terminal: a FIFO printer that is never read, one whose reader
// goes away, a copy file that is a FIFO without a reader, /dev/full, a
// dangling link, standard output closed at start, and a copy path that is
// the printer's own file. Each ends with its number and message, the
// terminal restored and every finished line in the copy file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "blocked_wait.h"
#include "printer_loopback.h"
#include "scenario.h"
#include "tmux_pane.h"

namespace {

constexpr char kTerm[] = "tmux-256color";
constexpr char kCopyQuestion[] = "Do you want the output to go also to a File?";
constexpr char kPathPrompt[] = "Please Enter The Path";
constexpr char kFooter[] = "Press <F1> for HELP";
constexpr int kPatienceMs = 10000;

// A FIFO standing in for a printer, with a reader the test holds and reads
// only when it says so.
struct Fifo {
    TempFolder folder;
    std::string path = folder.File("lp0");
    int reader = -1;
    Fifo() {
        EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
        reader = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        EXPECT_GE(reader, 0);
    }
    ~Fifo() { CloseReader(); }
    void CloseReader() {
        if (reader >= 0) close(reader);
        reader = -1;
    }
    // What the printer got: reads until count bytes, or quiet for timeoutMs.
    std::string Read(size_t count, int timeoutMs = kPatienceMs) const {
        std::string bytes;
        char buffer[4096];
        while (bytes.size() < count) {
            pollfd wait{reader, POLLIN, 0};
            if (poll(&wait, 1, timeoutMs) <= 0) break;
            ssize_t n = read(reader, buffer, sizeof buffer);
            if (n <= 0) break;
            bytes.append(buffer, static_cast<size_t>(n));
        }
        return bytes;
    }
    // Fills the pipe to the brim, so that the printer's next write waits.
    void Fill() const {
        int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(writer, 0);
        char block[4096];
        std::memset(block, 'x', sizeof block);
        while (write(writer, block, sizeof block) > 0) {
        }
        while (write(writer, block, 1) > 0) {
        }
        close(writer);
    }
};

// Waits until process id sits in ppoll (on any descriptor, or none).
bool WaitUntilInPpoll(pid_t id, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += 2) {
        long number = -1;
        std::ifstream in("/proc/" + std::to_string(id) + "/syscall");
        if (in >> number && number == SYS_ppoll) return true;
        poll(nullptr, 0, 2);  // between looks at /proc
    }
    return false;
}

// Past the title and the ready printer to the first line of a form that
// copies to path.
void ReachTheFormCopyingTo(const TmuxPane& pane, const std::string& path) {
    ASSERT_TRUE(pane.WaitFor(kCopyQuestion)) << pane.Screen();
    pane.Keys("Y");
    ASSERT_TRUE(pane.WaitFor(kPathPrompt)) << pane.Screen();
    pane.Text(path);
    pane.Keys("Enter");
}

// Types a line and Enter.
void TypeLine(const TmuxPane& pane, const std::string& line) {
    pane.Text(line);
    pane.Keys("Enter");
}

// Waits until penwick has ended, when the terminal is gone; its status.
int WaitForProgramStatus(const TmuxPane& pane) {
    for (int waited = 0; waited < kPatienceMs && pane.ProgramStatus() < 0; waited += 5)
        poll(nullptr, 0, 5);  // between looks at the status file
    return pane.ProgramStatus();
}

// How a stuck printer is left, and what that end must look like.
struct StuckEnd {
    const char* name;
    std::function<void(const TmuxPane&)> end;
    int status;
    const char* message;  // on the screen at the end; null for none
    bool terminalStays;   // false: the terminal itself went away
};

TEST(PrinterFaults, APrinterThatStopsTakingBytesEndsAtCtrlBreakAndTheSignals) {
    const StuckEnd cases[] = {
        {"Ctrl-\\ typed", [](const TmuxPane& pane) { pane.Keys("C-\\\\"); }, 255, "^C", true},
        {"SIGINT", [](const TmuxPane& pane) { kill(pane.ProgramPid(), SIGINT); }, 255, "^C", true},
        {"SIGTERM", [](const TmuxPane& pane) { kill(pane.ProgramPid(), SIGTERM); }, 143, nullptr,
         true},
        {"SIGHUP", [](const TmuxPane& pane) { kill(pane.ProgramPid(), SIGHUP); }, 129, nullptr,
         true},
        {"the terminal goes away", [](const TmuxPane& pane) { pane.Tmux("kill-server"); }, 129,
         nullptr, false},
    };
    for (const StuckEnd& c : cases) {
        SCOPED_TRACE(c.name);
        Fifo printer;
        TmuxPane pane(kTerm, "--printer " + Quote(printer.path));
        ASSERT_TRUE(pane.started);
        std::string copy = pane.folder + "/copy.txt";
        ReachTheFormCopyingTo(pane, copy);
        ASSERT_TRUE(pane.WaitFor(kFooter)) << pane.Screen();
        TypeLine(pane, "ONE");
        TypeLine(pane, "TWO");
        ASSERT_EQ(printer.Read(10), "ONE\r\nTWO\r\n");
        printer.Fill();
        TypeLine(pane, "THREE");
        ASSERT_TRUE(WaitUntilPollingOn(pane.ProgramPid(), printer.path, kPatienceMs))
            << "the write to a full FIFO waits in poll\n"
            << pane.Screen();
        c.end(pane);
        if (c.terminalStays) {
            pane.ExpectEndWith(c.status);
            if (c.message != nullptr) {
                EXPECT_NE(pane.Screen().find(c.message), std::string::npos) << pane.Screen();
            }
        } else {
            EXPECT_EQ(WaitForProgramStatus(pane), c.status);
        }
        EXPECT_EQ(FileText(copy), "ONE\r\nTWO\r\n") << "every finished line, and only those";
    }
}

// A paste of numbered lines of 60 characters: count lines, or (0) just
// over 1 MiB of them.
struct Paste {
    std::string typed;    // as the terminal sends it, each line ending in CR
    std::string printed;  // as the printer gets it, CR LF
    size_t lines = 0;
    explicit Paste(size_t wanted) {
        constexpr size_t kMiB = size_t{1} << 20;
        while (wanted != 0 ? lines < wanted : typed.size() < kMiB) {
            char number[16];
            std::snprintf(number, sizeof number, "%06zu", ++lines);
            std::string line = "PASTED LINE " + std::string(number) + " " + std::string(41, '#');
            typed += line + "\r";
            printed += line + "\r\n";
        }
    }
    // Pastes it through tmux, as a terminal sends a paste, then Ctrl-\ when asked.
    void Into(const TmuxPane& pane, bool thenBreak) const {
        std::string file = pane.folder + "/paste.txt";
        std::string text = typed;
        for (char& c : text)
            c = c == '\r' ? '\n' : c;  // paste-buffer sends each line end as CR
        std::ofstream(file) << text;
        pane.Tmux("load-buffer " + Quote(file) + " \\; paste-buffer");
        if (thenBreak) pane.Keys("C-\\\\");
    }
};

// How many bytes a FIFO holds.
size_t FifoRoom(const Fifo& fifo) {
    return static_cast<size_t>(fcntl(fifo.reader, F_GETPIPE_SZ));
}

// A printer that takes nothing, with a paste of lines behind it.
struct StuckPaste {
    const char* name;
    bool socket;   // a socket printer that never reads; else a FIFO filled and never read
    size_t lines;  // 0: 1 MiB of lines
};

class PrinterFaultsTypedAhead : public ::testing::TestWithParam<StuckPaste> {};

TEST_P(PrinterFaultsTypedAhead, CtrlBreakBehindAPasteIntoAStuckPrinterEndsTheProgram) {
    const StuckPaste& c = GetParam();
    Fifo fifo;
    LoopbackPrinter socket;
    if (c.socket) {
        socket.ReadNothing();
    } else {
        fifo.Fill();
    }
    TmuxPane pane(kTerm, "--printer " + Quote(c.socket ? socket.Target() : fifo.path));
    ASSERT_TRUE(pane.started);
    std::string copy = pane.folder + "/copy.txt";
    ReachTheFormCopyingTo(pane, copy);
    ASSERT_TRUE(pane.WaitFor(kFooter)) << pane.Screen();
    Paste paste(c.lines);
    paste.Into(pane, true);
    pane.ExpectEndWith(255);
    EXPECT_NE(pane.Screen().find("^C"), std::string::npos) << pane.Screen();
    // Only whole lines reached the copy, the first ones of the paste, and
    // far from all: the rest waited behind the printer when the Break came.
    std::string copied = FileText(copy);
    EXPECT_EQ(paste.printed.compare(0, copied.size(), copied), 0);
    EXPECT_TRUE(copied.empty() || copied.back() == '\n');
    EXPECT_LT(copied.size(), paste.printed.size() / 2);
}

INSTANTIATE_TEST_SUITE_P(Pastes, PrinterFaultsTypedAhead,
                         ::testing::Values(StuckPaste{"fifo_900_lines", false, 900},
                                           StuckPaste{"fifo_1_MiB", false, 0},
                                           StuckPaste{"socket_900_lines", true, 900},
                                           StuckPaste{"socket_1_MiB", true, 0}),
                         [](const ::testing::TestParamInfo<StuckPaste>& param) {
                             return std::string(param.param.name);
                         });

// Lines of a paste into a FIFO printer that stalls (0: 1 MiB of them).
class PrinterFaultsStall : public ::testing::TestWithParam<size_t> {};

TEST_P(PrinterFaultsStall, APasteIntoAPrinterThatStallsIsPrintedWholeOnceItReads) {
    Fifo printer;
    printer.Fill();
    size_t filled = FifoRoom(printer);
    TmuxPane pane(kTerm, "--printer " + Quote(printer.path));
    ASSERT_TRUE(pane.started);
    std::string copy = pane.folder + "/copy.txt";
    ReachTheFormCopyingTo(pane, copy);
    ASSERT_TRUE(pane.WaitFor(kFooter)) << pane.Screen();
    Paste paste(GetParam());
    // The printer stalls for two seconds, then reads all it is sent.
    std::string received;
    std::thread stalling([&] {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        received = printer.Read(filled + paste.printed.size());
    });
    paste.Into(pane, false);
    stalling.join();
    ASSERT_EQ(received.size(), filled + paste.printed.size()) << pane.Screen();
    EXPECT_EQ(received.substr(filled) == paste.printed, true) << "every line once and in order";
    ASSERT_TRUE(pane.WaitFor("LINE NO. =" + std::to_string(paste.lines + 1))) << pane.Screen();
    pane.Escape();
    ASSERT_TRUE(pane.WaitFor("DO YOU WISH TO DO ANOTHER FORM?")) << pane.Screen();
    pane.Keys("n");
    pane.ExpectEndWith(0);
    // Every line in the copy file too, and the empty one that Esc ended.
    EXPECT_EQ(FileText(copy) == paste.printed + "\r\n", true) << "the copy file";
}

INSTANTIATE_TEST_SUITE_P(Pastes, PrinterFaultsStall, ::testing::Values(900, 0),
                         [](const ::testing::TestParamInfo<size_t>& param) {
                             return param.param != 0 ? "lines_900" : std::string("one_MiB");
                         });

TEST(PrinterFaults, AFifoPrinterWhoseReaderGoesAwayIsAWriteFault) {
    Fifo printer;
    TmuxPane pane(kTerm, "--printer " + Quote(printer.path));
    ASSERT_TRUE(pane.started);
    std::string copy = pane.folder + "/copy.txt";
    ReachTheFormCopyingTo(pane, copy);
    ASSERT_TRUE(pane.WaitFor(kFooter)) << pane.Screen();
    TypeLine(pane, "ONE");
    ASSERT_EQ(printer.Read(5), "ONE\r\n");
    printer.CloseReader();
    TypeLine(pane, "TWO");
    pane.ExpectEndWith(160);
    EXPECT_NE(pane.Screen().find("Runtime error 160 at 0002:0020."), std::string::npos)
        << pane.Screen();
    EXPECT_EQ(FileText(copy), "ONE\r\n");
}

TEST(PrinterFaults, ACopyFileThatIsAFifoWaitsForItsReaderAndCtrlBreakEndsTheWait) {
    // A reader comes: the form goes on and the copy reaches it.
    {
        TempFolder folder;
        std::string fifo = folder.File("copy");
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        TmuxPane pane(kTerm);
        ASSERT_TRUE(pane.started);
        ReachTheFormCopyingTo(pane, fifo);
        ASSERT_TRUE(WaitUntilInPpoll(pane.ProgramPid(), kPatienceMs)) << pane.Screen();
        int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        ASSERT_TRUE(pane.WaitFor(kFooter)) << pane.Screen();
        TypeLine(pane, "COPIED");
        std::string copied;
        char buffer[64];
        for (int waited = 0; copied.size() < 8 && waited < kPatienceMs; waited += 5) {
            ssize_t n = read(reader, buffer, sizeof buffer);
            if (n > 0) copied.append(buffer, static_cast<size_t>(n));
            poll(nullptr, 0, 5);  // between reads of the FIFO
        }
        EXPECT_EQ(copied, "COPIED\r\n");
        pane.Escape();
        ASSERT_TRUE(pane.WaitFor("DO YOU WISH TO DO ANOTHER FORM?")) << pane.Screen();
        pane.Keys("n");
        pane.ExpectEndWith(0);
        close(reader);
    }
    // None comes: Ctrl-Break ends the wait.
    {
        TempFolder folder;
        std::string fifo = folder.File("copy");
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        TmuxPane pane(kTerm);
        ASSERT_TRUE(pane.started);
        ReachTheFormCopyingTo(pane, fifo);
        ASSERT_TRUE(WaitUntilInPpoll(pane.ProgramPid(), kPatienceMs)) << pane.Screen();
        pane.Keys("C-\\\\");
        pane.ExpectEndWith(255);
        EXPECT_NE(pane.Screen().find("^C"), std::string::npos) << pane.Screen();
    }
}

// A file or device that fails at the first line.
struct FailingTarget {
    const char* name;
    std::string printer;  // --printer, empty for the pane's printout file
    std::string copy;     // the copy path; empty for the pane's copy.txt
    int status;
    const char* message;
    const char* printed;  // what the printout file holds at the end
    const char* copied;   // what the pane's copy.txt holds at the end
};

TEST(PrinterFaults, DevFullAsCopyFileOrPrinterAndADanglingLinkEndByTheirNumbers) {
    const FailingTarget cases[] = {
        {"copy file /dev/full", "", "/dev/full", 101, "Runtime error 101 at 0003:0020.",
         "PRINTED\r\n", ""},
        {"printer /dev/full", "/dev/full", "", 159, "Runtime error 159 at 0002:0020.", "", ""},
        {"copy path a dangling link into a missing folder", "", "dangling", 3,
         "Runtime error 003 at 0003:0010.", "", ""},
    };
    for (const FailingTarget& c : cases) {
        SCOPED_TRACE(c.name);
        TmuxPane pane(kTerm, c.printer.empty() ? "" : "--printer " + Quote(c.printer));
        ASSERT_TRUE(pane.started);
        std::string copy = pane.folder + "/copy.txt";
        std::string path = c.copy.empty() ? copy : c.copy;
        if (c.copy == "dangling") {
            path = pane.folder + "/dangling";
            ASSERT_EQ(symlink("gone/copy.txt", path.c_str()), 0);
        }
        ReachTheFormCopyingTo(pane, path);
        if (c.status != 3) {
            ASSERT_TRUE(pane.WaitFor(kFooter)) << pane.Screen();
            TypeLine(pane, "PRINTED");
        }
        pane.ExpectEndWith(c.status);
        EXPECT_NE(pane.Screen().find(c.message), std::string::npos) << pane.Screen();
        EXPECT_EQ(FileText(pane.printout), c.printed);
        EXPECT_EQ(FileText(copy), c.copied);
    }
}

TEST(PrinterFaults, WithStandardOutputClosedThePrinterGetsOnlyTheLines) {
    // The copy to standard output goes nowhere; the printer gets the line once.
    {
        TmuxPane pane(kTerm, "", true);
        ASSERT_TRUE(pane.started);
        ReachTheFormCopyingTo(pane, "");
        ASSERT_TRUE(pane.WaitFor(kFooter)) << pane.Screen();
        TypeLine(pane, "ONLY");
        pane.Escape();
        ASSERT_TRUE(pane.WaitFor("DO YOU WISH TO DO ANOTHER FORM?")) << pane.Screen();
        pane.Keys("n");
        pane.ExpectEndWith(0);
        EXPECT_EQ(FileText(pane.printout), "ONLY\r\n");
    }
    // A failure message stays off the printer.
    {
        TmuxPane pane(kTerm, "", true);
        ASSERT_TRUE(pane.started);
        ReachTheFormCopyingTo(pane, "/no-such-folder-penwick/copy.txt");
        pane.ExpectEndWith(3);
        EXPECT_NE(pane.Screen().find("Runtime error 003 at 0003:0010."), std::string::npos)
            << pane.Screen();
        EXPECT_EQ(FileText(pane.printout), "");
    }
}

// The printer's own file typed as the copy path of a later form: 005
// before it is emptied, the reason on standard error, the job kept.
TEST(PrinterFaults, ACopyPathThatIsThePrinterFileEndsWith005AndKeepsTheJob) {
    TmuxPane pane(kTerm);
    ASSERT_TRUE(pane.started);
    ASSERT_TRUE(pane.WaitFor(kCopyQuestion)) << pane.Screen();
    pane.Keys("N");
    ASSERT_TRUE(pane.WaitFor(kFooter)) << pane.Screen();
    TypeLine(pane, "PRINTED");
    pane.Escape();
    ASSERT_TRUE(pane.WaitFor("DO YOU WISH TO DO ANOTHER FORM?")) << pane.Screen();
    pane.Keys("y");
    ReachTheFormCopyingTo(pane, pane.printout);
    pane.ExpectEndWith(5);
    EXPECT_NE(pane.Screen().find("Runtime error 005 at 0003:0010."), std::string::npos)
        << pane.Screen();
    std::string joined = pane.Tmux("capture-pane -p -J").output;
    EXPECT_NE(joined.find("penwick: cannot create the copy file \"" + pane.printout +
                          "\": it is the printer's file, and emptying it would lose what was "
                          "printed"),
              std::string::npos)
        << joined;
    EXPECT_EQ(FileText(pane.printout), "PRINTED\r\n");
}

}  // namespace
