// Held pages on a page printer: a private CUPS scheduler with a queue on
// the Generic PDF driver whose device is a raw TCP listener on loopback.
// Each page is one text/plain job; the test reads the job's PDF back and
// checks where each character lands: column c of line l at
// LEFT + (c - 1)/10 in and TOP + (l - 1)/6 in from the paper's edges.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>

#include "config/settings.h"
#include "pdf_text.h"
#include "platform/failure.h"
#include "platform/printer.h"
#include "printer_loopback.h"
#include "scenario.h"
#include "spooler_fixture.h"

namespace {

constexpr int kArrivalLimitMs = 20000;
const std::vector<int> kQuit = {kKeyEsc, 'N'};

class PagePrinter : public SpoolerFixture {
  protected:
    void SetUp() override {
        SpoolerFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (!cupsd->AddPdfQueue("laser", device.Target()))
            GTEST_SKIP() << "the Generic PDF driver (cups-filters) is not installed";
        // The font has no map back to characters: a key job names its glyphs.
        std::string keyFile = folder.File("key.txt");
        std::ofstream(keyFile) << KeyCharacters() << "\n";
        ASSERT_TRUE(cupsd->Run({"lp", "-d", "laser", "-o", "document-format=text/plain", "-o",
                                "cpi=10", "-o", "lpi=6", keyFile}));
        ASSERT_TRUE(device.WaitForEndedConnections(1, kArrivalLimitMs)) << cupsd->ErrorLog();
        std::vector<PdfJob> jobs = SplitPdfJobs(device.Received());
        ASSERT_EQ(jobs.size(), 1u);
        key = GlyphKey(jobs[0], KeyCharacters());
        ResetScenario();
    }

    // Runs the program with held pages on the queue; offset and paper as given.
    int RunPages(const std::vector<int>& keys, double leftMm = 0, double topMm = 0,
                 const char* media = "", int formLines = 0) {
        WaitForIdleQueue();
        ConfigurePages(leftMm, topMm, media, formLines);
        return RunScripted(keys);
    }

    // A run finds the queue busy with an earlier run's job until the
    // scheduler is done with it, and would stop at the printer prompt.
    void WaitForIdleQueue() {
        for (int i = 0; i < 200; ++i)
            if (RunCommand({"sh", "-c", "lpstat -p laser | grep -q 'is idle'"}, 5000)) return;
        ADD_FAILURE() << "the queue stays busy";
    }

    void ConfigurePages(double leftMm, double topMm, const char* media, int formLines) {
        SettingValues values{};
        values.page = true;
        values.offset = OffsetMm{leftMm, topMm};
        if (media[0] != '\0') {
            values.media.emplace();
            std::snprintf(values.media->text, sizeof values.media->text, "%s", media);
        }
        if (formLines > 0) values.formLines = formLines;
        PrinterSetting setting = SettingFor("cups:laser");
        setting.page = PageSettingFor(values, true);
        ConfigurePrinter(setting);
    }

    // The page jobs that reached the device after the key job, once
    // `count` of them have arrived whole.
    std::vector<PdfJob> PageJobs(size_t count) {
        std::vector<PdfJob> jobs;
        // The scheduler's own pace: polled, within a bound.
        for (int i = 0; i < kArrivalLimitMs / 10; ++i) {
            jobs = SplitPdfJobs(device.Received());
            if (jobs.size() >= count + 1) break;
            device.WaitForBytes(device.Received().size() + 1, 10);
        }
        EXPECT_GE(jobs.size(), count + 1) << cupsd->ErrorLog() << ScreenText();
        if (!jobs.empty()) jobs.erase(jobs.begin());
        return jobs;
    }

    // Prints a marker job and returns the page jobs before it: the
    // scheduler keeps the order, so a page job sent earlier comes first.
    std::vector<PdfJob> PageJobsBeforeMarker() {
        std::string marker = folder.File("marker.txt");
        std::ofstream(marker) << "MARKER\n";
        EXPECT_TRUE(cupsd->Run({"lp", "-d", "laser", "-o", "document-format=text/plain", "-o",
                                "cpi=10", "-o", "lpi=6", marker}));
        for (size_t count = 1; count < 5; ++count) {
            std::vector<PdfJob> jobs = PageJobs(count);
            if (jobs.size() < count) break;
            std::vector<std::string> lines = JobLines(jobs.back(), key);
            if (!lines.empty() && lines.back().find("MARKER") != std::string::npos) {
                jobs.pop_back();
                return jobs;
            }
        }
        std::string seen;
        for (const PdfJob& job : SplitPdfJobs(device.Received())) {
            seen += job.header.substr(0, 120) + "\n";
            for (const std::string& line : JobLines(job, key))
                seen += line + "\n";
        }
        ADD_FAILURE() << "the marker job did not arrive; the device has:\n" << seen;
        return {};
    }

