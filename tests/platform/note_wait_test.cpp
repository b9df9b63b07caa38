// The wait for a descriptor or a note: ready data, the time running out, a
// note taken before the wait, and a real signal that arrives while blocked.
#include "platform/note_wait.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include "blocked_wait.h"
#include "platform/console.h"
#include "scenario.h"

namespace {

// A pipe for one test, closed with it.
struct Pipe {
    int fds[2] = {-1, -1};
    Pipe() { EXPECT_EQ(pipe(fds), 0); }
    ~Pipe() {
        close(fds[0]);
        close(fds[1]);
    }
};

class NoteWait : public ::testing::Test {
  protected:
    NotingSignalHandlers handlers;
};

TEST_F(NoteWait, ReadyDataTimeAndANoteTakenBefore) {
    Pipe pipe;
    EXPECT_EQ(WaitForDescriptor(pipe.fds[0], POLLIN, 0), DescriptorWait::kTimedOut);
    EXPECT_EQ(WaitForDescriptor(-1, 0, 1), DescriptorWait::kTimedOut);
    ASSERT_EQ(write(pipe.fds[1], "x", 1), 1);
    EXPECT_EQ(WaitForDescriptor(pipe.fds[0], POLLIN, -1), DescriptorWait::kReady);
    consoleSignalNoted = SIGTERM;
    EXPECT_EQ(WaitForDescriptor(pipe.fds[0], POLLIN, -1), DescriptorWait::kNoted);
}

TEST_F(NoteWait, TheScreenIsShownOnlyWhenTheWaitWouldBlock) {
    StartConsoleScenario();
    Pipe pipe;
    int before = scripted.presents;
    EXPECT_EQ(WaitForDescriptor(pipe.fds[1], POLLOUT, -1), DescriptorWait::kReady);
    EXPECT_EQ(scripted.presents, before) << "room at once: nothing drawn";
    // Nothing to read: the wait blocks until its time runs out, once shown.
    EXPECT_EQ(WaitForDescriptor(pipe.fds[0], POLLIN, 20), DescriptorWait::kTimedOut);
    EXPECT_EQ(scripted.presents, before + 1);
    // A wait for the time alone is a wait too.
    EXPECT_EQ(WaitForDescriptor(-1, 0, 1), DescriptorWait::kTimedOut);
    EXPECT_EQ(scripted.presents, before + 2);
}

TEST_F(NoteWait, AHungUpDescriptorIsReadySoTheCallerSeesWhy) {
    Pipe pipe;
    close(pipe.fds[0]);
    pipe.fds[0] = -1;
    EXPECT_EQ(WaitForDescriptor(pipe.fds[1], POLLOUT, -1), DescriptorWait::kReady);
}

TEST_F(NoteWait, NotingSignalsEndAWaitWithoutLimitEvenWhenBlockedBefore) {
    // The wait unblocks them itself, whatever the mask was.
    sigset_t noting, previousMask;
    sigemptyset(&noting);
    sigaddset(&noting, SIGTERM);
    sigaddset(&noting, SIGINT);
    sigaddset(&noting, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &noting, &previousMask);
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        consoleBreakNoted = 0;
        consoleSignalNoted = 0;
        Pipe pipe;
        bool sent = false;
        std::thread sender = SignalWhenPolling("pipe:", signalNumber, &sent);
        EXPECT_EQ(WaitForDescriptor(pipe.fds[0], POLLIN, -1), DescriptorWait::kNoted)
            << signalNumber;
        sender.join();
        EXPECT_TRUE(sent);
    }
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
}

}  // namespace
