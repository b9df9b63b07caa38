// The request process on its own, with a server of the test's: one process
// answers request after request; one that goes silent is killed when the
// silence limit runs out, one that dies is reported lost, and one killed
// between requests is replaced without the program seeing its SIGPIPE; a
// server that reports progress is waited for past the limit.
#include "printer/cups/request_process.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <string>

#include "scenario.h"

namespace {

// The limit of silence the tests give the process.
constexpr int kSilenceMs = 200;

// What the test's server answers: its pid, after behaving as the request's
// one byte says.
size_t Serve(const unsigned char* request, size_t size, unsigned char* answer, size_t capacity) {
    char how = size > 0 ? static_cast<char>(request[0]) : 'e';
    if (how == 's') pause();   // silent until killed
    if (how == 'd') _exit(1);  // dies untold
    if (how == 'p') {
        // Slow but steady: longer than the limit in all, never silent for it.
        for (int step = 0; step < 4; ++step) {
            poll(nullptr, 0, kSilenceMs / 2);
            ReportRequestProgress();
        }
    }
    pid_t self = getpid();
    if (capacity < sizeof self) return 0;
    std::memcpy(answer, &self, sizeof self);
    return sizeof self;
}

// Asks the process; the answering pid, or 0 with *end otherwise.
pid_t Ask(RequestProcess* process, char how, RequestEnd* end) {
    pid_t answered = 0;
    *end = AskRequestProcess(process, &how, 1, &answered, sizeof answered, kSilenceMs);
    return *end == RequestEnd::kAnswered ? answered : 0;
}

// True once process id has ended (a zombie, or gone).
bool HasEnded(pid_t id) {
    for (int looks = 0; looks < 500; ++looks) {
        std::ifstream stat("/proc/" + std::to_string(id) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        size_t name = text.rfind(')');
        if (name == std::string::npos || text.compare(name + 2, 1, "Z") == 0) return true;
        poll(nullptr, 0, 2);
    }
    return false;
}

class RequestProcessTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetScenario(); }
    void TearDown() override { EndRequestProcess(&process); }
    RequestProcess process{Serve, 0, -1, -1};
};

TEST_F(RequestProcessTest, OneProcessAnswersRequestAfterRequest) {
    RequestEnd end{};
    pid_t first = Ask(&process, 'e', &end);
    ASSERT_NE(first, 0);
    EXPECT_NE(first, getpid());
    EXPECT_EQ(Ask(&process, 'e', &end), first);
    EXPECT_EQ(Ask(&process, 'p', &end), first) << "progress keeps a slow server waited for";
    EXPECT_EQ(Ask(&process, 'e', &end), first);
}

TEST_F(RequestProcessTest, ASilentOrDeadProcessEndsItsRequestAndTheNextStartsAnother) {
    struct Case {
        char how;
        RequestEnd end;
    };
    for (const Case& c : {Case{'s', RequestEnd::kSilent}, Case{'d', RequestEnd::kLost}}) {
        RequestEnd end{};
        pid_t before = Ask(&process, 'e', &end);
        ASSERT_NE(before, 0);
        EXPECT_EQ(Ask(&process, c.how, &end), 0);
        EXPECT_EQ(end, c.end);
        EXPECT_EQ(process.pid, 0) << "the process is ended and reaped";
        EXPECT_TRUE(HasEnded(before));
        pid_t after = Ask(&process, 'e', &end);
        EXPECT_NE(after, 0);
        EXPECT_NE(after, before);
    }
}

TEST_F(RequestProcessTest, AProcessKilledBetweenRequestsIsReplaced) {
    RequestEnd end{};
    pid_t before = Ask(&process, 'e', &end);
    ASSERT_NE(before, 0);
    kill(before, SIGKILL);
    ASSERT_TRUE(HasEnded(before));
    // The write to a pipe without a reader must not end the test process.
    pid_t after = Ask(&process, 'e', &end);
    EXPECT_EQ(end, RequestEnd::kAnswered);
    EXPECT_NE(after, 0);
    EXPECT_NE(after, before);
}

}  // namespace
