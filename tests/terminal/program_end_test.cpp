// The real program's ends on a terminal of its own: penwick on a
// pseudo-terminal, started as a job-control shell starts it (its own
// process group, in the foreground), with a parent that reports every
// change of its state. Every signal that ends it leaves the terminal as it
// was and the status naming the signal; a stop gives the terminal back and
// the continue takes it again; a terminal type it cannot draw on is refused
// before anything reaches the terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "blocked_wait.h"
#include "guards.h"
#include "program_pty.h"
#include "scenario.h"

namespace {

// Reads what is there within timeoutMs; false at the end or the bound.
bool ReadSome(int fd, std::string* into, int timeoutMs) {
    struct pollfd ready {
        fd, POLLIN, 0
    };
    if (poll(&ready, 1, timeoutMs) <= 0) return false;
    char buffer[4096];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    into->append(buffer, static_cast<size_t>(n));
    return true;
}

class ProgramOnPty {
  public:
    // Starts penwick with TERM=term on an 80 x 25 terminal; with
    // freeDescriptors, it inherits no descriptor but 0, 1 and 2 and may
    // open only that many more. The leak checker of a sanitizer build
    // needs descriptors at the end: a test that leaves none turns it off.
    explicit ProgramOnPty(const std::string& term, int freeDescriptors = -1,
                          bool leakCheck = true) {
        std::string slaveName;
        master = OpenPseudoTerminal(25, 80, &slaveName);
        slave = open(slaveName.c_str(), O_RDWR | O_NOCTTY);
        tcgetattr(slave, &before);
        int reports[2];
        int errors[2];
        if (pipe(reports) != 0 || pipe(errors) != 0) return;
        std::string printer = folder.File("printout");
        std::string termSetting = "TERM=" + term;
        leader = fork();
        if (leader == 0) {
            close(reports[0]);
            close(errors[0]);
            RunLeader(slaveName.c_str(), reports[1], errors[1], termSetting.c_str(),
                      printer.c_str(), freeDescriptors, leakCheck);
        }
        close(reports[1]);
        close(errors[1]);
        statusPipe = reports[0];
        errorPipe = errors[0];
        ReadExactly(statusPipe, &pid, sizeof pid);
    }
    ~ProgramOnPty() {
        if (pid > 0 && !ended) kill(pid, SIGKILL);
        if (leader > 0) waitpid(leader, nullptr, 0);
        close(statusPipe);
        close(errorPipe);
        close(slave);
        close(master);
    }
    ProgramOnPty(const ProgramOnPty&) = delete;
    ProgramOnPty& operator=(const ProgramOnPty&) = delete;

    // Reads the terminal until text is among what it was sent (bounded).
    bool WaitForOutput(const std::string& text) {
        while (received.find(text) == std::string::npos) {
            if (!ReadSome(master, &received, 10000)) return false;
        }
        return true;
    }
    // The next change of state the parent saw (wait status), -1 if none.
    int NextStatus() {
        int status = -1;
        if (!ReadExactly(statusPipe, &status, sizeof status)) return -1;
        if (WIFEXITED(status) || WIFSIGNALED(status)) ended = true;
        return status;
    }
    // Everything the program sent to the terminal, once it has ended: a mark
    // written after it proves that all before it has been read.
    void DrainToEnd() {
        const std::string mark = "\x1bP=penwick-end\x1b\\";
        if (write(slave, mark.data(), mark.size()) != static_cast<ssize_t>(mark.size())) return;
        while (received.size() < mark.size() ||
               received.compare(received.size() - mark.size(), mark.size(), mark) != 0) {
            if (!ReadSome(master, &received, 10000)) return;
        }
        received.erase(received.size() - mark.size());
    }
    std::string ErrorOutput() {
        std::string text;
        while (ReadSome(errorPipe, &text, 10000)) {  // to its end: the program has gone
        }
        return text;
    }
    // True when the terminal's modes are those it had before the program.
    bool ModesAsBefore() const {
        struct termios now {};
        tcgetattr(slave, &now);
        return now.c_iflag == before.c_iflag && now.c_oflag == before.c_oflag &&
               now.c_lflag == before.c_lflag &&
               std::memcmp(now.c_cc, before.c_cc, sizeof now.c_cc) == 0;
    }
    bool Raw() const {
        struct termios now {};
        tcgetattr(slave, &now);
        return (now.c_lflag & (ICANON | ECHO | ISIG)) == 0;
    }
    // What a terminal would show after all the bytes so far: its rows joined.
    std::string ScreenText() const {
        VTerm* vt = vterm_new(25, 80);
        vterm_set_utf8(vt, 1);
        VTermScreen* screen = vterm_obtain_screen(vt);
        vterm_screen_enable_altscreen(screen, 1);
        vterm_screen_reset(screen, 1);
        vterm_input_write(vt, received.data(), received.size());
        std::string text;
        for (int row = 0; row < 25; ++row) {
            char line[81 * 4];
            size_t n =
                vterm_screen_get_text(screen, line, sizeof line, VTermRect{row, row + 1, 0, 80});
            text.append(line, n);
            text += '\n';
        }
        vterm_free(vt);
        return text;
    }

