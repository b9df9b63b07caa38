/*
 * Gives tests printers they can control: a TCP listener run by its own thread, a CUPS scheduler
 * run as a child process, and scripted program runs with actions between keys. The test thread
 * steers the listener through a pipe of one-byte notes and through fields under a mutex; the
 * listener's thread accepts, reads and closes, and signals a condition variable that the waiting
 * methods sleep on. The scheduler is configured in a temporary folder, started, and probed until
 * it accepts a connection; queues can be added only after that succeeds.
 */
#include "printer_loopback.h"

#include <arpa/inet.h>
#include <cups/cups.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "child_process.h"
#include "forms/program_driver.h"
#include "platform/console.h"
#include "scenario.h"

namespace {

// A socket bound to 127.0.0.1 on a port the system picks; -1 on failure.
int BindLoopback(int* port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in address is still 0 here, which asks the system for a free one; getsockname then
    // reads back which it chose. The socket is bound but not yet listening.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) < 0) {
        close(fd);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
}

// Polls test() every few milliseconds, at most timeoutMs; true once it holds.
bool PollUntil(const std::function<bool()>& test, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // The test comes before the deadline check, so it runs at least once even with a timeout
        // of 0.
        if (test()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // With no descriptors to watch, poll is just a sleep of 5 ms.
        poll(nullptr, 0, 5);
    }
}

// Where a program of the CUPS packages is: on PATH, else in /usr/sbin.
std::string FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string folders = std::string(path != nullptr ? path : "") + ":/usr/sbin:/usr/bin";
    std::stringstream list(folders);
    std::string folder;
    while (std::getline(list, folder, ':')) {
        // An empty entry, as from a PATH that is unset or has two colons in a row, is skipped
        // rather than taken as the current folder.
        if (folder.empty()) continue;
        std::string candidate = (std::filesystem::path(folder) / name).string();
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

// Starts a program with its output dropped; returns its pid or -1. The
// program is stopped by the kernel if the test process dies first.
pid_t Spawn(const std::vector<std::string>& arguments) {
    std::string program = FindProgram(arguments[0]);
    if (program.empty()) return -1;
    int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    ChildStart start{.command = arguments, .input = null, .output = null, .endWithParent = true};
    // The child is started by the full path found here, since the program may lie in a folder that
    // is not on PATH.
    start.command[0] = program;
    pid_t pid = StartChild(start);
    close(null);
    return pid;
}

// Waits, at most timeoutMs, for pid to end; true with its wait status.
bool WaitForExit(pid_t pid, int timeoutMs, int* status) {
    // With WNOHANG, waitpid returns 0 while the child runs and pid once it has ended. That also
    // reaps it, so after true the pid must not be waited for or signalled again.
    return PollUntil([&] { return waitpid(pid, status, WNOHANG) == pid; }, timeoutMs);
}

}  // namespace

LoopbackPrinter::LoopbackPrinter(bool listening) {
    listenFd_ = BindLoopback(&port_);
    // The pipe has to exist before Listen, which writes to it, and before the thread, which polls
    // it.
    if (pipe2(wakeFds_, O_CLOEXEC) < 0) wakeFds_[0] = wakeFds_[1] = -1;
    if (listening) Listen();
    thread_ = std::thread([this] { Run(); });
}

LoopbackPrinter::~LoopbackPrinter() {
    char stop = 's';
    if (write(wakeFds_[1], &stop, 1) < 0) {
        // the thread then ends at its next wake
    }
    // The descriptors are closed only after the join, because the thread uses them until it
    // returns.
    thread_.join();
    if (connFd_ >= 0) close(connFd_);
    if (listenFd_ >= 0) close(listenFd_);
    close(wakeFds_[0]);
    close(wakeFds_[1]);
}

void LoopbackPrinter::Listen() {
    listen(listenFd_, 8);
    // Set after listen, so that the thread does not poll a socket that is merely bound. The note
    // below then wakes it to choose its descriptor again.
    listening_ = true;
    char wake = 'w';
    if (write(wakeFds_[1], &wake, 1) < 0) {
        // a thread already awake sees the listening socket anyway
    }
}

void LoopbackPrinter::CloseAt(size_t total) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The total counts the bytes of all connections so far, since received_ is not cleared between
    // them: after a first connection of 100 bytes, a total of 150 ends the next one after 50.
    endAt_ = total;
    resetAtEnd_ = false;
}

