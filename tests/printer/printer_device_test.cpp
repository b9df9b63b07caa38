// The whole program printing to devices: a pty and a FIFO stand in for a
// printer's character device, and the default devices are looked for at
// every status query.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <pthread.h>

#include <string>
#include <thread>

#include "blocked_wait.h"
#include "forms/form_state.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/printer.h"
#include "printer/printer_backends.h"
#include "printer_loopback.h"
#include "scenario.h"

namespace {

// A pseudo-terminal in raw mode: what is written to its slave path comes
// out of the master unchanged.
struct RawPty {
    int master = -1;
    std::string slavePath;
    // If a step fails, slavePath stays empty, and the tests assert that it is not empty before
    // they use the pty.
    RawPty() {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
        // The name is copied into a string at once, because ptsname returns a static buffer that
        // the next call overwrites, and one test holds two ptys.
        slavePath = ptsname(master);
        termios mode{};
        tcgetattr(master, &mode);
        // Without raw mode the terminal's output processing could turn LF into CR LF, and the byte
        // for byte comparisons would fail.
        cfmakeraw(&mode);
        tcsetattr(master, TCSANOW, &mode);
    }
    ~RawPty() {
        if (master >= 0) close(master);
    }
    // What the printer got: reads until count bytes or timeoutMs of quiet.
    std::string Read(size_t count, int timeoutMs = 2000) {
        return ReadFrom(master, count, timeoutMs);
    }
    // Static, so that it can read a FIFO as well as a pty. The timeout starts anew with each poll,
    // so it limits a quiet gap and not the whole read. A timeout, an end of file or an error
    // returns what has come so far. The result can also be longer than count, since one read takes
    // up to 4096 bytes, so surplus bytes that arrive along with the rest make an exact comparison
    // fail.
    static std::string ReadFrom(int fd, size_t count, int timeoutMs) {
        std::string bytes;
        char buffer[4096];
        while (bytes.size() < count) {
            pollfd wait{fd, POLLIN, 0};
            if (poll(&wait, 1, timeoutMs) <= 0) break;
            ssize_t n = read(fd, buffer, sizeof buffer);
            if (n <= 0) break;
            bytes.append(buffer, static_cast<size_t>(n));
        }
        return bytes;
    }
};

// What FormKeys prints, 27 bytes: 15 + 2 for the first line, a bare LF for the empty one, 6 + 2
// for AMOUNT, and the form feed from Ctrl-F. Change the two together.
const std::string kFormBytes = "TO THE ORDER OF\r\n\nAMOUNT\r\n\f";

std::vector<int> FormKeys() {
    return FormWithoutCopy() + Keys({"TO THE ORDER OF", kKeyEnter, kKeyEnter, "AMOUNT", kKeyEnter,
                                     kKeyCtrlF, kKeyEsc, 'N'});
}

TEST(PrinterDevice, APtyGetsTheFormByteForByte) {
    RawPty pty;
    ASSERT_FALSE(pty.slavePath.empty());
    ResetScenario();
    PrinterSetting setting = SettingFor(pty.slavePath);
    // Makes sure that the path chose the device backend; otherwise the test could pass without
    // touching the code it is for.
    ASSERT_EQ(setting.backend, &printerDeviceBackend);
    ConfigurePrinter(setting);
    EXPECT_EQ(RunScripted(FormKeys()), 0);
    EXPECT_EQ(pty.Read(kFormBytes.size()), kFormBytes);
    EXPECT_EQ(QueryPrinterStatus(0), kStatusReady) << "a device without LPGETSTATUS reads ready";
}

TEST(PrinterDevice, AFifoGetsTheFormAndAFifoWithoutReaderIsNotReady) {
    // With the default action, a write to a FIFO that has lost its reader would kill the test
    // process instead of returning an error.
    signal(SIGPIPE, SIG_IGN);  // as the program runs
    TempFolder folder;
    std::string fifo = folder.File("lp0");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    ResetScenario();
    ConfigurePrinter(SettingFor(fifo));
    EXPECT_EQ(RunScripted(FormKeys()), 152) << "the open must not wait for a reader";
    EXPECT_EQ(ScreenRow(1), "Runtime error 152 at 0002:0010.");

    // O_NONBLOCK lets this open return although no writer exists yet. The descriptor stays open
    // through the run, so the FIFO keeps the form until it is read below.
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ResetScenario();
    ConfigurePrinter(SettingFor(fifo));
    EXPECT_EQ(RunScripted(FormKeys()), 0);
    EXPECT_EQ(RawPty::ReadFrom(reader, kFormBytes.size(), 2000), kFormBytes);

    // The reader goes away while a line is typed: the write fails.
    ResetScenario();
    ConfigurePrinter(SettingFor(fifo));
    std::vector<int> keys = FormWithoutCopy() + Keys({"LOST", kKeyEnter, kKeyEsc, 'N'});
    int status = RunScriptedWithPauses(keys, {{1, [&] { close(reader); }}});
    // The printer was already open when the reader left, so the fault is 160 at the write address
    // 0002:0020, not 152 at 0002:0010 as in the first run.
    EXPECT_EQ(status, 160);
    EXPECT_NE(ScreenText().find("Runtime error 160 at 0002:0020."), std::string::npos);
}

TEST(PrinterDevice, AMissingDeviceWaitsAtThePromptAndNeverBecomesAPlainFile) {
    if (access("/dev", W_OK) != 0) GTEST_SKIP() << "needs to plug a device into /dev";
    RawPty printer;
    ASSERT_FALSE(printer.slavePath.empty());
    // The process id keeps test processes that run at the same time from using the same name.
    std::string path = "/dev/penwick-test-lp" + std::to_string(getpid());
    ASSERT_NE(access(path.c_str(), F_OK), 0);
    ResetScenario();
    ConfigurePrinter(SettingFor(path));
    // Unplugged at the start: the prompt waits; plugged in, C finds it.
    std::string promptRow;
    bool madeAFile = false;
    std::vector<int> keys =
        Keys({'C'}) + FormWithoutCopy() + Keys({"PAY", kKeyEnter, kKeyEsc, 'N'});
    int status = RunScriptedWithPauses(
        keys, {{0, [&] {
                    promptRow = ScreenRow(2);
                    madeAFile = access(path.c_str(), F_OK) == 0;
                    // A plain file left by the program would make the symlink below fail, so it is
                    // noted in madeAFile and removed first.
                    if (madeAFile) unlink(path.c_str());
                    // A failed ASSERT inside the lambda leaves only the lambda; the scripted run
                    // goes on with its remaining keys.
                    ASSERT_EQ(symlink(printer.slavePath.c_str(), path.c_str()), 0);
                }}});
    unlink(path.c_str());
    EXPECT_FALSE(madeAFile) << "the lines were to go into a new file in /dev";
    EXPECT_EQ(status, 0);
    EXPECT_NE(promptRow.find("PRINTER NOT ON"), std::string::npos);
    EXPECT_EQ(printer.Read(5), "PAY\r\n");
}

// What the terminal's handlers do: note, nothing else.
void NoteForTest(int signalNumber) {
    if (signalNumber == SIGINT) {
        consoleBreakNoted = 1;
    } else {
        consoleSignalNoted = signalNumber;
    }
}

TEST(PrinterDevice, AFifoThatIsNeverReadWaitsInPollUntilCtrlBreakOrASignal) {
    signal(SIGPIPE, SIG_IGN);
    struct sigaction action {};
    action.sa_handler = NoteForTest;  // no SA_RESTART, as the terminal installs it
    struct sigaction previous[3];
    const int signals[3] = {SIGINT, SIGTERM, SIGHUP};
    for (int i = 0; i < 3; ++i)
        sigaction(signals[i], &action, &previous[i]);
    const struct {
        int signalNumber;
        // The two termination signals give 128 plus the signal number: 128 + 15 = 143 and 128 + 1
        // = 129.
        int status;
    } cases[] = {{SIGINT, kExitBreak}, {SIGTERM, 143}, {SIGHUP, 129}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signalNumber);
        TempFolder folder;
        std::string fifo = folder.File("lp0");
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        // The reader is opened but never read from until the case is over. It must stay open,
        // because without a reader a write would fail at once instead of waiting.
        int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        std::string copy = folder.File("copy.txt");
        ResetScenario();
        ConfigurePrinter(SettingFor(fifo));
        std::vector<int> keys = Keys(
            {'Y', copy.c_str(), kKeyEnter, "DONE", kKeyEnter, "STUCK", kKeyEnter, kKeyEsc, 'N'});
        // Both identities are taken here, on the thread that runs the program: one to see from
        // outside when it waits in poll, the other to aim the signal at it and not at the sender
        // thread.
        pid_t self = CurrentThreadId();
        pthread_t thread = pthread_self();
        std::thread sender;
        // Once DONE is through, the FIFO is filled to the brim; the signal
        // comes once the program waits in poll on it.
        size_t beforeStuck = keys.size() - 8;
        int status = RunScriptedWithPauses(keys, {{beforeStuck, [&] {
                                                       int writer = open(fifo.c_str(),
                                                                         O_WRONLY | O_NONBLOCK);
                                                       char block[512] = {};
                                                       // Single bytes fill the FIFO completely. A larger
                                                       // block would be refused while some room was left,
                                                       // and the next line might still fit. The loop ends
                                                       // when the nonblocking write finds no room.
                                                       while (write(writer, block, 1) > 0) {
                                                       }
                                                       close(writer);
                                                       sender = std::thread([=] {
                                                           // The signal waits until the program is seen polling
                                                           // on the FIFO; sent earlier, it could be noted
                                                           // before the wait that this test is about.
                                                           if (WaitUntilPollingOn(self, fifo, 5000))
                                                               pthread_kill(thread, c.signalNumber);
                                                       });
                                                   }}});
        sender.join();
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(FileText(copy), "DONE\r\n") << "every finished line, and only those";
        if (c.status == kExitBreak) {
            EXPECT_EQ(programEndMessage.View(), "^C");
        }
        close(reader);
    }
    // The handlers and the two notes belong to the whole process, so they are put back for the
    // tests that follow.
    for (int i = 0; i < 3; ++i)
        sigaction(signals[i], &previous[i], nullptr);
    consoleBreakNoted = 0;
    consoleSignalNoted = 0;
}