    TempFolder folder;
    int master = -1;
    int slave = -1;
    struct termios before {};
    pid_t leader = -1;
    pid_t pid = -1;
    int statusPipe = -1;
    int errorPipe = -1;
    bool ended = false;
    std::string received;

  private:
    static bool ReadExactly(int fd, void* into, size_t size) {
        auto* bytes = static_cast<char*>(into);
        size_t done = 0;
        while (done < size) {
            struct pollfd ready {
                fd, POLLIN, 0
            };
            if (poll(&ready, 1, 10000) <= 0) return false;
            ssize_t n = read(fd, bytes + done, size - done);
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }

    // The parent: a session of its own on the terminal, penwick in the
    // foreground, and every wait status reported.
    [[noreturn]] static void RunLeader(const char* slaveName, int reports, int errors,
                                       const char* termSetting, const char* printer,
                                       int freeDescriptors, bool leakCheck) {
        setsid();
        // A test runner may leave SIGCHLD ignored, which would hide the statuses.
        signal(SIGCHLD, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        int tty = open(slaveName, O_RDWR);  // the controlling terminal
        ioctl(tty, TIOCSCTTY, 0);
        pid_t child = fork();
        if (child == 0) {
            setpgid(0, 0);
            signal(SIGTTOU, SIG_IGN);
            tcsetpgrp(tty, getpid());
            signal(SIGTTOU, SIG_DFL);
            dup2(tty, 0);
            dup2(tty, 1);
            dup2(errors, 2);
            struct rlimit noCore {};
            setrlimit(RLIMIT_CORE, &noCore);
            if (freeDescriptors >= 0) {
                close_range(3, ~0U, 0);
                rlim_t most = 3 + static_cast<rlim_t>(freeDescriptors);
                struct rlimit few {
                    most, most
                };
                setrlimit(RLIMIT_NOFILE, &few);
            }
            // As a shell starts a foreground job: whatever the test runner
            // ignores or blocks is not the program's business.
            for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) {
                if (signalNumber != SIGKILL && signalNumber != SIGSTOP)
                    signal(signalNumber, SIG_DFL);
            }
            char lang[] = "LANG=C.UTF-8";
            char noLeakCheck[] = "ASAN_OPTIONS=detect_leaks=0";
            char* environment[] = {const_cast<char*>(termSetting), lang,
                                   leakCheck ? nullptr : noLeakCheck, nullptr};
            const char* arguments[] = {"penwick", "--printer", printer, nullptr};
            execve(PENWICK_BINARY, const_cast<char* const*>(arguments), environment);
            _exit(127);
        }
        setpgid(child, child);
        close(errors);
        if (write(reports, &child, sizeof child) != sizeof child) _exit(1);
        for (;;) {
            int status = 0;
            if (waitpid(child, &status, WUNTRACED | WCONTINUED) < 0) _exit(1);
            if (write(reports, &status, sizeof status) != sizeof status) _exit(1);
            if (WIFEXITED(status) || WIFSIGNALED(status)) _exit(0);
        }
    }
};

constexpr char kTitle[] = "A Typewriter Program";
constexpr char kLeaveScreen[] = "\x1b[?1049l";  // xterm's rmcup
constexpr char kEnterScreen[] = "\x1b[?1049h";  // and smcup
constexpr char kShowCursor[] = "\x1b[?25h";

// After an end: the user's modes, the alternate screen left, the cursor
// shown, and nothing of the program on the screen.
void ExpectTerminalGivenBack(const ProgramOnPty& program) {
    EXPECT_TRUE(program.ModesAsBefore());
    size_t left = program.received.rfind(kLeaveScreen);
    ASSERT_NE(left, std::string::npos);
    EXPECT_GT(left, program.received.rfind(kEnterScreen));
    EXPECT_NE(program.received.rfind(kShowCursor), std::string::npos);
    EXPECT_EQ(program.ScreenText().find(kTitle), std::string::npos) << program.ScreenText();
}

// kill -TSTP: the terminal given back; kill -CONT: taken again, the screen
// drawn again whole (shown among it), in our modes.
void StopAndContinue(ProgramOnPty& program, const std::string& shown) {
    kill(program.pid, SIGTSTP);
    int status = program.NextStatus();
    ASSERT_TRUE(WIFSTOPPED(status)) << status;
    EXPECT_EQ(WSTOPSIG(status), SIGTSTP);
    ASSERT_TRUE(program.WaitForOutput(kLeaveScreen));
    EXPECT_TRUE(program.ModesAsBefore());
    program.received.clear();
    kill(program.pid, SIGCONT);
    status = program.NextStatus();
    ASSERT_TRUE(WIFCONTINUED(status)) << status;
    ASSERT_TRUE(program.WaitForOutput(kEnterScreen)) << program.received;
    ASSERT_TRUE(program.WaitForOutput(shown)) << program.received;
    EXPECT_TRUE(program.Raw());
}

class ProgramEnd : public ::testing::Test {
  protected:
    AlarmGuard hangLimit{120};
};

TEST_F(ProgramEnd, EverySignalThatEndsItGivesTheTerminalBackAndNamesItself) {
    // SIGPIPE is left out: the program ignores it, and writes see EPIPE.
    const int kSignals[] = {SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
                            SIGXFSZ, SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,    SIGABRT};
    for (int signalNumber : kSignals) {
        SCOPED_TRACE(strsignal(signalNumber));
        ProgramOnPty program("xterm-256color");
        ASSERT_GT(program.pid, 0);
        ASSERT_TRUE(program.WaitForOutput(kTitle)) << program.received;
        ASSERT_TRUE(program.Raw());
        kill(program.pid, signalNumber);
        int status = program.NextStatus();
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), signalNumber);
        program.DrainToEnd();
        ExpectTerminalGivenBack(program);
    }
}