void LoopbackPrinter::ResetAt(size_t total) {
    std::lock_guard<std::mutex> lock(mutex_);
    endAt_ = total;
    resetAtEnd_ = true;
}

void LoopbackPrinter::ReadNothing() {
    // Accepted connections inherit it; the kernel keeps its least (a few KB).
    int least = 1;
    setsockopt(listenFd_, SOL_SOCKET, SO_RCVBUF, &least, sizeof least);
    std::lock_guard<std::mutex> lock(mutex_);
    readNothing_ = true;
}

void LoopbackPrinter::CloseAfterEachLine() {
    std::lock_guard<std::mutex> lock(mutex_);
    closeAfterLine_ = true;
}

void LoopbackPrinter::ResetNow() {
    // The reset goes through the pipe so that the connection is closed by the thread that polls
    // and reads it, not under its feet.
    char reset = 'r';
    if (write(wakeFds_[1], &reset, 1) < 0) {
        // the thread has ended: there is no connection to reset
    }
}

size_t LoopbackPrinter::Unread() {
    std::lock_guard<std::mutex> lock(mutex_);
    int count = 0;
    // The lock keeps the thread from closing the connection between the check and the query.
    // Without a connection the answer is 0.
    if (connFd_ < 0 || ioctl(connFd_, FIONREAD, &count) < 0) return 0;
    return static_cast<size_t>(count);
}

std::string LoopbackPrinter::Received() {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

int LoopbackPrinter::Connections() {
    std::lock_guard<std::mutex> lock(mutex_);
    return connections_;
}

int LoopbackPrinter::EndedConnections() {
    std::lock_guard<std::mutex> lock(mutex_);
    return ended_;
}

bool LoopbackPrinter::WaitForBytes(size_t count, int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return received_.size() >= count; });
}

bool LoopbackPrinter::WaitForEndedConnections(int count, int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return ended_ >= count; });
}