    TempFolder folder;
    std::map<int, char> key;
};

// Where the character c is found on the page, or {-1, -1}.
PdfCharacter Find(const PdfJob& job, const std::map<int, char>& key, char c) {
    for (const PdfCharacter& found : JobCharacters(job, key))
        if (found.character == c) return found;
    return {c, -1, -1};
}

TEST_F(PagePrinter, ColumnAndLineLandWhereAnImpactPrinterPutsThem) {
    struct Case {
        double leftMm, topMm;
        const char* media;
        double width, height;  // of the paper, points
    };
    const Case cases[] = {
        {0, 0, "Letter", 612, 792},
        {10, 5, "A4", 595, 842},
        {0, 0, "A4", 595, 842},
        {10, 5, "Letter", 612, 792},
    };
    // "A" at column 1 of line 1; "X" at column 41 of line 10.
    std::vector<int> keys = FormWithoutCopy() + Keys({"A", kKeyEnter});
    for (int line = 2; line < 10; ++line)
        keys = keys + Keys({kKeyEnter});
    keys = keys + Keys({F(10), F(10), F(10), F(10), "X", kKeyEnter}) + kQuit;
    size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.media) + " " + std::to_string(c.leftMm));
        ResetScenario();
        ASSERT_EQ(RunPages(keys, c.leftMm, c.topMm, c.media), 0);
        std::vector<PdfJob> jobs = PageJobs(++sent);
        ASSERT_EQ(jobs.size(), sent);
        const PdfJob& job = jobs.back();
        EXPECT_EQ(job.pages, 1);
        EXPECT_NEAR(job.pageWidth, c.width, 0.5);
        EXPECT_NEAR(job.pageHeight, c.height, 0.5);
        double left = std::round(c.leftMm * 72 / 25.4);  // whole points: 10 mm is 28 pt
        double top = std::round(c.topMm * 72 / 25.4);
        PdfCharacter a = Find(job, key, 'A');
        PdfCharacter x = Find(job, key, 'X');
        EXPECT_NEAR(a.x, left, 0.01);
        EXPECT_NEAR(x.x, left + 288, 0.01) << "column 41 at 4.00 in from the offset";
        // The baseline sits at the same height inside each line's 12 pt cell.
        EXPECT_GT(a.baseline - top, 0);
        EXPECT_LT(a.baseline - top, 12);
        EXPECT_NEAR(x.baseline - a.baseline, 108, 0.01) << "line 10 at 1.50 in below line 1";
    }
}

TEST_F(PagePrinter, AnEightyColumnLineOnA4NeitherWrapsNorPushesLaterLines) {
    std::string ruler;
    for (int i = 0; i < 8; ++i)
        ruler += "ABCDEFGHI" + std::string(1, static_cast<char>('0' + i + 1));
    ASSERT_EQ(
        RunPages(FormWithoutCopy() + Keys({ruler.c_str(), kKeyEnter, "NEXT", kKeyEnter}) + kQuit, 0,
                 0, "A4"),
        0);
    std::vector<PdfJob> jobs = PageJobs(1);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(JobLines(jobs[0], key), (std::vector<std::string>{ruler, "NEXT"}));
    EXPECT_EQ(jobs[0].pages, 1);
}

TEST_F(PagePrinter, CtrlFThePageLengthAndTheEndOfTheFormEachEndAPageJob) {
    std::vector<int> keys = FormWithoutCopy() +
                            Keys({"ONE", kKeyEnter, kKeyCtrlF, kKeyCtrlF, "TWO", kKeyEnter, "THREE",
                                  kKeyEnter, "FOUR", kKeyEnter, kKeyCtrlF, "FIVE", kKeyEnter}) +
                            kQuit;
    ASSERT_EQ(RunPages(keys, 0, 0, "", 3), 0);
    std::vector<PdfJob> jobs = PageJobs(3);
    ASSERT_EQ(jobs.size(), 3u);
    EXPECT_EQ(JobLines(jobs[0], key), (std::vector<std::string>{"ONE"}));
    EXPECT_EQ(JobLines(jobs[1], key), (std::vector<std::string>{"TWO", "THREE", "FOUR"}));
    EXPECT_EQ(JobLines(jobs[2], key), (std::vector<std::string>{"FIVE"}));
    for (size_t i = 0; i < jobs.size(); ++i) {
        EXPECT_EQ(jobs[i].pages, 1) << "no blank sheet after page " << i + 1;
        std::string name = "penwick form 1 page " + std::to_string(i + 1);
        EXPECT_NE(jobs[i].header.find(name), std::string::npos) << jobs[i].header;
    }
}

TEST_F(PagePrinter, AFormWithNothingPrintedAndABrokenOffPageSendNoJob) {
    ASSERT_EQ(RunPages(FormWithoutCopy() + kQuit), 0);
    ResetScenario();
    std::string copy = folder.File("copy.txt");
    EXPECT_EQ(RunPages(Keys({'Y', copy.c_str(), kKeyEnter, "HELD", kKeyEnter, kScriptBreak})),
              kExitBreak);
    EXPECT_EQ(FileText(copy), "HELD\r\n");
    EXPECT_TRUE(PageJobsBeforeMarker().empty());
}

