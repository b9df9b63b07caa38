/*
 * Runs a program on a pseudo-terminal so that a test can type to it and watch its output. The
 * constructor opens the terminal, starts the child on it and then a reader thread, which appends
 * output to a buffer under a lock and notifies the waiting methods. The destructor kills the
 * child, stops the reader and closes the terminal, in that order.
 */
#include "program_pty.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>

#include "child_process.h"

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // write may take only part of the bytes, so the rest is sent from where it stopped.
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

int OpenPseudoTerminal(int rows, int columns, std::string* slavePath) {
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);  // no child inherits it
    if (master < 0) return -1;
    if (grantpt(master) != 0 || unlockpt(master) != 0) {
        close(master);
        return -1;
    }
    *slavePath = ptsname(master);
    struct winsize size {};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    // The size is set before the child starts, so the program finds it at its first query.
    ioctl(master, TIOCSWINSZ, &size);
    return master;
}

ProgramPty::ProgramPty(const std::vector<std::string>& command,
                       const std::vector<std::string>& environment, int rows, int columns) {
    std::string slavePath;
    master_ = OpenPseudoTerminal(rows, columns, &slavePath);
    if (master_ < 0 || command.empty()) return;
    pid_ = StartChild(
        {.command = command, .environment = environment, .controllingTerminal = slavePath});
    if (pid_ > 0) reader_ = std::thread([this] { Read(); });
}

ProgramPty::~ProgramPty() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    stop_ = true;
    // No reader exists when the terminal or the child could not be started. The join comes before
    // the close because the thread still polls master_.
    if (reader_.joinable()) reader_.join();
    if (master_ >= 0) close(master_);
}

void ProgramPty::Read() {
    char buffer[65536];
    while (!stop_) {
        struct pollfd ready {
            master_, POLLIN, 0
        };
        // The 50 ms limit lets the loop notice stop_ even when the program is silent.
        if (poll(&ready, 1, 50) <= 0) continue;
        ssize_t n = read(master_, buffer, sizeof buffer);
        if (n <= 0) break;  // the terminal's other side has gone
        std::lock_guard<std::mutex> hold(lock_);
        received_.append(buffer, static_cast<size_t>(n));
        arrived_.notify_all();
    }
}

void ProgramPty::Type(const std::string& bytes) const {
    WriteAll(master_, bytes);
}

bool ProgramPty::WaitFor(const std::string& text, int timeoutMs, size_t from) {
    std::unique_lock<std::mutex> hold(lock_);
    return arrived_.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] {
        return received_.size() >= from && received_.find(text, from) != std::string::npos;
    });
}

size_t ProgramPty::WaitForQuiet(int quietMs) {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        size_t size = received_.size();
        // Each arrival starts the wait anew: with quietMs 100 and output after 60 ms, another full
        // 100 ms must pass.
        if (!arrived_.wait_for(hold, std::chrono::milliseconds(quietMs),
                               [&] { return received_.size() != size; }))
            return size;
    }
}

std::string ProgramPty::Received() {
    std::lock_guard<std::mutex> hold(lock_);
    return received_;
}

void ProgramPty::Forget() {
    std::lock_guard<std::mutex> hold(lock_);
    received_.clear();
}

int ProgramPty::Wait() {
    int status = 0;
    // Clearing pid_ keeps the destructor from signalling a process already reaped. Without a child
    // to wait for, the status is 0.
    if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_) pid_ = -1;
    return status;
}
