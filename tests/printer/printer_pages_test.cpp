// Held pages and form lengths through the whole program: with --page a
// page reaches a file or a raw TCP printer only at its end (Ctrl-F, the
// page length, the end of the form), whole, with at most one form feed at
// its end; with a form length and no --page, Ctrl-F sends the line feeds to
// the next form's top instead of a form feed.
#include <gtest/gtest.h>

#include <cstdlib>

#include <string>

#include "config/settings.h"
#include "platform/failure.h"
#include "platform/printer.h"
#include "printer_loopback.h"
#include "scenario.h"

namespace {

// Upper bound in milliseconds on waiting for connections to end, so a page that never arrives
// fails the test instead of hanging it.
constexpr int kArrivalLimitMs = 5000;
// Esc ends the form and N declines another one. With held pages this also ends a page still being
// held.
const std::vector<int> kQuit = {kKeyEsc, 'N'};

// The printer setting of a target with held pages and a page length.
PrinterSetting PagesTo(const std::string& target, int formLines, bool holdPages = true) {
    // The page length is set directly, so no paper size or offset takes part in it. With holdPages
    // false only the form length applies and lines are not held back.
    PrinterSetting setting = SettingFor(target);
    setting.page.holdPages = holdPages;
    setting.page.formLines = formLines;
    return setting;
}

class PrinterPages : public ::testing::Test {
  protected:
    void SetUp() override { ResetScenario(); }
    TempFolder folder;
    // Built from folder, so it must stay declared after it: members are initialised in declaration
    // order.
    std::string printout = folder.File("printout");
};

TEST_F(PrinterPages, AFilePrinterGetsEachPageOnlyAtItsEnd) {
    ConfigurePrinter(PagesTo(printout, 2));
    // Each key list extends the one before, so its size is the position in the full script at
    // which to pause and read the file.
    std::vector<int> firstLine = FormWithoutCopy() + Keys({"A", kKeyEnter});
    std::vector<int> pageByLength = firstLine + Keys({"B", kKeyEnter});
    std::vector<int> beforeFeed = pageByLength + Keys({"C", kKeyEnter});
    std::vector<int> keys = beforeFeed + Keys({kKeyCtrlF, kKeyCtrlF, "D", kKeyEnter}) + kQuit;
    std::string afterFirst, afterLength, beforeCtrlF, beforeEnd;
    std::vector<int> beforeQuit = keys;
    // Cutting off the quit keys puts the last pause after D's Enter but before Esc. D is then
    // entered yet still held, which is why the reading there ends at C's form feed.
    beforeQuit.resize(keys.size() - kQuit.size());
    int status = RunScriptedWithPauses(
        keys, {{firstLine.size(), [&] { afterFirst = FileText(printout); }},
               {pageByLength.size(), [&] { afterLength = FileText(printout); }},
               {beforeFeed.size(), [&] { beforeCtrlF = FileText(printout); }},
               {beforeQuit.size(), [&] { beforeEnd = FileText(printout); }}});
    EXPECT_EQ(status, 0);
    EXPECT_EQ(afterFirst, "") << "a held line is not printed yet";
    EXPECT_EQ(afterLength, "A\r\nB\r\n") << "the page length ends the page, without a form feed";
    EXPECT_EQ(beforeCtrlF, "A\r\nB\r\n");
    EXPECT_EQ(beforeEnd, "A\r\nB\r\nC\r\n\f") << "Ctrl-F ends the page with one form feed; "
                                                 "the second finds an empty page";
    EXPECT_EQ(FileText(printout), "A\r\nB\r\nC\r\n\fD\r\n") << "the end of the form ends the page";
}

TEST_F(PrinterPages, PagesWithNothingToSeeSendNothing) {
    struct Case {
        const char* name;
        std::vector<int> keys;
    };
    // No case reaches 66 lines, so only Ctrl-F or the end of the form can end the page here.
    const Case cases[] = {
        {"a form with no lines", kQuit},
        {"Ctrl-F at the start of a form", Keys({kKeyCtrlF}) + kQuit},
        {"blank lines only", Keys({kKeyEnter, F(4), kKeyEnter, kKeyCtrlF}) + kQuit},
    };
    for (const Case& c : cases) {
        ResetScenario();
        // All cases share one path, so output left by an earlier case must not be taken for this
        // one's.
        std::remove(printout.c_str());
        ConfigurePrinter(PagesTo(printout, 66));
        EXPECT_EQ(RunScripted(FormWithoutCopy() + c.keys), 0) << c.name;
        EXPECT_EQ(FileText(printout), "") << c.name;
    }
}

TEST_F(PrinterPages, CtrlBreakDropsTheHeldPageAndTheCopyFileKeepsItsLines) {
    std::string copy = folder.File("copy.txt");
    ConfigurePrinter(PagesTo(printout, 66));
    // Y accepts the copy and the file name follows. HELD is completed by Enter and goes to the
    // copy at once, while the printer's page still waits. TYPED has no Enter before the break, so
    // it reaches neither file.
    std::vector<int> keys =
        Keys({'Y', copy.c_str(), kKeyEnter, "HELD", kKeyEnter, "TYPED", kScriptBreak});
    EXPECT_EQ(RunScripted(keys), kExitBreak);
    EXPECT_EQ(FileText(printout), "");
    EXPECT_EQ(FileText(copy), "HELD\r\n");
}

TEST_F(PrinterPages, ARawTcpPrinterGetsOneConnectionPerPage) {
    LoopbackPrinter printer;
    ConfigurePrinter(PagesTo(printer.Target(), 66));
    std::vector<int> firstPage = FormWithoutCopy() + Keys({"FIRST", kKeyEnter, "PAGE", kKeyEnter});
    // The first Ctrl-F ends page one and the second finds nothing to send. Esc ends SECOND's page,
    // Y starts another form and N declines its copy. Ctrl-F at that form's top again sends
    // nothing, so three pages go out, and only the one ended by Ctrl-F carries a form feed.
    std::vector<int> keys = firstPage +
                            Keys({kKeyCtrlF, kKeyCtrlF, "SECOND", kKeyEnter, kKeyEsc, 'Y', 'N',
                                  kKeyCtrlF, "NEXT FORM", kKeyEnter}) +
                            kQuit;
    // Starts as text the printer never receives, so the check for an empty string also fails if
    // the pause never ran.
    std::string beforeCtrlF = "unread";
    int status = RunScriptedWithPauses(
        keys, {{firstPage.size(), [&] { beforeCtrlF = printer.Received(); }}});
    EXPECT_EQ(status, 0);
    EXPECT_EQ(beforeCtrlF, "") << "nothing goes out before the page ends";
    std::string expected = "FIRST\r\nPAGE\r\n\fSECOND\r\nNEXT FORM\r\n";
    // The listener may still be receiving when the program returns, so wait for all three
    // connections to end before comparing bytes and counts.
    EXPECT_TRUE(printer.WaitForEndedConnections(3, kArrivalLimitMs)) << printer.Received();
    EXPECT_EQ(printer.Received(), expected);
    EXPECT_EQ(printer.Connections(), 3) << "one per page, each closed after its page";
}

TEST_F(PrinterPages, AFormLengthMakesCtrlFFeedLinesToTheNextFormTop) {
    struct Case {
        const char* name;
        int formLines;
        std::vector<int> keys;
        std::string printed;
    };
    const std::string lf(1, '\n');
    auto feeds = [](int n) { return std::string(static_cast<size_t>(n), '\n'); };
    const Case cases[] = {
        {"three lines of 42", 42,
         Keys({"L1", kKeyEnter, "L2", kKeyEnter, "L3", kKeyEnter, kKeyCtrlF}),
         "L1\r\nL2\r\nL3\r\n" + feeds(39)},
        {"lone line feeds count", 5, Keys({"A", kKeyEnter, kKeyEnter, kKeyCtrlF}),
         "A\r\n" + lf + feeds(3)},
        {"at a top nothing is sent", 3,
         Keys({kKeyCtrlF, "A", kKeyEnter, "B", kKeyEnter, "C", kKeyEnter, kKeyCtrlF}),
         "A\r\nB\r\nC\r\n"},
        {"counted modulo the length", 3,
         Keys({"A", kKeyEnter, "B", kKeyEnter, "C", kKeyEnter, "D", kKeyEnter, kKeyCtrlF,
               kKeyCtrlF}),
         "A\r\nB\r\nC\r\nD\r\n" + feeds(2)},
    };
    for (const Case& c : cases) {
        ResetScenario();
        std::remove(printout.c_str());
        ConfigurePrinter(PagesTo(printout, c.formLines, false));
        EXPECT_EQ(RunScripted(FormWithoutCopy() + c.keys + kQuit), 0) << c.name;
        EXPECT_EQ(FileText(printout), c.printed) << c.name;
    }
}

TEST_F(PrinterPages, TheFormLengthCountRunsOnAcrossForms) {
    std::string copy = folder.File("copy.txt");
    // Form 1 uses three lines and form 2 one, so Ctrl-F sends 10 - 4 = 6 feeds. A count restarted
    // with form 2 would send 9.
    ConfigurePrinter(PagesTo(printout, 10, false));
    // Form 1: two lines and a line feed; form 2: one more line, then Ctrl-F.
    std::vector<int> keys = FormWithoutCopy() +
                            Keys({"A", kKeyEnter, kKeyEnter, "B", kKeyEnter, kKeyEsc, 'Y', 'Y',
                                  copy.c_str(), kKeyEnter, "C", kKeyEnter, kKeyCtrlF}) +
                            kQuit;
    EXPECT_EQ(RunScripted(keys), 0);
    EXPECT_EQ(FileText(printout), "A\r\n\nB\r\nC\r\n" + std::string(6, '\n'));
    // The copy holds only form 2, since form 1 declined one. It gets two empty lines for Ctrl-F,
    // however many feeds the printer needed.
    EXPECT_EQ(FileText(copy), "C\r\n\r\n\r\n") << "Ctrl-F copies as for a form feed";
    EXPECT_EQ(ScreenRow(7), "") << "and is recorded as an empty line";
}

TEST_F(PrinterPages, WithoutTheNewSettingsTheStreamIsAsBefore) {
    // With neither held pages nor a form length, each Ctrl-F sends its own form feed, even twice
    // in a row.
    ConfigurePrinter(SettingFor(printout));
    EXPECT_EQ(RunScripted(FormWithoutCopy() +
                          Keys({"A", kKeyEnter, kKeyEnter, kKeyCtrlF, kKeyCtrlF}) + kQuit),
              0);
    EXPECT_EQ(FileText(printout), "A\r\n\n\f\f");
}

// Sets or unsets one variable for a test and gives the old value back.
class Variable {
  public:
    // Keeps the name pointer without copying the text, so the name must outlive the object; the
    // callers pass literals.
    Variable(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        // Copied because the pointer from getenv may not survive the next setenv. had_ keeps a
        // variable that was unset apart from one that was set but empty.
        if (had_) old_ = old;
        Set(value);
    }
    ~Variable() { Set(had_ ? old_.c_str() : nullptr); }
    // A copy would restore the old value a second time, at the end of its own life.
    Variable(const Variable&) = delete;
    Variable& operator=(const Variable&) = delete;
    void Set(const char* value) const {
        if (value != nullptr) {
            setenv(name_, value, 1);
        } else {
            unsetenv(name_);
        }
    }

