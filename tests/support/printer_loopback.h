// Real printers on loopback for the back-end tests and benchmarks: a raw
// TCP printer that records what it receives, a private CUPS scheduler,
// and scripted runs that stop between keys so the test can act on the
// printer (close it, reset it, switch it on) at a known point.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/printer.h"

// A raw TCP printer on 127.0.0.1: accepts one connection at a time, records
// every byte in order, and can close or reset a connection once a given
// number of bytes has arrived. Its thread ends with it.
class LoopbackPrinter {
  public:
    // listening false: the port is bound but refuses connections until Listen().
    explicit LoopbackPrinter(bool listening = true);
    ~LoopbackPrinter();
    LoopbackPrinter(const LoopbackPrinter&) = delete;
    LoopbackPrinter& operator=(const LoopbackPrinter&) = delete;

    int Port() const { return port_; }
    std::string Target() const { return "socket://127.0.0.1:" + std::to_string(port_); }
    void Listen();

    // Closes (FIN) the connection when `total` bytes have arrived in all.
    void CloseAt(size_t total);
    // Resets (RST, SO_LINGER 0) the connection when `total` bytes have arrived.
    void ResetAt(size_t total);
    // Accepts but never reads, with the smallest receive buffer, so that
    // what is sent soon waits unacknowledged. Call before the connection.
    void ReadNothing();
    // Reads one line (up to LF) of each connection and closes it, leaving
    // whatever came after it unread, as a printer that ends each job does.
    void CloseAfterEachLine();
    // Resets the connection now (RST, SO_LINGER 0).
    void ResetNow();
    // Bytes the kernel holds for this printer unread (ReadNothing).
    size_t Unread();

    std::string Received();
    int Connections();       // accepted so far
    int EndedConnections();  // closed by either side so far
    // Waits, at most timeoutMs, until at least count bytes have arrived.
    bool WaitForBytes(size_t count, int timeoutMs);
    // Waits, at most timeoutMs, until count connections have ended.
    bool WaitForEndedConnections(int count, int timeoutMs);

  private:
    void Run();
    // Takes the connection that waits on the listening socket.
    void Accept();
    // Reads what the connection has sent, at most up to where it is to end.
    void Receive(bool closeAfterLine);
    void EndConnection(bool reset);

    int listenFd_ = -1;
    int wakeFds_[2] = {-1, -1};
    int port_ = 0;
    std::atomic<bool> listening_{false};
    int connFd_ = -1;  // touched by the thread only
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string received_;
    int connections_ = 0;
    int ended_ = 0;
    size_t endAt_ = 0;  // 0: never
    bool resetAtEnd_ = false;
    bool readNothing_ = false;
    bool closeAfterLine_ = false;
    std::thread thread_;
};

// A CUPS scheduler of the test's own: its configuration, spool, state,
// cache and logs in a world-readable temporary folder, listening on a free
// loopback port, with CUPS_SERVER (and libcups) pointed at it. Stopped and
// removed with the object.
class PrivateCupsd {
  public:
    // True when cupsd and lpadmin are installed.
    static bool Available();
    PrivateCupsd();
    ~PrivateCupsd();
    PrivateCupsd(const PrivateCupsd&) = delete;
    PrivateCupsd& operator=(const PrivateCupsd&) = delete;

    // Whether the scheduler answered; why not otherwise.
    bool Started() const { return started_; }
    const std::string& Problem() const { return problem_; }
    std::string Server() const { return "127.0.0.1:" + std::to_string(port_); }

    // Makes a raw queue (no driver) whose device is the given URI.
    bool AddRawQueue(const std::string& name, const std::string& deviceUri);
    // Makes a queue on the Generic PDF driver of cups-filters, a page
    // printer that receives PJL and PDF; false when the driver is missing.
    bool AddPdfQueue(const std::string& name, const std::string& deviceUri);
    // Runs a CUPS tool (cupsdisable, cupsreject...) against this scheduler.
    bool Run(const std::vector<std::string>& arguments);
    // Stops the scheduler where it is (SIGSTOP), as a hung one; Thaw goes on.
    void Freeze();
    void Thaw();
    // The scheduler's error log, for a failing test's message.
    std::string ErrorLog() const;

  private:
    std::string folder_;
    int port_ = 0;
    pid_t pid_ = -1;
    bool started_ = false;
    std::string problem_;
};

// Runs a program with arguments and waits, at most timeoutMs, for it to end;
// true when it exited with status 0.
bool RunCommand(const std::vector<std::string>& arguments, int timeoutMs);

// A step taken while the scripted program runs: before the key with this
// index (counted from 0 in the script) is read, `action` runs.
struct ScriptPause {
    size_t beforeKey;
    std::function<void()> action;
};
// As RunScripted, but with the pauses taken as the keys are read.
int RunScriptedWithPauses(const std::vector<int>& keys, std::vector<ScriptPause> pauses);

// The printer setting for a target; its backend is null when the target
// cannot be understood.
PrinterSetting SettingFor(const std::string& target);
