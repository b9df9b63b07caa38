// Choosing the printer from its target, and the translations every real
// back-end relies on: device and queue states to the BIOS status byte,
// and their faults to run-time error numbers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "child_process.h"
#include "platform/failure.h"
#include "platform/printer.h"
#include "printer/printer_backends.h"
#include "printer_loopback.h"
#include "scenario.h"

namespace {

// True when the readiness check would pass: not busy, selected, no error.
bool Ready(uint8_t status) {
    // The paper-out bit is left out on purpose of the test: 0xB0, which is 0x90 with 20h added,
    // still counts as ready, while 0x10 (busy), 0x80 (not selected) and 0x98 (error) do not. The
    // translation tests below rely on this for their ready column.
    return (status & kStatusNotBusy) != 0 && (status & kStatusSelected) != 0 &&
           (status & kStatusIoError) == 0;
}

// The back-end is chosen from the text and, for plain paths, from what exists on the disk at the
// time of parsing.
TEST(PrinterTarget, EachFormReachesItsBackEnd) {
    TempFolder folder;
    std::string fifo = folder.File("fifo");
    // The FIFO must exist before parsing. It lies in the same folder as printout.txt, which is
    // never created, yet is expected at the device back-end and not at the file one.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string text;
        const PrinterBackend* backend;
        std::string target;
    };
    // A socket target without a port gets :9100, and an IPv6 address keeps its brackets so that
    // the port's colon stays distinct. The name lp0 alone makes no device: relative/lp0 is a plain
    // file. The default-device back-end takes a list joined by ':', as the test with no target
    // shows, and the absent /dev path that itself holds a colon is expected at the plain device
    // back-end.
    const Case cases[] = {
        {"socket://printer.example", &printerSocketBackend, "printer.example:9100"},
        {"socket://10.0.0.7:9101", &printerSocketBackend, "10.0.0.7:9101"},
        {"socket://[::1]:9102", &printerSocketBackend, "[::1]:9102"},
        {"socket://[fe80::1]", &printerSocketBackend, "[fe80::1]:9100"},
        {"cups:Impact_Printer", &printerSpoolerBackend, "Impact_Printer"},
        {"cups:", &printerSpoolerBackend, ""},
        {folder.File("printout.txt"), &printerFileBackend, folder.File("printout.txt")},
        {"/dev/null", &printerDeviceBackend, "/dev/null"},
        {fifo, &printerDeviceBackend, fifo},
        {"relative/lp0", &printerFileBackend, "relative/lp0"},
        // Not plugged in: looked for at every check, never created.
        {"/dev/usb/penwick-absent", &printerDefaultDeviceBackend, "/dev/usb/penwick-absent"},
        {"/dev/penwick:absent", &printerDeviceBackend, "/dev/penwick:absent"},
    };
    for (const Case& c : cases) {
        // A fresh zeroed setting for each case, so that nothing parsed for the one before can
        // satisfy the checks.
        PrinterSetting setting{};
        ASSERT_TRUE(ParsePrinterTarget(c.text.c_str(), &setting)) << c.text;
        // Back-ends are compared by address: each is a single shared object, and its identity is
        // the choice made.
        EXPECT_EQ(setting.backend, c.backend) << c.text;
        EXPECT_EQ(std::string(setting.target), c.target) << c.text;
    }
}