  private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

TEST(PageSetting, ThePageLengthIsTheWholeLinesBetweenTheOffsetAndThePaperBottom) {
    struct Case {
        const char* systemPaper;  // PAPERSIZE; null: the system names none
        const char* media;        // empty: none named
        double topMm;
        bool spooler;
        int lines;
        const char* jobMedia;
    };
    // A line is 12 points. Letter gives 792 / 12 = 66 and A4 841.89 / 12 = 70.2, cut to 70. A 5 mm
    // top offset takes 14.17 points from A4, leaving 68.98 lines, cut to 68. An unset or unknown
    // system paper gives 66 lines and no job paper.
    const Case cases[] = {
        {"letter", "", 0, true, 66, "Letter"},
        {"letter", "A4", 0, true, 70, "A4"},
        {"a4", "", 0, true, 70, "A4"},
        {"a4", "A4", 5, true, 68, "A4"},
        {"A4", "Legal", 0, true, 84, "Legal"},
        {"letter", "A4", 0, false, 66, ""},  // only a spooler's job names a paper
        {"a4", "", 0, false, 70, ""},        // the system's paper is in the printer
        {"b5", "", 0, true, 59, "Custom.498.898x708.661pt"},
        {"letter", "Custom.8.5x3.5in", 0, true, 21, "Custom.8.5x3.5in"},
        {nullptr, "", 0, true, 66, ""},
        {"quarto-of-nowhere", "", 0, true, 66, ""},
    };
    // PAPERCONF names the file libpaper reads, so pointing it at a missing one keeps the machine's
    // own paper setting out of the cases.
    Variable noFile("PAPERCONF", "/nonexistent/papersize");
    for (const Case& c : cases) {
        // Scoped to one pass of the loop, so the previous value is back before the next case sets
        // its own.
        Variable paper("PAPERSIZE", c.systemPaper);
        SettingValues values{};
        values.page = true;
        values.offset = OffsetMm{0, c.topMm};
        if (c.media[0] != '\0') {
            // The optional must hold a value before its text buffer can be written.
            values.media.emplace();
            std::snprintf(values.media->text, sizeof values.media->text, "%s", c.media);
        }
        PageSetting page = PageSettingFor(values, c.spooler);
        std::string label = std::string(c.systemPaper != nullptr ? c.systemPaper : "(none)") + " " +
                            c.media + " " + std::to_string(c.topMm);
        EXPECT_EQ(page.formLines, c.lines) << label;
        EXPECT_STREQ(page.media, c.jobMedia) << label;
    }
    Variable paper("PAPERSIZE", "a4");
    // page stays unset here, so the 12 lines asked for stand although A4 would give 70, and no
    // paper is named even for a spooler.
    SettingValues values{};
    values.formLines = 12;
    EXPECT_EQ(PageSettingFor(values, true).formLines, 12) << "without pages no paper counts";
    EXPECT_STREQ(PageSettingFor(values, true).media, "");
}

}  // namespace