void LoopbackPrinter::EndConnection(bool reset) {
    if (reset) {
        // Lingering switched on with a time of 0 makes close drop unsent data and send RST instead
        // of FIN.
        linger hard{1, 0};
        setsockopt(connFd_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    close(connFd_);
    connFd_ = -1;
    ++ended_;
    // A limit ends one connection only; without this the next would be closed at its first bytes,
    // the total being reached already.
    endAt_ = 0;
    changed_.notify_all();
}

void LoopbackPrinter::Run() {
    for (;;) {
        // Until it listens, the bound socket is not watched: it would read as hung up.
        int watched = connFd_ >= 0 ? connFd_ : (listening_ ? listenFd_ : -1);
        bool readNothing = false;
        bool closeAfterLine = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            readNothing = readNothing_;
            closeAfterLine = closeAfterLine_;
        }
        // poll ignores a negative descriptor, so the unread connection does not wake the loop
        // again and again while the pipe is still served.
        if (readNothing && connFd_ >= 0) watched = -1;
        pollfd fds[2] = {{wakeFds_[0], POLLIN, 0}, {watched, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[0].revents != 0) {
            char note = 0;
            // The note s ends the thread and r resets an open connection. A w needs no action of
            // its own: the next pass picks the descriptor afresh.
            if (read(wakeFds_[0], &note, 1) == 1 && note == 's') return;
            if (note == 'r' && connFd_ >= 0) EndConnection(true);
            // Handling a note may have closed the connection, so the second poll result is stale
            // and is not used.
            continue;
        }
        if (fds[1].revents == 0) continue;
        // The listening socket is watched only while there is no connection; further clients wait
        // in its backlog until this one ends.
        if (connFd_ < 0) {
            Accept();
        } else {
            Receive(closeAfterLine);
        }
    }
}

void LoopbackPrinter::Accept() {
    int accepted = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (accepted < 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    connFd_ = accepted;
    ++connections_;
    changed_.notify_all();
}

void LoopbackPrinter::Receive(bool closeAfterLine) {
    size_t room = 4096;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Read no further than where the connection is to end.
        if (endAt_ > received_.size()) room = std::min(room, endAt_ - received_.size());
    }
    if (closeAfterLine) room = 1;  // so that nothing after the line is taken
    char buffer[4096];
    ssize_t count = recv(connFd_, buffer, room, 0);
    // 0 means the peer closed its side and a negative count an error such as a reset; both count
    // as an ended connection.
    if (count <= 0) {
        EndConnection(false);
        return;
    }
    bool end = false;
    bool reset = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        received_.append(buffer, static_cast<size_t>(count));
        // With closeAfterLine one byte is read at a time, so buffer[0] is the newest byte and the
        // only one to check.
        end = (endAt_ != 0 && received_.size() >= endAt_) || (closeAfterLine && buffer[0] == '\n');
        reset = resetAtEnd_;
        changed_.notify_all();
    }
    // EndConnection locks the same mutex, which is not recursive, so it must be called after the
    // block above has released it.
    if (end) EndConnection(reset);
}

bool PrivateCupsd::Available() {
    return !FindProgram("cupsd").empty() && !FindProgram("lpadmin").empty();
}

PrivateCupsd::PrivateCupsd() {
    // mkdtemp writes the folder's real name over the X's, so this must be a writable array.
    char pattern[] = "/tmp/penwick-cupsd-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        problem_ = "no temporary folder";
        return;
    }
    folder_ = pattern;
    // The scheduler's helpers run as lp and must reach every folder.
    chmod(folder_.c_str(), 0755);
    for (const char* sub : {"spool", "spool/tmp", "state", "cache", "log"}) {
        std::string path = folder_ + "/" + sub;
        mkdir(path.c_str(), 0755);
    }
    int fd = BindLoopback(&port_);
    if (fd >= 0) close(fd);  // the scheduler takes the port over
    {
        // Both streams live in this block only, so the files are flushed and closed before the
        // scheduler reads them.
        std::ofstream conf(folder_ + "/cupsd.conf");
        conf << "Listen 127.0.0.1:" << port_ << "\n"
             << "LogLevel warn\n"
             << "Browsing No\n"
             << "WebInterface No\n"
             << "DefaultAuthType None\n"
             << "PreserveJobHistory No\n"
             << "PreserveJobFiles No\n"
             << "MaxJobs 0\n"
             << "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
             << "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";
        std::ofstream files(folder_ + "/cups-files.conf");
        files << "ServerRoot " << folder_ << "\n"
              << "RequestRoot " << folder_ << "/spool\n"
              << "TempDir " << folder_ << "/spool/tmp\n"
              << "StateDir " << folder_ << "/state\n"
              << "CacheDir " << folder_ << "/cache\n"
              << "ErrorLog " << folder_ << "/log/error_log\n"
              << "AccessLog " << folder_ << "/log/access_log\n"
              << "PageLog " << folder_ << "/log/page_log\n"
              << "User lp\nGroup lp\n"
              << "Sandboxing Relaxed\n";
    }
    // The variable reaches the CUPS tools started as children; cupsSetServer does the same for
    // libcups calls made in this process.
    setenv("CUPS_SERVER", Server().c_str(), 1);
    cupsSetServer(Server().c_str());
    // The option -f keeps cupsd in the foreground, so pid_ stays the scheduler's own and can be
    // waited for and signalled.
    pid_ =
        Spawn({"cupsd", "-f", "-c", folder_ + "/cupsd.conf", "-s", folder_ + "/cups-files.conf"});
    if (pid_ < 0) {
        problem_ = "cupsd would not start";
        return;
    }
    bool exited = false;
    started_ = PollUntil(
        [&] {
            int status = 0;
            // An early exit also ends the polling, since a scheduler that has gone would otherwise
            // cost the full 10 s.
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exited = true;
                return true;
            }
            int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(static_cast<uint16_t>(port_));
            bool up = connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            close(probe);
            return up;
        },
        10000);
    if (exited) {
        // The child has been reaped and its number may be reused, so the destructor must not
        // signal it. PollUntil returned true for the exit, hence started_ is taken back too.
        pid_ = -1;
        started_ = false;
        problem_ = "cupsd ended at once: " + ErrorLog();
    } else if (!started_) {
        problem_ = "cupsd did not answer within 10 s";
    }
}