TEST(PrinterDevice, TheDefaultDeviceIsLookedForAtEveryStatusQuery) {
    TempFolder folder;
    RawPty parallel;
    RawPty usb;
    ASSERT_FALSE(parallel.slavePath.empty());
    ASSERT_FALSE(usb.slavePath.empty());
    std::string usbPath = folder.File("usb-lp0");
    std::string parallelPath = folder.File("lp0");
    PrinterSetting setting{};
    setting.backend = &printerDefaultDeviceBackend;
    // The candidates are separated by a colon and tried in order, so the USB path wins when both
    // exist.
    std::string candidates = usbPath + ":" + parallelPath;
    // std::string::copy writes no terminator. The zeroed setting and the byte held back by the - 1
    // provide it.
    candidates.copy(setting.target, sizeof setting.target - 1);

    ResetScenario();
    ConfigurePrinter(setting);
    std::string promptRow;
    // No device when the program starts: the prompt waits; the parallel
    // printer is plugged in and C pressed. The first form prints to it;
    // then the USB printer appears and, coming first, takes the second form.
    std::vector<int> firstForm =
        Keys({'C'}) + FormWithoutCopy() + Keys({"FIRST", kKeyEnter, kKeyEsc, 'Y'});
    std::vector<int> keys =
        firstForm + FormWithoutCopy() + Keys({"SECOND", kKeyEnter, kKeyEsc, 'N'});
    int status = RunScriptedWithPauses(
        keys, {{0,
                [&] {
                    promptRow = ScreenRow(2);
                    ASSERT_EQ(symlink(parallel.slavePath.c_str(), parallelPath.c_str()), 0);
                }},
               {firstForm.size() - 1,
                [&] { ASSERT_EQ(symlink(usb.slavePath.c_str(), usbPath.c_str()), 0); }}});
    EXPECT_EQ(status, 0);
    EXPECT_NE(promptRow.find("PRINTER NOT ON"), std::string::npos);
    EXPECT_EQ(parallel.Read(7), "FIRST\r\n");
    EXPECT_EQ(usb.Read(8), "SECOND\r\n");
    EXPECT_EQ(parallel.Read(1, 50), "") << "nothing more went to the parallel port";

    unlink(usbPath.c_str());
    unlink(parallelPath.c_str());
    // Only the links are gone, while both ptys are still open, so the answer comes from looking up
    // the paths again.
    EXPECT_EQ(QueryPrinterStatus(0), 0x80) << "unplugged: not selected";
}

}  // namespace