TEST(PrinterTarget, SocketTargetsTakeWhatDeviceUrisCarry) {
    struct Case {
        const char* text;
        const char* target;
        int connectLimitMs;  // 0: the default
    };
    // A lone slash after the host is dropped, and either value of waiteof leaves the checked
    // fields as they were. Seconds become milliseconds: contimeout=30 gives 30000, and the upper
    // limit of 3600 gives 3600000. Leading zeros are taken up to four digits, so 0005 is 5000 ms,
    // while the refusal test below turns away 00001.
    const Case cases[] = {
        {"socket://printer.example/", "printer.example:9100", 0},
        {"socket://10.0.0.7:9101/", "10.0.0.7:9101", 0},
        {"socket://10.0.0.7?waiteof=false", "10.0.0.7:9100", 0},
        {"socket://10.0.0.7:9101/?waiteof=true", "10.0.0.7:9101", 0},
        {"socket://10.0.0.7?contimeout=30", "10.0.0.7:9100", 30000},
        {"socket://[::1]:9102/?waiteof=false&contimeout=5", "[::1]:9102", 5000},
        {"socket://[fe80::1]?contimeout=1&waiteof=true", "[fe80::1]:9100", 1000},
        {"socket://10.0.0.7?contimeout=0005", "10.0.0.7:9100", 5000},
        {"socket://10.0.0.7?contimeout=3600", "10.0.0.7:9100", 3600000},
    };
    for (const Case& c : cases) {
        PrinterSetting setting{};
        ASSERT_TRUE(ParsePrinterTarget(c.text, &setting)) << c.text;
        EXPECT_EQ(setting.backend, &printerSocketBackend) << c.text;
        EXPECT_STREQ(setting.target, c.target) << c.text;
        EXPECT_EQ(setting.connectLimitMs, c.connectLimitMs) << c.text;
        // The target loses its slash and options and gains the default port, so the text as typed
        // has to be kept separately.
        EXPECT_STREQ(setting.shown, c.text) << "messages name the printer as the user did";
    }
}

// A null pointer means that no printer was named and is accepted; an empty string is a name that
// was given and is refused in the next test.
TEST(PrinterTarget, NoneGivenChoosesTheUsbThenTheParallelDevice) {
    PrinterSetting setting{};
    ASSERT_TRUE(ParsePrinterTarget(nullptr, &setting));
    EXPECT_EQ(setting.backend, &printerDefaultDeviceBackend);
    // The order in the list is the order of preference, USB first.
    EXPECT_STREQ(setting.target, "/dev/usb/lp0:/dev/lp0");
}

TEST(PrinterTarget, TargetsThatCannotBeUnderstoodAreRefusedSayingWhy) {
    // Reasons shared by several rows are named once, so that their wording is changed in one
    // place.
    const std::string range = "contimeout takes whole seconds from 1 to 3600";
    const std::string port = "the port is out of range (1 to 65535)";
    const std::string unknown = "the option is unknown (socket:// takes contimeout= and waiteof=)";
    struct Case {
        std::string text;
        std::string reason;
    };
    // Several rows sit just past a limit: port 65536, 3601 seconds. A port of too many digits is
    // still out of range, not "not a number". An IPv6 address without brackets reads as an empty
    // host before the first colon. The contimeout rows with a blank, a sign, an exponent, a hex
    // prefix or "inf" are forms the C library's number parsers would accept, so the value has to
    // be checked as plain digits. A known option does not hide an unknown one after it.
    const Case cases[] = {
        {"", "the name is empty"},
        {std::string(300, 'x'), "the name is too long"},
        {"socket://", "the host is missing"},
        {"socket://:9100", "the host is missing"},
        {"socket://::1", "the host is missing"},
        {"socket://host:", "the port is missing after the ':'"},
        {"socket://host:0", port},
        {"socket://host:65536", port},
        {"socket://h:99999", port},
        {"socket://host:123456", port},
        {"socket://host:91x0", "the port is not a number"},
        {"socket://host/path", "a path after the host is not taken"},
        {"socket://host//", "a path after the host is not taken"},
        {"socket://user@host", "a user name before the host is not taken"},
        {"socket://[::1", "the ']' after the IPv6 address is missing"},
        {"socket://[::1]x", "only :PORT may follow the IPv6 address"},
        {"socket://ho#st", "the host name has a character no host name has"},
        {"socket://host?contimeout=0", range},
        {"socket://host?contimeout=", range},
        {"socket://host?contimeout=5s", range},
        {"socket://host?contimeout=99999", range},
        {"socket://host?contimeout=3601", range},
        {"socket://host?contimeout=00001", range},
        {"socket://host?contimeout=-1", range},
        {"socket://host?contimeout=+5", range},
        {"socket://host?contimeout= 5", range},
        {"socket://host?contimeout=5 ", range},
        {"socket://host?contimeout=1e3", range},
        {"socket://host?contimeout=0x10", range},
        {"socket://host?contimeout=inf", range},
        {"socket://host?snmp=false", unknown},
        {"socket://host?waiteof=true&snmp=false", unknown},
        {"socket://host?", "nothing follows the '?'"},
        {"cups:two words", "a queue name has no blank, control character, '/', '#' or '\\'"},
        {"cups:a/b", "a queue name has no blank, control character, '/', '#' or '\\'"},
        {"ipp://host/printers/x", "the kind of printer is not known (socket:// and cups: are)"},
        {"usb://Epson/LX-350", "the kind of printer is not known (socket:// and cups: are)"},
    };
    for (const Case& c : cases) {
        PrinterSetting setting{};
        // Reset to null for each case, so that the check after the call proves this call set a
        // reason.
        const char* reason = nullptr;
        EXPECT_FALSE(ParsePrinterTarget(c.text.c_str(), &setting, &reason)) << c.text;
        // This one has to stop the test: building a std::string from a null pointer below would be
        // undefined.
        ASSERT_NE(reason, nullptr) << c.text;
        EXPECT_EQ(std::string(reason), c.reason) << c.text;
        // The reason is optional; a caller that passes no place for it must get the same refusal.
        EXPECT_FALSE(ParsePrinterTarget(c.text.c_str(), &setting)) << "without asking why";
    }
}