TEST_F(ProgramEnd, BreakAndTerminationSignalsKeepTheirExitStatuses) {
    struct Row {
        int signalNumber;
        int status;
    };
    const Row rows[] = {{SIGINT, 255}, {SIGTERM, 143}, {SIGHUP, 129}};
    for (const Row& row : rows) {
        SCOPED_TRACE(strsignal(row.signalNumber));
        ProgramOnPty program("xterm-256color");
        ASSERT_TRUE(program.WaitForOutput(kTitle)) << program.received;
        kill(program.pid, row.signalNumber);
        int status = program.NextStatus();
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), row.status);
        program.DrainToEnd();
        ExpectTerminalGivenBack(program);
    }
}

TEST_F(ProgramEnd, AStopGivesTheTerminalBackAndAContinueTakesItAgain) {
    ProgramOnPty program("xterm-256color");
    ASSERT_TRUE(program.WaitForOutput(kTitle)) << program.received;
    ASSERT_NO_FATAL_FAILURE(StopAndContinue(program, kTitle));
    kill(program.pid, SIGTERM);
    int status = program.NextStatus();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 143);
    program.DrainToEnd();
    EXPECT_TRUE(program.ModesAsBefore());
}

// Past the title to the first line of a form without a copy file.
bool ReachTheForm(ProgramOnPty& program) {
    if (!program.WaitForOutput("File?")) return false;
    if (write(program.master, "n", 1) != 1) return false;
    return program.WaitForOutput("HELP");
}

