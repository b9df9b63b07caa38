// A socket printer named by a host name whose name server never answers:
// the lookup runs in a child of the program's own and shares the connect
// bound, so the printer prompt says why on row 6, a reconnect while
// printing is error 152 with the same words, and Ctrl-Break or a
// termination signal ends the wait at once.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "blocked_wait.h"
#include "forms/calibration_page.h"
#include "platform/failure.h"
#include "platform/printer.h"
#include "printer/backends/printer_socket_lookup.h"
#include "printer/printer_backends.h"
#include "printer_loopback.h"
#include "program_pty.h"
#include "scenario.h"

namespace {

constexpr char kHost[] = "printer.penwick.invalid";

// In the lookup's child: a name server that never answers.
void NeverAnswers(const char*, const char*, LookupAnswer*) {
    for (;;)
        pause();
}

// The loopback printer's port, which the next lookup answers with.
int answeredPort = 0;

// In the lookup's child: the name is the loopback address.
void AnswersLoopback(const char* host, const char*, LookupAnswer* answer) {
    if (std::strcmp(host, kHost) != 0) return;
    LookupAddress& found = answer->addresses[0];
    found.family = AF_INET;
    found.socktype = SOCK_STREAM;
    found.length = sizeof(sockaddr_in);
    auto* address = reinterpret_cast<sockaddr_in*>(&found.address);
    address->sin_family = AF_INET;
    address->sin_port = htons(static_cast<uint16_t>(answeredPort));
    address->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    answer->count = 1;
}

class PrinterLookup : public testing::Test {
  protected:
    void SetUp() override {
        savedLimit = socketConnectLimitMs;
        socketConnectLimitMs = 200;
        ResetScenario();
    }
    void TearDown() override {
        socketConnectLimitMs = savedLimit;
        socketHostLookup = savedLookup;
    }
    std::string Target(int port = 9100) const {
        return "socket://" + std::string(kHost) + ":" + std::to_string(port);
    }
    int savedLimit = 0;
    void (*savedLookup)(const char*, const char*, LookupAnswer*) = socketHostLookup;
};

TEST_F(PrinterLookup, ANameServerThatNeverAnswersIsThePromptsReasonOnRowSix) {
    socketHostLookup = NeverAnswers;
    ConfigurePrinter(SettingFor(Target()));
    std::string prompt, reason;
    int status = RunScriptedWithPauses(Keys({kKeyEsc}), {{0, [&] {
                                                              prompt = ScreenRow(2);
                                                              reason = ScreenRow(6);
                                                          }}});
    EXPECT_EQ(status, 0);
    EXPECT_NE(prompt.find("PRINTER NOT ON"), std::string::npos) << prompt;
    EXPECT_NE(reason.find(std::string("no answer from the name server for ") + kHost),
              std::string::npos)
        << reason;
}

TEST_F(PrinterLookup, ALongHostNameIsCutToTheRow) {
    std::string host(120, 'h');
    socketHostLookup = NeverAnswers;
    ConfigurePrinter(SettingFor("socket://" + host));
    OpenPrinter();
    EXPECT_NE(QueryPrinterStatus(0), kStatusReady);
    std::string reason = PrinterNotReadyReason();
    EXPECT_EQ(reason.size(), 78u) << reason;
    EXPECT_EQ(reason.rfind("no answer from the name server for hhh", 0), 0u) << reason;
}

TEST_F(PrinterLookup, AReconnectWhoseLookupNeverAnswersIsNotReadyWithTheReason) {
    LoopbackPrinter printer;
    printer.CloseAt(std::string("FIRST\r\n").size());
    answeredPort = printer.Port();
    socketHostLookup = AnswersLoopback;
    ConfigurePrinter(SettingFor(Target(printer.Port())));
    std::vector<int> first = FormWithoutCopy() + Keys({"FIRST", kKeyEnter});
    int status = RunScriptedWithPauses(first + Keys({"SECOND", kKeyEnter, kKeyEsc, 'N'}),
                                       {{first.size(), [&] {
                                             printer.WaitForEndedConnections(1, 5000);
                                             socketHostLookup = NeverAnswers;
                                         }}});
    EXPECT_EQ(status, 152);
    EXPECT_NE(ScreenText().find("Runtime error 152 at 0002:0020."), std::string::npos)
        << ScreenText();
    EXPECT_EQ(std::string(programEndExplanation),
              "the printer " + Target(printer.Port()) +
                  " is not ready: no answer from the name server for " + kHost);
    EXPECT_EQ(printer.Received(), "FIRST\r\n");
}

TEST_F(PrinterLookup, BreakAndTerminationEndTheLookupAtOnce) {
    struct Case {
        int signalNumber;
        int status;
    };
    socketConnectLimitMs = 60000;  // far beyond what the test waits
    for (const Case& c : {Case{SIGINT, 255}, Case{SIGTERM, 143}}) {
        ResetScenario();
        socketHostLookup = NeverAnswers;
        ConfigurePrinter(SettingFor(Target()));
        NotingSignalHandlers handlers;
        bool blocked = false;
        std::thread signaller = SignalWhenPolling("pipe:", c.signalNumber, &blocked);
        int status = RunScripted(Keys({kKeyEsc}));
        signaller.join();
        EXPECT_TRUE(blocked) << "the lookup was never waited for";
        EXPECT_EQ(status, c.status) << c.signalNumber;
    }
}

TEST_F(PrinterLookup, NumericAddressesNeedNoChild) {
    LoopbackPrinter printer;
    socketHostLookup = NeverAnswers;  // never asked
    ConfigurePrinter(SettingFor(printer.Target()));
    OpenPrinter();
    EXPECT_EQ(QueryPrinterStatus(0), kStatusReady);
}

}  // namespace