// The command line and the settings file say the same reason, as their
// other usage errors do.
TEST(PrinterTarget, AUsageErrorSaysWhatIsWrongWithTheTarget) {
    struct Case {
        std::vector<std::string> arguments;
        std::string settingsPrinter;  // empty: no settings file
        std::string words;
    };
    // The two command-line rows hold the whole message from the program's name on. The
    // settings-file row starts later, at "cannot understand", so whatever is printed before those
    // words is not checked.
    const Case cases[] = {
        {{"-p", "socket://h:99999"},
         "",
         "penwick: cannot understand the printer 'socket://h:99999': the port is out of range "
         "(1 to 65535)\n"},
        {{"--printer=socket://h?snmp=0"},
         "",
         "penwick: cannot understand the printer 'socket://h?snmp=0': the option is unknown "
         "(socket:// takes contimeout= and waiteof=)\n"},
        {{},
         "socket://h?contimeout=0",
         "cannot understand the printer 'socket://h?contimeout=0': contimeout takes whole "
         "seconds from 1 to 3600\n"},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        if (!c.settingsPrinter.empty()) {
            // The folder serves as the child's HOME below, and .config under HOME is where
            // settings are looked for when XDG_CONFIG_HOME is not set.
            std::string settings = folder.File(".config/penwick");
            ASSERT_TRUE(RunCommand({"mkdir", "-p", settings}, 5000));
            FILE* f = std::fopen((settings + "/penwick.conf").c_str(), "w");
            ASSERT_NE(f, nullptr);
            std::fprintf(f, "printer = %s\n", c.settingsPrinter.c_str());
            // Closing flushes the line to the disk, which must happen before the child starts and
            // reads it.
            std::fclose(f);
        }
        // Messages go to a file, so the child cannot block on a full pipe while the parent waits
        // for it.
        int errors = open(folder.File("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int output = open("/dev/null", O_WRONLY);
        ChildStart start;
        start.command = {PENWICK_BINARY, "--calibrate"};
        start.command.insert(start.command.end(), c.arguments.begin(), c.arguments.end());
        // The child must see only this case's settings: HOME is the temporary folder and the
        // system-wide list names a folder that does not exist.
        start.environment = {"HOME=" + folder.path, "XDG_CONFIG_HOME",
                             "XDG_CONFIG_DIRS=/nonexistent", "PENWICK_PRINTER"};
        start.errors = errors;
        start.output = output;
        start.alarmSeconds = 30;
        pid_t pid = StartChild(start);
        ASSERT_GT(pid, 0);
        int status = 0;
        // The wait comes before the file is read, so that everything the child wrote is there.
        waitpid(pid, &status, 0);
        close(errors);
        close(output);
        // The exit code means something only after a normal exit, hence the order. Status starts
        // at 0, which reads as exit code 0, so a failed wait cannot pass for the expected 2.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
        std::string said = FileText(folder.File("stderr"));
        EXPECT_NE(said.find(c.words), std::string::npos) << said;
    }
}

TEST(PrinterTarget, HelpListsEveryForm) {
    std::string help = PrinterTargetHelp();
    for (const char* form : {"PATH", "socket://HOST[:PORT]", "9100", "cups:QUEUE",
                             "cups:", "/dev/usb/lp0", "/dev/lp0"}) {
        EXPECT_NE(help.find(form), std::string::npos) << form;
    }
    EXPECT_EQ(help.back(), '\n');
}

TEST(PrinterStatusTranslation, ParallelPortLines) {
    // The port's status register: busy line 80h (1 = not busy), ack 40h and
    // error 08h active low, paper out 20h, select 10h.
    struct Case {
        int lp;
        uint8_t bios;
        bool ready;
    };
    // Every row follows one rule: keep the top five bits and invert 40h and 08h. So 0xD8 becomes
    // 0xD8 ^ 0x48 = 0x90, and 0xDF first loses its low three bits and gives the same. With nothing
    // connected, 0x00 becomes 0x48, which fails all three parts of the check.
    const Case cases[] = {
        {0xD8, 0x90, true},   // on line and idle
        {0xDF, 0x90, true},   // the low bits carry nothing
        {0x58, 0x10, false},  // busy
        {0xC8, 0x80, false},  // off line
        {0xD0, 0x98, false},  // error line low
        {0xF8, 0xB0, true},   // paper out is not looked at by the check
        {0x98, 0xD0, true},   // acknowledging
        {0x00, 0x48, false},  // nothing connected
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParallelStatusToBios(c.lp), c.bios) << std::hex << c.lp;
        EXPECT_EQ(Ready(ParallelStatusToBios(c.lp)), c.ready) << std::hex << c.lp;
    }
}

TEST(PrinterStatusTranslation, UsbPrinterPortStatus) {
    // The USB port status: paper empty 20h, select 10h, not error 08h.
    struct Case {
        int lp;
        uint8_t bios;
        bool ready;
    };
    // Here 20h and 10h are kept, 08h is inverted and 80h is set in every row, as USB reports no
    // busy line. For 0xC7 that leaves 80h and the inverted 08h, 0x88; its 40h must not come
    // through as an acknowledgement.
    const Case cases[] = {
        {0x18, 0x90, true},  {0x10, 0x98, false},  // error
        {0x08, 0x80, false},                       // not selected
        {0x38, 0xB0, true},                        // paper empty
        {0x30, 0xB8, false}, {0xC7, 0x88, false},  // bits USB does not define are dropped
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UsbStatusToBios(c.lp), c.bios) << std::hex << c.lp;
        EXPECT_EQ(Ready(UsbStatusToBios(c.lp)), c.ready) << std::hex << c.lp;
    }
}