PrivateCupsd::~PrivateCupsd() {
    if (pid_ > 0) {
        int status = 0;
        kill(pid_, SIGCONT);  // a frozen scheduler would not see the SIGTERM
        kill(pid_, SIGTERM);
        // The scheduler gets 5 s to end by itself before it is killed; either way it is reaped
        // before its folder is removed.
        if (!WaitForExit(pid_, 5000, &status)) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
    }
    unsetenv("CUPS_SERVER");
    cupsSetServer(nullptr);
    if (!folder_.empty()) {
        // With an error code given, a file that cannot be removed does not throw out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

bool PrivateCupsd::AddRawQueue(const std::string& name, const std::string& deviceUri) {
    // After -p, the option -E enables the queue and makes it accept jobs; before it, lpadmin would
    // read it as a request for encryption.
    return Run({"lpadmin", "-p", name, "-E", "-v", deviceUri});
}

bool PrivateCupsd::AddPdfQueue(const std::string& name, const std::string& deviceUri) {
    std::string driver = FileText("/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd");
    if (driver.empty()) return false;
    // Without this the socket device spends seconds on SNMP queries per job.
    std::string copy = folder_ + "/" + name + ".ppd";
    // The unnamed stream is closed at the end of this statement, so lpadmin finds the whole file.
    std::ofstream(copy) << driver << "\n*cupsSNMPSupplies: False\n";
    return Run({"lpadmin", "-p", name, "-E", "-v", deviceUri, "-P", copy});
}

bool PrivateCupsd::Run(const std::vector<std::string>& arguments) {
    return started_ && RunCommand(arguments, 10000);
}

void PrivateCupsd::Freeze() {
    // The check matters: kill with -1 would signal every process the user may signal.
    if (pid_ > 0) kill(pid_, SIGSTOP);
}

void PrivateCupsd::Thaw() {
    if (pid_ > 0) kill(pid_, SIGCONT);
}

std::string PrivateCupsd::ErrorLog() const {
    return FileText(folder_ + "/log/error_log");
}

bool RunCommand(const std::vector<std::string>& arguments, int timeoutMs) {
    pid_t pid = Spawn(arguments);
    if (pid < 0) return false;
    int status = 0;
    if (!WaitForExit(pid, timeoutMs, &status)) {
        kill(pid, SIGKILL);
        // After SIGKILL the child still has to be reaped, or it would stay a zombie for the rest
        // of the test run.
        waitpid(pid, &status, 0);
        return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

namespace {

// The pauses of the run in progress, by key index.
std::vector<ScriptPause> pendingPauses;

// Reads the next scripted key, first taking the pause due before it.
int ReadCodeWithPauses(int* errorNumber) {
    for (auto pause = pendingPauses.begin(); pause != pendingPauses.end(); ++pause) {
        if (pause->beforeKey == scripted.next) {
            // The action is moved out and its entry erased before it runs, so it is taken once and
            // does not depend on the list while running. At most one pause is taken per read.
            std::function<void()> action = std::move(pause->action);
            pendingPauses.erase(pause);
            action();
            break;
        }
    }
    return scriptedConsoleDevice.readCode(errorNumber);
}

}  // namespace

int RunScriptedWithPauses(const std::vector<int>& keys, std::vector<ScriptPause> pauses) {
    pendingPauses = std::move(pauses);
    // The console keeps pointing at its device after the run (a later
    // printer call shows the screen), so the device outlives the run.
    static ConsoleDevice device;
    // Everything but the key reading stays as in the scripted device; the replacement passes on to
    // that device's own readCode.
    device = scriptedConsoleDevice;
    device.readCode = ReadCodeWithPauses;
    ScriptKeys(keys);
    int status = RunProgram(&device);
    // Pauses set for keys the program did not get to are dropped here, so they cannot fire in a
    // later run.
    pendingPauses.clear();
    return status;
}

PrinterSetting SettingFor(const std::string& target) {
    PrinterSetting setting{};
    // A failed parse may have filled part of the setting, so the backend is cleared explicitly.
    if (!ParsePrinterTarget(target.c_str(), &setting)) setting.backend = nullptr;
    return setting;
}