// The bytes the process has read so far, from any descriptor ("rchar").
long long BytesRead(pid_t pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") return value;
    }
    return -1;
}

// Keys typed at the terminal from a thread of their own, each stroke once
// the program has read the one before and waits again (for a key, or for
// the terminal), as a typist who looks at the screen types; it stops with
// the object. A wait seen before the program has read the stroke is the
// old one, which a loaded machine has not yet let it leave.
class Typist {
  public:
    Typist(int master, pid_t pid, std::vector<std::string> strokes)
        : master_(master), pid_(pid), strokes_(std::move(strokes)) {
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        thread_ = std::thread([this] { Run(); });
    }
    ~Typist() {
        stop_ = true;
        thread_.join();
    }
    Typist(const Typist&) = delete;
    Typist& operator=(const Typist&) = delete;
    bool Done() const { return done_; }

  private:
    void Run() {
        long long readSoFar = BytesRead(pid_);
        for (const std::string& stroke : strokes_) {
            WaitUntilPollingOn(pid_, "/dev/tty", 2000);
            size_t at = 0;
            while (!stop_ && at < stroke.size()) {
                struct pollfd room {
                    master_, POLLOUT, 0
                };
                if (poll(&room, 1, 50) <= 0) continue;
                ssize_t n = write(master_, stroke.data() + at, stroke.size() - at);
                if (n > 0) at += static_cast<size_t>(n);
            }
            if (stop_) return;
            // Only the terminal is read while the form is typed.
            long long expected = readSoFar + static_cast<long long>(stroke.size());
            while (!stop_ && (readSoFar = BytesRead(pid_)) >= 0 && readSoFar < expected)
                poll(nullptr, 0, 1);
        }
        done_ = true;
    }
    int master_;
    pid_t pid_;
    std::vector<std::string> strokes_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> done_{false};
    std::thread thread_;
};

TEST_F(ProgramEnd, ATerminalThatIsNotReadDoesNotHoldTheTerminationSignals) {
    const struct {
        int signalNumber;
        int status;
    } rows[] = {{SIGTERM, 143}, {SIGHUP, 129}};
    // Lines, each followed by the help screen and back: far more screen
    // than a terminal buffers unread.
    constexpr int kLines = 100;
    std::vector<std::string> strokes;
    std::string lines;
    for (int n = 0; n < kLines; ++n) {
        std::string line = "UNREAD " + std::to_string(1000 + n) + " " + std::string(48, '=');
        strokes.push_back(line + "\r");
        strokes.emplace_back("\x1bOP");  // F1
        strokes.emplace_back("q");
        lines += line + "\r\n";
    }
    for (const auto& row : rows) {
        SCOPED_TRACE(strsignal(row.signalNumber));
        ProgramOnPty program("xterm-256color");
        ASSERT_TRUE(ReachTheForm(program)) << program.received;
        // From here the terminal's output is never read.
        Typist typist(program.master, program.pid, strokes);
        std::string printed;
        bool stuck = false;
        // Up to some 40 s, for a loaded machine or a sanitizer build.
        for (int looks = 0; looks < 2000 && !stuck; ++looks) {
            printed = FileText(program.folder.File("printout"));
            // Every key taken in, the program waits, and not for a key:
            // lines it has not printed wait behind the screen.
            stuck = typist.Done() && printed.size() < lines.size() &&
                    WaitUntilPollingOn(program.pid, "/dev/tty", 20);
            if (!stuck) poll(nullptr, 0, 20);  // between looks
        }
        ASSERT_TRUE(stuck) << "the program never waited for the terminal with the notes";
        kill(program.pid, row.signalNumber);
        int status = program.NextStatus();
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), row.status);
        printed = FileText(program.folder.File("printout"));
        EXPECT_EQ(lines.compare(0, printed.size(), printed), 0) << "the printed lines are kept";
        EXPECT_TRUE(printed.empty() || printed.back() == '\n');
        EXPECT_TRUE(program.ModesAsBefore());
    }
}

