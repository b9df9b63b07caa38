// What a printer failure says, in the words the printer prompt has for
// each cause, and where it is reported: a printer never reached fails at
// its open (0002:0010), whatever operation found it missing.
#include <cups/cups.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "child_process.h"
#include "forms/calibration_page.h"
#include "platform/failure.h"
#include "platform/printer.h"
#include "printer/backends/printer_socket_lookup.h"
#include "printer/printer_backends.h"
#include "printer_loopback.h"
#include "scenario.h"

namespace {

void NeverAnswers(const char*, const char*, LookupAnswer*) {
    for (;;)
        pause();
}

// Holds its own copies of the texts, because the program's end message and explanation are globals
// that the next run may replace.
struct Ended {
    int status;
    std::string message;
    std::string explanation;
};

// The alignment page of --calibrate on the printer, as the program runs it.
Ended Calibrate(const std::string& target) {
    ResetScenario();
    ConfigurePrinter(SettingFor(target));
    int status = RunCalibration(&scriptedConsoleDevice, 6);
    return {status, std::string(programEndMessage.View()), programEndExplanation};
}

TEST(PrinterFailureWords, ACalibrationPageOnAPrinterNeverReachedSaysWhyAtTheOpen) {
    // This printer does not listen, so connections to its port are refused. The port serves two
    // cases: as the raw TCP target, and as the address of a CUPS scheduler that cannot be reached.
    LoopbackPrinter refusing(false);
    std::string port = std::to_string(refusing.Port());
    std::string absent = "/dev/usb/penwick-absent";
    TempFolder folder;
    std::string fifo = folder.File("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::string target;
        std::string explanation;
    };
    const Case cases[] = {
        {"a port that refuses", refusing.Target(),
         "cannot open the printer " + refusing.Target() +
             ": 127.0.0.1 refused the connection on port " + port},
        {"a device not plugged in", absent,
         "cannot open the printer " + absent + ": " + absent +
             " is not there: plug the printer in or switch it on"},
        {"a FIFO nobody reads, whose status says no more", fifo,
         "cannot open the printer " + fifo + ": it is not there or not ready"},
        {"a scheduler that cannot be reached", "cups:impact",
         "cannot open the printer cups:impact: the CUPS scheduler (127.0.0.1) cannot be "
         "reached"},
    };
    cupsSetServer(("127.0.0.1:" + port).c_str());
    for (const Case& c : cases) {
        Ended ended = Calibrate(c.target);
        EXPECT_EQ(ended.status, 152) << c.name;
        EXPECT_EQ(ended.message, "Runtime error 152 at 0002:0010.") << c.name;
        EXPECT_EQ(ended.explanation, c.explanation) << c.name;
    }
    // A null server makes libcups go back to its default, so later tests do not inherit the
    // refusing port.
    cupsSetServer(nullptr);
}

TEST(PrinterFailureWords, ANameServerThatNeverAnswersIsSaidAtTheOpen) {
    auto saved = socketHostLookup;
    int savedLimit = socketConnectLimitMs;
    socketHostLookup = NeverAnswers;
    // Shortens the wait for the lookup to 200 ms. Both globals are restored before the
    // expectations.
    socketConnectLimitMs = 200;
    Ended ended = Calibrate("socket://printer.penwick.invalid");
    socketHostLookup = saved;
    socketConnectLimitMs = savedLimit;
    EXPECT_EQ(ended.status, 152);
    EXPECT_EQ(ended.message, "Runtime error 152 at 0002:0010.");
    EXPECT_EQ(ended.explanation,
              "cannot open the printer socket://printer.penwick.invalid: no answer from the name "
              "server for printer.penwick.invalid");
}

TEST(PrinterFailureWords, AFolderIsNotAPrinterAndStaysAccessDenied) {
    TempFolder folder;
    std::string path = folder.File("forms");
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    // The calibration page and an ordinary form must report the folder alike: status 5 at the
    // open, not the 152 of a printer that is absent.
    for (bool calibrating : {true, false}) {
        ResetScenario();
        ConfigurePrinter(SettingFor(path));
        int status = calibrating ? RunCalibration(&scriptedConsoleDevice, 6)
                                 : RunScripted(FormWithoutCopy());
        EXPECT_EQ(status, 5);
        EXPECT_EQ(programEndMessage.View(), "Runtime error 005 at 0002:0010.");
        EXPECT_EQ(std::string(programEndExplanation),
                  "cannot open the printer " + path + ": it is a folder, not a printer");
    }
}

// A regular file this user may not write: one of its own made read-only,
// or for root (whom modes do not stop) a read-only file of the kernel's.
std::string FileThisUserMayNotWrite(const TempFolder& folder) {
    if (geteuid() != 0) {
        std::string path = folder.File("read-only.prn");
        // Mode 0400 governs later opens only; the open that creates the file still gets its write
        // descriptor.
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0400);
        if (fd >= 0) close(fd);
        return path;
    }
    const char* kernels = "/sys/kernel/notes";
    struct stat info {};
    int fd = open(kernels, O_WRONLY | O_CLOEXEC);
    if (fd >= 0) close(fd);
    // errno is still the one from open here: close runs only when the open succeeded, and stat
    // comes after this line.
    bool denied = fd < 0 && errno == EACCES;
    // An empty result means that no suitable file exists, and the test then skips itself.
    return stat(kernels, &info) == 0 && S_ISREG(info.st_mode) && denied ? kernels : "";
}