namespace {

// In user, mount and network namespaces of its own: the loopback link up,
// a name server on 127.0.0.1:53 that reads every question and answers
// none (it stops itself once the program is gone, or after a minute), the
// resolver pointed at it, then the program.
constexpr char kInsideScript[] = R"sh(set -e
ip link set lo up
mount --bind "$1" /etc/resolv.conf
python3 "$2" $$
shift 2
exec "$@"
)sh";
constexpr char kSilentNameServer[] = R"py(import os, select, socket, sys, time
watched = sys.argv[1]
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.1", 53))
if os.fork():
    os._exit(0)
end = time.monotonic() + 60
def gone():
    try:
        with open("/proc/%s/stat" % watched) as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except OSError:
        return True
while time.monotonic() < end and not gone():
    if select.select([s], [], [], 0.1)[0]:
        s.recvfrom(4096)
)py";

constexpr char kUnshare[] = "/usr/bin/unshare";

class SilentNameServer : public testing::Test {
  protected:
    void SetUp() override {
        if (access(kUnshare, X_OK) != 0 ||
            !RunCommand({"unshare", "-rmn", "/bin/sh", "-c",
                         "PATH=/usr/sbin:/sbin:$PATH ip link set lo up"},
                        10000))
            GTEST_SKIP() << "user, mount and network namespaces are refused here (unshare -rmn)";
        WriteFile("inside.sh", kInsideScript);
        WriteFile("name_server.py", kSilentNameServer);
        WriteFile("resolv.conf", "nameserver 127.0.0.1\noptions timeout:30 attempts:1\n");
    }
    void WriteFile(const std::string& name, const std::string& text) const {
        FILE* f = std::fopen(folder.File(name).c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(text.c_str(), f);
        std::fclose(f);
    }
    // The program in the namespaces, on a terminal, printing to the name.
    std::vector<std::string> Command(int contimeout) const {
        return {kUnshare,
                "-rmn",
                "sh",
                folder.File("inside.sh"),
                folder.File("resolv.conf"),
                folder.File("name_server.py"),
                PENWICK_BINARY,
                "--printer",
                "socket://" + std::string(kHost) + "?contimeout=" + std::to_string(contimeout)};
    }
    const std::vector<std::string> environment = {"TERM=xterm-256color", "LANG=C.UTF-8",
                                                  "PATH=/usr/sbin:/usr/bin:/sbin:/bin"};
    TempFolder folder;
};

TEST_F(SilentNameServer, TheLookupEndsWithinTheConnectBoundAtThePrinterPrompt) {
    ProgramPty program(Command(1), environment);
    ASSERT_GT(program.Pid(), 0);
    EXPECT_TRUE(program.WaitFor("PRINTER NOT ON", 20000)) << program.Received();
    EXPECT_TRUE(program.WaitFor(std::string("no answer from the name server for ") + kHost, 5000))
        << program.Received();
    program.Type("\x1b");
    int status = program.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(SilentNameServer, BreakAndTerminationEndTheProgramDuringTheLookup) {
    struct Case {
        int signalNumber;  // 0: Ctrl-\ typed
        int status;
    };
    for (const Case& c : {Case{0, 255}, Case{SIGTERM, 143}}) {
        // A bound far beyond the test: only the Break or the signal ends the wait.
        ProgramPty program(Command(30), environment);
        ASSERT_GT(program.Pid(), 0);
        ASSERT_TRUE(WaitUntilPollingOn(program.Pid(), "pipe:", 20000)) << program.Received();
        if (c.signalNumber == 0) {
            program.Type("\x1c");
        } else {
            kill(program.Pid(), c.signalNumber);
        }
        int status = program.Wait();
        EXPECT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), c.status) << c.signalNumber;
        EXPECT_EQ(program.Received().find("PRINTER NOT ON"), std::string::npos)
            << "the lookup was waited out instead";
    }
}

}  // namespace