TEST_F(ProgramEnd, AStopAndAContinueDuringAPrinterWaitDrawTheScreenAgain) {
    ProgramOnPty program("xterm-256color");
    // The printer is a FIFO that is full and never read (made before the
    // program opens it, after the title).
    std::string printer = program.folder.File("printout");
    ASSERT_EQ(mkfifo(printer.c_str(), 0600), 0);
    int reader = open(printer.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    int filler = open(printer.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(filler, 0);
    std::string block(4096, 'x');
    while (write(filler, block.data(), block.size()) > 0) {
    }
    while (write(filler, block.data(), 1) > 0) {
    }
    close(filler);
    ASSERT_TRUE(ReachTheForm(program)) << program.received;
    ASSERT_EQ(write(program.master, "STUCK\r", 6), 6);
    ASSERT_TRUE(WaitUntilPollingOn(program.pid, printer, 10000));

    // Still waiting for the printer when it continues.
    ASSERT_NO_FATAL_FAILURE(StopAndContinue(program, "HELP"));
    EXPECT_NE(program.ScreenText().find("LINE NO. =2"), std::string::npos) << program.ScreenText();
    kill(program.pid, SIGTERM);
    int status = program.NextStatus();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 143);
    close(reader);
}

TEST_F(ProgramEnd, ATerminalTypeThatCannotShowTheScreenIsRefusedBeforeItStarts) {
    struct Row {
        const char* term;
        const char* message;
    };
    const Row rows[] = {
        {"dumb", "penwick: the terminal type 'dumb' cannot place the cursor or clear the screen"},
        {"no-such-terminal", "penwick: the terminal type 'no-such-terminal' is not known here"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.term);
        ProgramOnPty program(row.term);
        int status = program.NextStatus();
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_NE(program.ErrorOutput().find(row.message), std::string::npos);
        program.DrainToEnd();
        EXPECT_EQ(program.received, "");  // nothing reached the terminal
        EXPECT_TRUE(program.ModesAsBefore());
    }
}

// With too few descriptors to take the terminal over, the program says so
// and ends before the screen, whichever step ran out; once the screen is
// up, a descriptor that cannot be had is the failure rule's 004.
TEST_F(ProgramEnd, TooFewDescriptorsEndBeforeTheScreenWithTheReason) {
    for (int free : {1, 2, 3}) {
        SCOPED_TRACE(free);
        ProgramOnPty program("xterm-256color", free, false);
        int status = program.NextStatus();
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_EQ(program.ErrorOutput(), "penwick: cannot use the terminal: too many open files\n");
        program.DrainToEnd();
        EXPECT_EQ(program.received, "");  // nothing reached the terminal
        EXPECT_TRUE(program.ModesAsBefore());
    }
}

TEST_F(ProgramEnd, ADescriptorThatCannotBeHadOnceTheScreenIsUpIs004) {
    ProgramOnPty program("xterm-256color", -1, false);
    ASSERT_TRUE(program.WaitForOutput("Do you want the output to go also to a File?"));
    // From here on not one more descriptor: the copy file cannot be made.
    struct rlimit none {
        3, 3
    };
    ASSERT_EQ(prlimit(program.pid, RLIMIT_NOFILE, &none, nullptr), 0);
    std::string keys = "Y" + program.folder.File("copy.txt") + "\r";
    ASSERT_EQ(write(program.master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    int status = program.NextStatus();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 4);
    program.DrainToEnd();
    EXPECT_NE(program.received.find("Runtime error 004 at "), std::string::npos)
        << program.ScreenText();
    EXPECT_TRUE(program.ModesAsBefore());
}

}  // namespace
