// What a printer failure says, in the words the printer prompt has for
// each cause, and where it is reported: a printer never reached fails at
// its open (0002:0010), whatever operation found it missing.
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "forms/calibration_page.h"
#include "platform/failure.h"
#include "platform/printer.h"
#include "printer/backends/printer_socket_lookup.h"
#include "printer/printer_backends.h"
#include "printer_loopback.h"
#include "scenario.h"

namespace {

void NeverAnswers(const char*, const char*, LookupAnswer*) {
    for (;;)
        pause();
}

struct Ended {
    int status;
    std::string message;
    std::string explanation;
};

// The alignment page of --calibrate on the printer, as the program runs it.
Ended Calibrate(const std::string& target) {
    ResetScenario();
    ConfigurePrinter(SettingFor(target));
    int status = RunCalibration(&scriptedConsoleDevice, 6);
    return {status, std::string(programEndMessage.View()), programEndExplanation};
}

TEST(PrinterFailureWords, ACalibrationPageOnAPrinterNeverReachedSaysWhyAtTheOpen) {
    LoopbackPrinter refusing(false);
    std::string port = std::to_string(refusing.Port());
    std::string absent = "/dev/usb/penwick-absent";
    struct Case {
        const char* name;
        std::string target;
        std::string explanation;
    };
    const Case cases[] = {
        {"a port that refuses", refusing.Target(),
         "cannot open the printer " + refusing.Target() +
             ": 127.0.0.1 refused the connection on port " + port},
        {"a device not plugged in", absent,
         "cannot open the printer " + absent + ": " + absent +
             " is not there: plug the printer in or switch it on"},
        {"a scheduler that cannot be reached", "cups:impact",
         "cannot open the printer cups:impact: the CUPS scheduler (127.0.0.1) cannot be "
         "reached"},
    };
    cupsSetServer(("127.0.0.1:" + port).c_str());
    for (const Case& c : cases) {
        Ended ended = Calibrate(c.target);
        EXPECT_EQ(ended.status, 152) << c.name;
        EXPECT_EQ(ended.message, "Runtime error 152 at 0002:0010.") << c.name;
        EXPECT_EQ(ended.explanation, c.explanation) << c.name;
    }
    cupsSetServer(nullptr);
}

TEST(PrinterFailureWords, ANameServerThatNeverAnswersIsSaidAtTheOpen) {
    auto saved = socketHostLookup;
    int savedLimit = socketConnectLimitMs;
    socketHostLookup = NeverAnswers;
    socketConnectLimitMs = 200;
    Ended ended = Calibrate("socket://printer.penwick.invalid");
    socketHostLookup = saved;
    socketConnectLimitMs = savedLimit;
    EXPECT_EQ(ended.status, 152);
    EXPECT_EQ(ended.message, "Runtime error 152 at 0002:0010.");
    EXPECT_EQ(ended.explanation,
              "cannot open the printer socket://printer.penwick.invalid: no answer from the name "
              "server for printer.penwick.invalid");
}

TEST(PrinterFailureWords, AFolderIsNotAPrinterAndStaysAccessDenied) {
    TempFolder folder;
    std::string path = folder.File("forms");
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    for (bool calibrating : {true, false}) {
        ResetScenario();
        ConfigurePrinter(SettingFor(path));
        int status = calibrating ? RunCalibration(&scriptedConsoleDevice, 6)
                                 : RunScripted(FormWithoutCopy());
        EXPECT_EQ(status, 5);
        EXPECT_EQ(programEndMessage.View(), "Runtime error 005 at 0002:0010.");
        EXPECT_EQ(std::string(programEndExplanation),
                  "cannot open the printer " + path + ": it is a folder, not a printer");
    }
}

}  // namespace
