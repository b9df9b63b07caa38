// A program of the test's choosing on a pseudo-terminal of its own, for the
// tests and benchmarks that run the real program (or a shell in front of
// it): everything it writes is read on a thread, so it never waits on the
// terminal, and kept for the waits below.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Writes every byte to fd; false when the descriptor stopped taking them.
bool WriteAll(int fd, const std::string& bytes);

// A new pseudo-terminal of rows x columns: its master (-1 if none could be
// had), and the path of its other side in slavePath.
int OpenPseudoTerminal(int rows, int columns, std::string* slavePath);

class ProgramPty {
  public:
    // Starts command (argv, the first the program's path) in a session of
    // its own with the terminal as its controlling one and as 0, 1 and 2.
    // Each of environment is "NAME=value" to set or "NAME" to unset.
    ProgramPty(const std::vector<std::string>& command, const std::vector<std::string>& environment,
               int rows = 25, int columns = 80);
    // Ends the program (SIGKILL) if it is still there.
    ~ProgramPty();
    ProgramPty(const ProgramPty&) = delete;
    ProgramPty& operator=(const ProgramPty&) = delete;

    pid_t Pid() const { return pid_; }  // -1 when it could not be started
    int Master() const { return master_; }

    // Keys typed at the terminal.
    void Type(const std::string& bytes) const;
    // Waits until text is among what arrived from offset from on, for at
    // most timeoutMs; true once it is.
    bool WaitFor(const std::string& text, int timeoutMs, size_t from = 0);
    // Waits until nothing has arrived for quietMs; the bytes received by then.
    size_t WaitForQuiet(int quietMs);
    std::string Received();
    // Drops what has arrived so far, so a long run does not keep it all.
    void Forget();
    // Waits for the program's end; its wait status.
    int Wait();

  private:
    void Read();

    int master_ = -1;
    pid_t pid_ = -1;
    std::mutex lock_;
    std::condition_variable arrived_;
    std::string received_;
    std::atomic<bool> stop_{false};
    std::thread reader_;
};