TEST(PrinterStatusTranslation, DeviceWriteErrors) {
    struct Case {
        int err;
        uint8_t statusAfter;
        int number;
    };
    // EIO alone does not tell the cause, so the status read after the failure decides: 0xB0 has
    // the paper-out bit and gives 159, 0x80 lacks select and gives 152, and the rest give 160.
    // ENOSPC gives 159 even when the status looks ready.
    const Case cases[] = {
        {ENOSPC, 0x90, 159}, {EIO, 0xB0, 159},  // paper out
        {EIO, 0x80, 152},                       // off line
        {EIO, 0x98, 160},    {EIO, 0x90, 160},  // a plain write fault
        {EAGAIN, 0x90, 152}, {ETIMEDOUT, 0x90, 152}, {ENODEV, 0x90, 152},
        {ENXIO, 0x90, 152},  {EBUSY, 0x90, 152},     {EFAULT, 0x90, 162},
        {EINVAL, 0x90, 162}, {EPIPE, 0x90, 160},  // a FIFO whose reader went away, like a broken
                                                  // connection
    };
    for (const Case& c : cases) {
        // The status is widened to int because a uint8_t would be printed as a character, not as a
        // hex number.
        EXPECT_EQ(DeviceWriteErrorNumber(c.err, c.statusAfter), c.number)
            << std::strerror(c.err) << " status " << std::hex << int{c.statusAfter};
    }
}