TEST_F(PagePrinter, TheCalibrationPageFillsThePaperBelowTheOffset) {
    // The real program, with no settings file of the user's in the way.
    setenv("XDG_CONFIG_HOME", folder.path.c_str(), 1);
    WaitForIdleQueue();
    bool printed = RunCommand({"env", PENWICK_BINARY, "--calibrate", "--page", "--offset", "10,5",
                               "--media", "Letter", "--printer", "cups:laser"},
                              10000);
    unsetenv("XDG_CONFIG_HOME");
    ASSERT_TRUE(printed);
    std::vector<PdfJob> jobs = PageJobs(1);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].pages, 1);
    EXPECT_NE(jobs[0].header.find("penwick form 1 page 1"), std::string::npos);
    // (792 - 14) / 12: 64 whole lines fit below a top offset of 5 mm on
    // Letter, and 80 columns beside a left one of 10 mm (A4 would cut the 80th).
    std::vector<PdfCharacter> characters = JobCharacters(jobs[0], key);
    std::vector<std::string> lines;
    double firstBaseline = characters.empty() ? 0 : characters.front().baseline;
    for (const PdfCharacter& c : characters) {
        size_t line = static_cast<size_t>(std::lround((c.baseline - firstBaseline) / 12));
        if (lines.size() <= line) lines.resize(line + 1);
        EXPECT_NEAR(c.x, 28 + 7.2 * static_cast<double>(lines[line].size()), 0.01);
        lines[line] += c.character;
    }
    ASSERT_EQ(lines.size(), 64u);
    const std::string ruler =
        "----+----1----+----2----+----3----+----4----+----5----+----6----+----7----+----8";
    for (size_t i = 0; i < lines.size(); ++i) {
        int line = static_cast<int>(i) + 1;
        char number[16];
        std::snprintf(number, sizeof number, "%02d", line);
        EXPECT_EQ(lines[i], line % 6 == 1 ? ruler : std::string(number)) << line;
    }
    EXPECT_GT(firstBaseline - 14, 0);
    EXPECT_LT(firstBaseline - 14, 12);
}

TEST_F(PagePrinter, TheSecondFormFindsAQueueBusyOnlyWithItsOwnPageReady) {
    // A device that refuses connections keeps the first page's job processing.
    LoopbackPrinter refusing(false);
    ASSERT_TRUE(cupsd->Run({"lpadmin", "-p", "laser", "-v", refusing.Target()}));
    std::vector<int> firstForm = FormWithoutCopy() + Keys({"FIRST", kKeyEnter, kKeyEsc});
    std::vector<int> keys = firstForm + Keys({'Y', 'N', kKeyEsc, 'N'});
    bool busy = false;
    std::string copyQuestion;
    ConfigurePages(0, 0, "", 0);
    int status = RunScriptedWithPauses(
        keys,
        {{firstForm.size(),
          [&] {
              // The scheduler's own pace: polled, within a bound.
              for (int i = 0; i < 200 && !busy; ++i) {
                  busy = RunCommand({"sh", "-c", "lpstat -p laser | grep -q 'now printing'"}, 5000);
              }
          }},
         {firstForm.size() + 1, [&] { copyQuestion = ScreenText(); }}});
    EXPECT_TRUE(busy) << "the page's job should still be processing";
    EXPECT_EQ(status, 0);
    EXPECT_NE(copyQuestion.find("Do you want the output"), std::string::npos) << copyQuestion;
    EXPECT_EQ(copyQuestion.find("PRINTER NOT ON"), std::string::npos) << copyQuestion;
}

TEST_F(PagePrinter, AQueueBusyWithSomeoneElsesJobStillShowsThePrinterPrompt) {
    LoopbackPrinter refusing(false);
    ASSERT_TRUE(cupsd->Run({"lpadmin", "-p", "laser", "-v", refusing.Target()}));
    std::string other = folder.File("other.txt");
    std::ofstream(other) << "SOMEONE ELSE\n";
    ASSERT_TRUE(cupsd->Run({"lp", "-d", "laser", other}));
    bool busy = false;
    for (int i = 0; i < 200 && !busy; ++i)
        busy = RunCommand({"sh", "-c", "lpstat -p laser | grep -q 'now printing'"}, 5000);
    ASSERT_TRUE(busy);
    ConfigurePages(0, 0, "", 0);
    std::string prompt;
    EXPECT_EQ(RunScriptedWithPauses(Keys({kKeyEsc}), {{0, [&] { prompt = ScreenText(); }}}), 0);
    EXPECT_NE(prompt.find("PRINTER NOT ON"), std::string::npos) << prompt;
}

}  // namespace
