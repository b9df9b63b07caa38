// Signals and waits on the real terminal: notes wake a blocked key read,
// end a wait early, and keys typed during a wait stay queued in order.
#include <gtest/gtest.h>
#include <pthread.h>

#include <sstream>
#include <thread>

#include "guards.h"
#include "pty_terminal.h"
#include "scenario.h"

namespace {

class TerminalSignals : public ::testing::Test {
  protected:
    void SetUp() override {
        consoleBreakNoted = 0;
        consoleSignalNoted = 0;
    }
    void TearDown() override {
        consoleBreakNoted = 0;
        consoleSignalNoted = 0;
    }
    AlarmGuard hangLimit{60};
};

// True once the thread's state in /proc is sleeping (blocked in a wait).
bool ThreadIsSleeping(pid_t thread) {
    std::string text = FileText("/proc/self/task/" + std::to_string(thread) + "/stat");
    size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'S';
}

// Sends signalNumber to this process once the calling thread blocks.
std::thread SignalWhenBlocked(int signalNumber) {
    pid_t reader = gettid();
    return std::thread([reader, signalNumber] {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, nullptr);  // the reader must take it
        for (int i = 0; i < 100000 && !ThreadIsSleeping(reader); ++i)
            std::this_thread::yield();
        kill(getpid(), signalNumber);
    });
}

TEST_F(TerminalSignals, SignalsWakeABlockedKeyReadWithTheirNote) {
    struct Row {
        int signalNumber;
        volatile sig_atomic_t* note;
        int noted;
    };
    const Row rows[] = {
        {SIGTERM, &consoleSignalNoted, SIGTERM},
        {SIGHUP, &consoleSignalNoted, SIGHUP},
        {SIGINT, &consoleBreakNoted, 1},
    };
    PtyTerminal pty("tmux-256color");
    ASSERT_TRUE(pty.started) << pty.error;
    for (const Row& row : rows) {
        std::thread sender = SignalWhenBlocked(row.signalNumber);
        int errorNumber = 0;
        EXPECT_EQ(terminalConsoleDevice.readCode(&errorNumber), kDeviceInterrupted);
        sender.join();
        EXPECT_EQ(*row.note, row.noted) << strsignal(row.signalNumber);
        consoleBreakNoted = 0;
        consoleSignalNoted = 0;
    }
}

TEST_F(TerminalSignals, AnEndingSignalLeftIgnoredStaysIgnored) {
    struct Row {
        void (*before)(int);
        bool ours;
    };
    const Row rows[] = {{SIG_DFL, true}, {SIG_IGN, false}};
    for (const Row& row : rows) {
        signal(SIGPIPE, row.before);
        {
            PtyTerminal pty("tmux-256color");
            ASSERT_TRUE(pty.started) << pty.error;
            struct sigaction now {};
            sigaction(SIGPIPE, nullptr, &now);
            EXPECT_EQ(now.sa_handler != SIG_DFL && now.sa_handler != SIG_IGN, row.ours);
            EXPECT_EQ(now.sa_handler == SIG_IGN, !row.ours);
        }
        struct sigaction after {};
        sigaction(SIGPIPE, nullptr, &after);
        EXPECT_EQ(after.sa_handler, row.before);  // given back at stop
    }
    signal(SIGPIPE, SIG_DFL);
}

TEST_F(TerminalSignals, SignalsEndAWaitEarly) {
    PtyTerminal pty("tmux-256color");
    ASSERT_TRUE(pty.started) << pty.error;
    std::thread sender = SignalWhenBlocked(SIGTERM);
    terminalConsoleDevice.wait(120000);  // the alarm fails the test if this is not cut short
    sender.join();
    EXPECT_EQ(consoleSignalNoted, SIGTERM);
}

TEST_F(TerminalSignals, CtrlBackslashDuringAWaitIsKeptForAfterIt) {
    // Ctrl-\ and SIGINT are noted, but the wait runs on (until the SIGTERM
    // the test sends once it blocks) and the note is there after it.
    for (bool fromKey : {true, false}) {
        PtyTerminal pty("tmux-256color");
        ASSERT_TRUE(pty.started) << pty.error;
        if (fromKey) {
            pty.Type("a\x1c");
        } else {
            raise(SIGINT);
        }
        std::thread sender = SignalWhenBlocked(SIGTERM);
        terminalConsoleDevice.wait(120000);  // the alarm fails the test if SIGTERM does not end it
        int signalAtReturn = consoleSignalNoted;
        sender.join();
        EXPECT_EQ(signalAtReturn, SIGTERM) << "the wait ended before the SIGTERM";
        EXPECT_EQ(consoleBreakNoted, 1);
        consoleBreakNoted = 0;
        consoleSignalNoted = 0;
    }
}

TEST_F(TerminalSignals, KeysTypedDuringAWaitStayQueuedInOrder) {
    PtyTerminal pty("tmux-256color");
    ASSERT_TRUE(pty.started) << pty.error;
    // More than the queue holds, with extended keys among them.
    std::string typed;
    std::string expected;
    for (int i = 0; i < 700; ++i) {
        typed += static_cast<char>('a' + i % 26);
        typed += tigetstr("kf1");
        expected += static_cast<char>('a' + i % 26);
        expected += std::string("\0;", 2);
    }
    ASSERT_GT(expected.size(), static_cast<size_t>(kKeyQueueCapacity));
    pty.Type(typed);
    terminalConsoleDevice.wait(0);  // takes what was typed, as a longer wait would
    pty.Type("\r");
    std::string codes;
    for (size_t i = 0; i <= expected.size(); ++i) {
        int errorNumber = 0;
        int code = terminalConsoleDevice.readCode(&errorNumber);
        if (code == 13 || code < 0) break;
        codes.push_back(static_cast<char>(code));
    }
    EXPECT_EQ(codes, expected);
    EXPECT_EQ(keyDecoder.lostCodes, 0);
}

}  // namespace