TEST(PrinterFailureWords, AFileThatMayNotBeWrittenGivesNoAdviceOnGroups) {
    TempFolder folder;
    std::string path = FileThisUserMayNotWrite(folder);
    if (path.empty()) GTEST_SKIP() << "no file here that this user may not write";
    Ended ended = Calibrate(path);
    EXPECT_EQ(ended.status, 5);
    EXPECT_EQ(ended.message, "Runtime error 005 at 0002:0010.");
    // The whole text is compared, so anything added after "permission denied" fails the test.
    EXPECT_EQ(ended.explanation, "cannot open the printer " + path + ": permission denied");
}

}  // namespace

namespace {

// A printer file at the size limit of the process: the short write is
// error 101 with its reason, not a death by SIGXFSZ, and the whole lines
// before it are in the file.
TEST(PrinterFileLimit, TheSizeLimitIsADiskWriteErrorWithTheLinesBeforeItKept) {
    TempFolder folder;
    std::string printout = folder.File("printout.txt");
    int out = open(folder.File("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(folder.File("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ChildStart start;
    // prlimit sets the limit and then runs the program under it, so the limit binds the child and
    // not the test process. It holds for each file the child writes; the two redirected outputs
    // stay far below 500 bytes.
    start.command = {"/usr/bin/prlimit", "--fsize=500", PENWICK_BINARY,
                     "--calibrate",      "--printer",   printout};
    start.environment = {"PAPERSIZE=letter"};
    start.output = out;
    start.errors = err;
    start.alarmSeconds = 30;
    pid_t pid = StartChild(start);
    ASSERT_GT(pid, 0);
    int status = 0;
    waitpid(pid, &status, 0);
    close(out);
    close(err);
    // A death by SIGXFSZ, the default outcome of writing past the limit, would show up here as a
    // signal and not as an exit status.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 101);
    EXPECT_EQ(FileText(folder.File("stdout")), "Runtime error 101 at 0002:0020.\r\n");
    EXPECT_EQ(FileText(folder.File("stderr")), "penwick: cannot write to the printer file " +
                                                   printout + ": the file is too large\n");
    std::string page;
    // Builds the expected page from the program's own lines until it has at least 500 bytes; each
    // pass adds at least CR LF, so the loop ends. The cut at 500 below may fall inside a line,
    // because the write that meets the limit still stores the part that fits.
    for (int line = 1; page.size() < 500; ++line)
        page += std::string(CalibrationLine(line).View()) + "\r\n";
    EXPECT_EQ(FileText(printout), page.substr(0, 500));
}

}  // namespace