TEST(PrinterStatusTranslation, SpoolerQueueStates) {
    struct Case {
        int state;
        bool accepting;
        int jobs;
        bool outOfPaper;
        uint8_t bios;
        bool ready;
    };
    // Waiting jobs make the queue busy only while it is processing: two jobs then give 0x10, but a
    // stopped queue with one job keeps 80h. Stopped or rejecting clears select, and paper out adds
    // 20h to whatever the rest gives: 0x90 becomes 0xB0, 0x80 becomes 0xA0.
    const Case cases[] = {
        {kSpoolerIdle, true, 0, false, 0x90, true},
        {kSpoolerProcessing, true, 0, false, 0x90, true},   // the last job just left
        {kSpoolerProcessing, true, 2, false, 0x10, false},  // busy
        {kSpoolerStopped, true, 0, false, 0x80, false},
        {kSpoolerIdle, false, 0, false, 0x80, false},  // rejecting jobs
        {kSpoolerIdle, true, 0, true, 0xB0, true},
        {kSpoolerStopped, true, 1, true, 0xA0, false},
    };
    for (const Case& c : cases) {
        uint8_t status = SpoolerStatusToBios(c.state, c.accepting, c.jobs, c.outOfPaper);
        EXPECT_EQ(status, c.bios) << c.state << " " << c.accepting << " " << c.jobs;
        EXPECT_EQ(Ready(status), c.ready) << c.state << " " << c.accepting << " " << c.jobs;
    }
    // Reasons may carry a severity suffix such as -error or -warning, which must not change the
    // answer. Low paper is not yet out of paper.
    EXPECT_TRUE(SpoolerReasonIsOutOfPaper("media-empty"));
    EXPECT_TRUE(SpoolerReasonIsOutOfPaper("media-empty-error"));
    EXPECT_TRUE(SpoolerReasonIsOutOfPaper("media-needed-warning"));
    EXPECT_FALSE(SpoolerReasonIsOutOfPaper("media-low-report"));
    EXPECT_FALSE(SpoolerReasonIsOutOfPaper("none"));
    // A null reason, like "none", counts as paper present.
    EXPECT_FALSE(SpoolerReasonIsOutOfPaper(nullptr));
}

TEST(PrinterStatusTranslation, SpoolerErrors) {
    struct Case {
        int ipp;
        int number;
    };
    // The class of the code, 04xx or 05xx, does not decide the number: 0x0406 and 0x0506 give 152,
    // while 0x0401 and 0x0500 give 162. Codes for a queue that is absent or not taking jobs now
    // have to be picked out one by one.
    const Case cases[] = {
        {0x0502, 152},  // service unavailable: the scheduler is not there
        {0x0506, 152},  // not accepting jobs
        {0x0507, 152},  // busy
        {0x0406, 152},  // no such queue
        {0x0401, 162},  // forbidden
        {0x0500, 162},  // internal error
        {0x040A, 162},  // document format not supported
    };
    for (const Case& c : cases)
        EXPECT_EQ(SpoolerErrorNumber(c.ipp), c.number) << std::hex << c.ipp;
}

}  // namespace
