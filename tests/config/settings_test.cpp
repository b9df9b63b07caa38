// The command line and the settings file through the real program: which
// printer and form length win, profiles, and every kind of usage error.
// --calibrate prints its page without a terminal, so the page shows where
// the settings sent it and how long it is.
#include "config/settings.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "forms/calibration_page.h"
#include "printer_loopback.h"
#include "scenario.h"

namespace {

// What a run of the program left.
struct ProgramRun {
    // The exit code, or -1 when the program did not exit by itself, for instance when a signal
    // such as the alarm's ended it. No test expects -1, so a hung or crashed run fails its status
    // check.
    int status;
    std::string output;  // standard output
    std::string errors;  // standard error
};

// Runs penwick with the arguments and exactly the environment given.
ProgramRun RunPenwick(const TempFolder& folder, const std::vector<std::string>& arguments,
                      const std::vector<std::string>& environment,
                      const char* outputPath = nullptr) {
    // Without outputPath each run writes to the same two files in the folder, emptied on opening.
    // The texts are copied into the result, so an earlier ProgramRun stays valid after the next
    // run.
    std::string out = outputPath != nullptr ? outputPath : folder.File("stdout");
    std::string err = folder.File("stderr");
    // O_CLOEXEC keeps the descriptors opened here from staying open in the program under their own
    // numbers. The empty /dev/null as input means a read ends at once instead of waiting for keys.
    ChildStart start{.command = {PENWICK_BINARY},
                     .environment = environment,
                     .exactEnvironment = true,
                     .input = open("/dev/null", O_RDONLY | O_CLOEXEC),
                     .output = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644),
                     .errors = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644),
                     .alarmSeconds = 10};  // a program that hangs ends, and the test fails
    // The arguments go behind the program's path, which has to stay the first element of the
    // command.
    start.command.insert(start.command.end(), arguments.begin(), arguments.end());
    pid_t pid = StartChild(start);
    // The parent's copies are no longer needed once the child has started. Tests that loop over a
    // table start many programs, and three descriptors would leak with each one.
    close(start.input);
    close(start.output);
    close(start.errors);
    int status = 0;
    // The wait comes before the files are read, so that FileText sees all that the program wrote
    // and not a part of it.
    waitpid(pid, &status, 0);
    // With an outputPath the output is left empty and not read back: the caller passes /dev/full,
    // which gives zero bytes without end when read.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1,
            outputPath != nullptr ? "" : FileText(out), FileText(err)};
}

// The calibration page of `lines` lines as a file printer receives it.
std::string CalibrationPrintout(int lines, const std::string& end) {
    // The lines come from CalibrationLine itself, so a comparison with this text checks the number
    // of lines, their order, the CR LF ends and what follows the last line. What a line says is
    // pinned separately in the CalibrationPage test.
    std::string page;
    for (int line = 1; line <= lines; ++line)
        page += std::string(CalibrationLine(line).View()) + "\r\n";
    // `end` is "\f" where a form feed has to follow the last line, and empty where the page must
    // stop right after its last CR LF.
    return page + end;
}

// Googletest builds a new fixture for each test, so every test has its own folder and environment,
// and changes to either do not reach the next test. Within a test, files and variables stay from
// one run to the next.
class Settings : public ::testing::Test {
  protected:
    void SetUp() override {
        // Only the folder is made here. Until a test calls WriteSettings there is no settings
        // file, and some tests depend on that.
        std::filesystem::create_directories(configFolder);
        // The paper of most tests is the one of systems without a paper
        // size, and no system-wide settings file is read but the tests' own.
        environment = {"PATH=/usr/bin:/bin", "HOME=" + folder.path, "PAPERSIZE=letter",
                       "XDG_CONFIG_DIRS=" + folder.File("system")};
    }
    // Writes the settings file at ~/.config/penwick/penwick.conf.
    void WriteSettings(const std::string& text) const { std::ofstream(settingsFile) << text; }
    // The environment is passed as it stands at the call, so a variable pushed or popped by a test
    // counts from the next Run on.
    ProgramRun Run(const std::vector<std::string>& arguments) const {
        return RunPenwick(folder, arguments, environment);
    }

    // The folder must stay the first member: members are initialised in the order of declaration,
    // and the paths below are built from it. For the same reason configFolder has to come before
    // settingsFile.
    TempFolder folder;
    std::string configFolder = folder.File(".config/penwick");
    std::string settingsFile = configFolder + "/penwick.conf";
    // Filled in SetUp with XDG_CONFIG_DIRS as the last entry. One test replaces that entry through
    // back(), and others push a variable and pop it again, so the order matters.
    std::vector<std::string> environment;
    // Three separate targets, one for each place that can name a printer. The file in which the
    // page turns up tells which setting won.
    std::string fromFile = folder.File("from-file");
    std::string fromVariable = folder.File("from-variable");
    std::string fromCommandLine = folder.File("from-command-line");
};

TEST(CalibrationPage, RulersEveryInchAndLineNumbersBetween) {
    // Eight groups of ten characters, so the ruler is 80 columns wide and each digit stands on a
    // multiple of ten.
    const std::string ruler =
        "----+----1----+----2----+----3----+----4----+----5----+----6----+----7----+----8";
    EXPECT_EQ(CalibrationLine(1).View(), ruler);
    // Numbers below ten are padded to two digits, while 100 and 255 further down take three, so
    // the width of a line's number is not fixed.
    EXPECT_EQ(CalibrationLine(2).View(), "02");
    EXPECT_EQ(CalibrationLine(6).View(), "06");
    EXPECT_EQ(CalibrationLine(7).View(), ruler);
    EXPECT_EQ(CalibrationLine(13).View(), ruler);
    EXPECT_EQ(CalibrationLine(99).View(), "99");
    EXPECT_EQ(CalibrationLine(100).View(), "100");
    EXPECT_EQ(CalibrationLine(103).View(), ruler);
    EXPECT_EQ(CalibrationLine(255).View(), "255");
}

TEST_F(Settings, CalibrateFeedsTheFormOrEndsThePageAsCtrlFWould) {
    struct Case {
        std::vector<std::string> options;
        std::string printout;
    };
    // A bare --calibrate prints 66 lines and a form feed. As soon as a form length or page mode is
    // given, the page ends after its last line with no form feed. Where both are given,
    // --form-lines sets the length: 8 lines and not 66.
    const Case cases[] = {
        {{}, CalibrationPrintout(66, "\f")},
        {{"--form-lines", "9"}, CalibrationPrintout(9, "")},
        {{"--form-lines", "100"}, CalibrationPrintout(100, "")},
        {{"--page"}, CalibrationPrintout(66, "")},
        {{"--page", "--form-lines", "8"}, CalibrationPrintout(8, "")},
    };
    for (const Case& c : cases) {
        // The cases share one target file. A page left by the case before would be taken for this
        // one's, or stand in front of it.
        std::remove(fromCommandLine.c_str());
        std::vector<std::string> arguments{"--calibrate", "--printer", fromCommandLine};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        ProgramRun run = Run(arguments);
        EXPECT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(run.output, "") << "no screen is drawn";
        EXPECT_EQ(FileText(fromCommandLine), c.printout) << testing::PrintToString(c.options);
    }
}

TEST_F(Settings, PagesWithoutMediaTakeTheSystemsPaper) {
    std::string papersize = folder.File("papersize");
    std::ofstream(papersize) << "a5\n";
    struct Case {
        std::vector<std::string> environment;
        int lines;
    };
    // The length is the paper's height at six lines to the inch, with a part of a line dropped: A4
    // is 297 mm, or 70.16 lines, giving 70; A5 is 210 mm, or 49.6 lines, giving 49; Legal is 14
    // inches, giving 84; Letter is 11 inches, giving 66.
    const Case cases[] = {
        {{"PAPERSIZE=a4"}, 70},
        {{"PAPERSIZE=legal"}, 84},
        {{"PAPERCONF=" + papersize}, 49},            // the system's file
        {{"PAPERCONF=/nonexistent/papersize"}, 66},  // no system paper: Letter
    };
    for (const Case& c : cases) {
        std::remove(fromCommandLine.c_str());
        // The fixture's environment is not used here because its PAPERSIZE=letter would stand
        // beside the value under test.
        std::vector<std::string> run = {"PATH=/usr/bin:/bin", "HOME=" + folder.path};
        run.insert(run.end(), c.environment.begin(), c.environment.end());
        ProgramRun result =
            RunPenwick(folder, {"--calibrate", "--page", "-p", fromCommandLine}, run);
        EXPECT_EQ(result.status, 0) << result.errors;
        EXPECT_EQ(FileText(fromCommandLine), CalibrationPrintout(c.lines, "")) << c.environment[0];
    }
}

TEST_F(Settings, TheCommandLineOverridesTheVariableWhichOverridesTheFile) {
    // The file sets both values, so each later step shows which of them it replaces. The comment
    // and the blank line at the top must be skipped.
    WriteSettings("# where the cheques go\n\nprinter = " + fromFile + "\nform-lines = 3\n");
    EXPECT_EQ(Run({"--calibrate"}).status, 0);
    EXPECT_EQ(FileText(fromFile), CalibrationPrintout(3, ""));
    // The variable names a printer and nothing else, so the form length of 3 still comes from the
    // file.
    environment.push_back("PENWICK_PRINTER=" + fromVariable);
    EXPECT_EQ(Run({"--calibrate"}).status, 0);
    EXPECT_EQ(FileText(fromVariable), CalibrationPrintout(3, ""));
    EXPECT_EQ(Run({"--calibrate", "-p", fromCommandLine, "--form-lines=2"}).status, 0);
    EXPECT_EQ(FileText(fromCommandLine), CalibrationPrintout(2, ""));
    // The file's printer must still hold the single page of the first run. A later run that
    // printed there as well would have changed it.
    EXPECT_EQ(FileText(fromFile), CalibrationPrintout(3, "")) << "printed once only";
}

TEST_F(Settings, AProfileChosenWithFormOverridesTheCommonValues) {
    // Lines before the first [NAME] are the common values. The profile cheque replaces the form
    // length alone and letter the printer alone, so each run mixes one value of its own with one
    // from the top: cheque gives 2 lines in fromFile, letter 4 lines in fromVariable.
    WriteSettings("printer = " + fromFile + "\nform-lines = 4\npage = no\n[cheque]\n" +
                  "form-lines = 2\n[letter]\nprinter = " + fromVariable + "\n");
    EXPECT_EQ(Run({"--calibrate", "--form", "cheque"}).status, 0);
    EXPECT_EQ(FileText(fromFile), CalibrationPrintout(2, ""));
    EXPECT_EQ(Run({"--calibrate", "--form=letter"}).status, 0);
    EXPECT_EQ(FileText(fromVariable), CalibrationPrintout(4, "")) << "letter keeps form-lines 4";
    // The cheque run has already printed to this file, so it is removed before the run without a
    // profile prints there again.
    std::remove(fromFile.c_str());
    EXPECT_EQ(Run({"--calibrate"}).status, 0);
    EXPECT_EQ(FileText(fromFile), CalibrationPrintout(4, "")) << "no profile without --form";
}

TEST_F(Settings, XdgConfigHomeComesBeforeHome) {
    std::string xdg = folder.File("xdg");
    std::filesystem::create_directories(xdg + "/penwick");
    std::ofstream(xdg + "/penwick/penwick.conf") << "printer=" << fromVariable << "\n";
    WriteSettings("printer = " + fromFile + "\n");
    // Both settings files exist and name different printers, so the file that receives the page
    // shows which one was taken. The other target is not created, and FileText gives an empty text
    // for it.
    environment.push_back("XDG_CONFIG_HOME=" + xdg);
    EXPECT_EQ(Run({"--calibrate"}).status, 0);
    EXPECT_NE(FileText(fromVariable), "");
    EXPECT_EQ(FileText(fromFile), "");
}

TEST_F(Settings, YesNoWordsAndAMissingFile) {
    // The words come in lower, mixed and upper case, and as a digit. A word that was not
    // understood would end the run with status 2, as 'maybe' does in the test of errors.
    for (const char* yes : {"yes", "True", "ON", "1"}) {
        WriteSettings(std::string("page = ") + yes + "\nform-lines = 2\nprinter = " + fromFile +
                      "\n");
        std::remove(fromFile.c_str());
        EXPECT_EQ(Run({"--calibrate"}).status, 0) << yes;
        EXPECT_EQ(FileText(fromFile), CalibrationPrintout(2, "")) << yes;
    }
    // A missing settings file is no error in itself. The printer has to come from the command line
    // here, since the file was what named it.
    std::filesystem::remove(settingsFile);
    EXPECT_EQ(Run({"--calibrate", "-p", fromCommandLine}).status, 0);
}

TEST_F(Settings, OffsetAndMediaInTheFileAreNoErrorWithoutPageMode) {
    // The same two settings given as options are usage errors without page mode, but in the file
    // they are let pass. The media does not change the length either: A4 would make 70 lines, and
    // the page still has 66 and its form feed.
    WriteSettings("offset = 10,5\nmedia = A4\nprinter = " + fromFile + "\n");
    ProgramRun run = Run({"--calibrate"});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(FileText(fromFile), CalibrationPrintout(66, "\f"));
}

TEST_F(Settings, EachErrorIsAUsageErrorNamingTheFileAndLine) {
    struct Case {
        std::string file;
        // Joined directly to the settings file's path, so it begins with the colon and the line
        // number.
        std::string message;
    };
    // Blank lines and comments count in the line numbers. Of two clashing lines the later one is
    // reported: field a covers columns 1 to 5, so b, starting in column 5, overlaps it. Texts
    // holding a NUL are built with an explicit length, because the constructor would stop at the
    // NUL otherwise. Only one byte-order mark is skipped; a second becomes part of the setting's
    // name. Control bytes have to appear in the message as \x and two digits.
    const Case cases[] = {
        {"page = yes\n\ncolour = red\n", ":3: unknown setting 'colour'"},
        {"page = maybe\n", ":1: page takes yes or no"},
        {"# note\noffset = 10\n", ":2: offset takes LEFT,TOP"},
        {"offset = 51,0\n", ":1: offset takes LEFT,TOP"},
        {"media = Quarto\n", ":1: unknown media 'Quarto'"},
        {"form-lines = 256\n", ":1: form-lines takes 1 to 255"},
        {"form-lines = 0\n", ":1: form-lines takes 1 to 255"},
        {"printer = gopher://x\n", ":1: cannot understand the printer"},
        {"printer = ./" + std::string(300, 'p') + "\n", ":1: cannot understand the printer"},
        {"just words\n", ":1: not a 'name = value' line"},
        {"[cheque\n", ":1: a profile line is [NAME]"},
        {"[a]\nform-lines = x\n", ":2: form-lines takes 1 to 255"},
        {"field = a, 1, 1, 5\nfield = b, 1, 5, 5\n", ":2: the field b overlaps the field a"},
        {"page = yes\n# again\npage = no\n",
         ":3: page is given twice in this section, on lines 1 and 3"},
        {"[a]\nmedia = A4\n\nmedia = A5\n",
         ":4: media is given twice in this section, on lines 2 and 4"},
        {"[a]\npage = no\n[b]\n[a]\n",
         ":4: the profile [a] is given twice in this file, on lines 1 and 4"},
        {"page = no\n" + std::string(1023, '#') + "\n", ":2: the line is longer than 1022 bytes"},
        {std::string("page = no\nmedia = A4\0junk\n", 25), ":2: the line holds a NUL byte"},
        {std::string("# a comment\0\n", 14), ":1: the line holds a NUL byte"},
        {"\xEF\xBB\xBF\xEF\xBB\xBFpage = no\n", ":1: unknown setting '\\xEF\\xBB\\xBFpage'"},
        {"page = \x1B]0;owned\x07\n", ":1: page takes yes or no, not '\\x1B]0;owned\\x07'"},
        {"\x1B[2Jcolour = red\n", ":1: unknown setting '\\x1B[2Jcolour'"},
    };
    for (const Case& c : cases) {
        WriteSettings(c.file);
        // A good printer on the command line does not excuse a bad file: even a wrong printer
        // line, which -p would override, ends the run.
        ProgramRun run = Run({"--calibrate", "-p", fromCommandLine});
        EXPECT_EQ(run.status, 2) << c.file;
        EXPECT_NE(run.errors.find(settingsFile + c.message), std::string::npos)
            << c.file << run.errors;
        // Mistakes in the file are reported without the usage text, unlike mistakes on the command
        // line, where CommandLineUsageErrors expects it.
        EXPECT_EQ(run.errors.find("usage: penwick"), std::string::npos) << c.file;
        // The target is not removed between the cases, so a page printed by one of them would also
        // fail the cases after it.
        EXPECT_FALSE(std::filesystem::exists(fromCommandLine)) << "nothing printed: " << c.file;
    }
}

TEST_F(Settings, FilesAsPeopleWriteThem) {
    // A byte-order mark, ';' comments, CR LF line ends, a line of the
    // longest length, a value without blanks around '='.
    std::string longest = "# " + std::string(1020, '-');
    // The limit of 1022 bytes leaves out the line end: this line is written once with CR LF and
    // once with a bare LF, and both must pass. One byte more is refused in the test of errors.
    ASSERT_EQ(longest.size(), 1022U);
    WriteSettings(
        "\xEF\xBB\xBF"
        "form-lines = 3\r\n; a comment\r\n  ;indented\r\n" +
        longest + "\r\n" + longest + "\n\t# tab\r\nprinter=" + fromFile + "\r\n[a]\r\n\r\n");
    // The CR has to be dropped from the values as well. Left in, it would spoil the number 3 and
    // give the printer's path another name than fromFile.
    ProgramRun run = Run({"--calibrate"});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(FileText(fromFile), CalibrationPrintout(3, ""));
    WriteSettings("form-lines = 2\nprinter = " + fromVariable);  // no line end at the end
    run = Run({"--calibrate"});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(FileText(fromVariable), CalibrationPrintout(2, ""));
}

TEST_F(Settings, PrinterPathsInTheFileAreTheHomeFolderOrBesideTheFile) {
    struct Case {
        std::string value;
        std::string printout;  // where the page lands
    };
    const Case cases[] = {
        {"~/cheques.txt", folder.File("cheques.txt")},
        {"relative.txt", configFolder + "/relative.txt"},
        {"sub/../beside.txt", configFolder + "/sub/../beside.txt"},
        {folder.File("absolute.txt"), folder.File("absolute.txt")},
    };
    // The path with sub/../ is looked up through the folder sub, so that folder has to exist for
    // the system to follow it.
    std::filesystem::create_directories(configFolder + "/sub");
    for (const Case& c : cases) {
        WriteSettings("form-lines = 1\nprinter = " + c.value + "\n");
        ProgramRun run = Run({"--calibrate"});
        EXPECT_EQ(run.status, 0) << c.value << run.errors;
        EXPECT_EQ(FileText(c.printout), CalibrationPrintout(1, "")) << c.value;
    }
    // The variable and the command line are taken as they are written.
    WriteSettings("form-lines = 1\n");
    // This file lies in the test's own working folder, outside the temporary one, and nothing
    // clears it away by itself. It is removed before the run, so that an old page cannot count,
    // and again at the end.
    std::string cwdFile = std::filesystem::current_path().string() + "/penwick-config-test.txt";
    std::filesystem::remove(cwdFile);
    environment.push_back("PENWICK_PRINTER=penwick-config-test.txt");
    EXPECT_EQ(Run({"--calibrate"}).status, 0);
    EXPECT_EQ(FileText(cwdFile), CalibrationPrintout(1, ""));
    std::filesystem::remove(cwdFile);
}

TEST_F(Settings, SettingsFilesThatAreNotFilesAreRefusedAtOnce) {
    std::filesystem::remove(settingsFile);
    struct Case {
        const char* name;
        std::string message;
    };
    // The names are more than labels: the loop compares them to decide what to put at the settings
    // file's path. A name changed here has to be changed in its `if` too, or the case runs with
    // nothing there.
    const Case cases[] = {
        {"a FIFO nobody writes", settingsFile + " is not a regular file"},
        {"a link to /dev/zero", settingsFile + " is not a regular file"},
        {"a folder", settingsFile + " is not a regular file"},
        {"a file over 1 MiB", settingsFile + " is larger than 1 MiB"},
    };
    for (const Case& c : cases) {
        // remove_all and not remove, because the case before may have left a folder. For a link it
        // takes away the link and leaves /dev/zero alone.
        std::filesystem::remove_all(settingsFile);
        std::string name = c.name;
        if (name == "a FIFO nobody writes") {
            // Opening a FIFO for reading normally waits for a writer, and reading /dev/zero has no
            // end. A program that tried either would be stopped by its alarm and return -1 instead
            // of 2.
            ASSERT_EQ(mkfifo(settingsFile.c_str(), 0600), 0);
        }
        if (name == "a link to /dev/zero")
            std::filesystem::create_symlink("/dev/zero", settingsFile);
        if (name == "a folder") std::filesystem::create_directory(settingsFile);
        if (name == "a file over 1 MiB") {
            WriteSettings("page = no\n");
            // The file grows with zero bytes to one byte past the limit, the smallest size that
            // must be refused.
            std::filesystem::resize_file(settingsFile, 1024 * 1024 + 1);
        }
        ProgramRun run = Run({"--calibrate", "-p", fromCommandLine});
        EXPECT_EQ(run.status, 2) << name;
        // The whole text is compared, so nothing may stand beside the one message, not even the
        // usage text.
        EXPECT_EQ(run.errors, "penwick: " + c.message + "\n") << name;
        EXPECT_FALSE(std::filesystem::exists(fromCommandLine)) << name;
    }
    std::filesystem::remove_all(settingsFile);
    // Exactly 1 MiB is still a settings file.
    WriteSettings("form-lines = 1\n#");
    // The second line is now '#' and zero bytes up to 1 MiB. A complaint about that line's length,
    // and not about the file's size, shows that the size was accepted.
    std::filesystem::resize_file(settingsFile, 1024 * 1024);
    ProgramRun run = Run({"--calibrate", "-p", fromCommandLine});
    EXPECT_NE(run.errors.find("the line is longer than 1022 bytes"), std::string::npos)
        << "read to its end: " << run.errors;
}

TEST_F(Settings, SystemWideFilesComeFirstAndAProfileInSeveralIsOne) {
    std::string important = folder.File("important");
    std::string lesser = folder.File("lesser");
    for (const std::string& dir : {important, lesser})
        std::filesystem::create_directories(dir + "/penwick");
    // The lesser file sets every value, and the others replace some. Without a form, 9 lines
    // become 8 from the important file. With cheque, 5 become 4 and then 3 from the user's file,
    // while the printer still comes from here, the one file whose [cheque] names one.
    std::ofstream(lesser + "/penwick/penwick.conf")
        << "printer = " << fromVariable << "\nform-lines = 9\npage = no\n"
        << "[cheque]\nform-lines = 5\nprinter = " << fromFile << "\n";
    std::ofstream(important + "/penwick/penwick.conf")
        << "form-lines = 8\n[cheque]\nform-lines = 4\n";
    // back() is the XDG_CONFIG_DIRS entry that SetUp put last. Earlier folders in the list weigh
    // more. The empty entry and the relative one are passed over: the message checked below names
    // just the two absolute folders and the user's file.
    environment.back() = "XDG_CONFIG_DIRS=" + important + "::relative/folder:" + lesser;
    WriteSettings("[cheque]\nform-lines = 3\n");
    EXPECT_EQ(Run({"--calibrate"}).status, 0);
    EXPECT_EQ(FileText(fromVariable), CalibrationPrintout(8, "")) << "the important file wins";
    ProgramRun run = Run({"--calibrate", "--form", "cheque"});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(FileText(fromFile), CalibrationPrintout(3, ""))
        << "the user's key overrides, the system's printer stays";
    run = Run({"--calibrate", "--form", "invoice"});
    EXPECT_EQ(run.status, 2);
    // The files are named in the order in which they are applied, the weakest first. The profile
    // cheque stands in all three of them but is listed once.
    EXPECT_NE(run.errors.find("there is no form 'invoice' in " + lesser +
                              "/penwick/penwick.conf or " + important +
                              "/penwick/penwick.conf or " + settingsFile + "; they have: cheque"),
              std::string::npos)
        << run.errors;
    // This replaces the whole lesser file. An error in a system-wide file stops the run like one
    // in the user's own, and the message has to carry that file's path.
    std::ofstream(lesser + "/penwick/penwick.conf") << "page = perhaps\n";
    run = Run({"--calibrate"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.errors.find(lesser + "/penwick/penwick.conf:1: page takes yes or no"),
              std::string::npos)
        << run.errors;
}

TEST_F(Settings, AProfilesPrinterBeatsTheVariableATopPartsDoesNot) {
    WriteSettings("printer = " + fromFile + "\n[cheque]\nprinter = " + fromFile +
                  "-cheque\n[letter]\nform-lines = 2\n");
    environment.push_back("PENWICK_PRINTER=" + fromVariable);
    struct Case {
        std::vector<std::string> arguments;
        std::string printout;
    };
    // The order from strongest to weakest is the command line, the chosen profile, the variable,
    // the top part of the file. The profile letter names no printer, so the variable wins there,
    // while cheque's own printer beats it.
    const Case cases[] = {
        {{}, fromVariable},
        {{"--form", "letter"}, fromVariable},
        {{"--form", "cheque"}, fromFile + "-cheque"},
        {{"--form", "cheque", "-p", fromCommandLine}, fromCommandLine},
    };
    for (const Case& c : cases) {
        // The form length is given on the command line so that each case prints the same single
        // line, whatever the profile says: letter would otherwise make 2 lines.
        std::vector<std::string> arguments{"--calibrate", "--form-lines", "1"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        // Two of the cases print to fromVariable, so the page of the first must be gone before the
        // second is checked.
        std::filesystem::remove(c.printout);
        ProgramRun run = Run(arguments);
        EXPECT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(FileText(c.printout), CalibrationPrintout(1, "")) << c.printout;
    }
    EXPECT_EQ(FileText(fromFile), "") << "the top part's printer is never used";
}

TEST_F(Settings, OutsideTextInMessagesIsQuoted) {
    // The escape byte must come out as the four characters \x1B. Written raw, this text would
    // clear the screen of whoever reads the message.
    ProgramRun run = Run({"--calibrate", "-p", "gopher://\x1B[2J"});
    EXPECT_NE(run.errors.find("cannot understand the printer 'gopher://\\x1B[2J'"),
              std::string::npos)
        << run.errors;
    // A printer's folder whose name would set the terminal's title.
    std::string titled = folder.File("missing\x1B]0;owned\x07/printout");
    run = Run({"--calibrate", "-p", titled});
    // The printer's name is well formed here, but its folder does not exist. That is status 3,
    // apart from the 2 of usage and settings errors.
    EXPECT_EQ(run.status, 3) << "the path is not found";
    EXPECT_NE(run.errors.find("missing\\x1B]0;owned\\x07/printout"), std::string::npos)
        << run.errors;
    // Looks for the raw byte anywhere in the messages, so a second, unquoted mention of the path
    // would be caught too.
    EXPECT_EQ(run.errors.find('\x1B'), std::string::npos) << run.errors;
    // A folder name that would set the terminal's title.
    std::string xdg = folder.File("x\x1B]0;owned\x07y");
    std::filesystem::create_directories(xdg + "/penwick");
    std::ofstream(xdg + "/penwick/penwick.conf") << "page = maybe\n";
    environment.push_back("XDG_CONFIG_HOME=" + xdg);
    run = Run({"--calibrate", "-p", fromCommandLine});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.errors.find("x\\x1B]0;owned\\x07y/penwick/penwick.conf:1:"), std::string::npos)
        << run.errors;
    EXPECT_EQ(run.errors.find('\x1B'), std::string::npos) << run.errors;
    // Letters stay letters in the user's character set, and only there.
    std::ofstream(settingsFile) << "page = s\xC3\xAD\n";
    // Takes XDG_CONFIG_HOME away again, so that the file at settingsFile is the one read. As the
    // environment is given exactly, no character set is named in it, and the two bytes of the
    // letter must be shown as \xC3\xAD.
    environment.pop_back();
    EXPECT_NE(Run({"--calibrate"}).errors.find("not 's\\xC3\\xAD'"), std::string::npos);
    // With a UTF-8 character set the same two bytes are one letter and must pass unchanged. The
    // variable stays set for the last run, which shows that control bytes are quoted there as
    // well.
    environment.push_back("LC_ALL=C.UTF-8");
    EXPECT_NE(Run({"--calibrate"}).errors.find("not 's\xC3\xAD'"), std::string::npos);
    environment.push_back("XDG_CONFIG_HOME=" + xdg);
    std::ofstream(xdg + "/penwick/penwick.conf") << "[a]\n";
    run = Run({"--calibrate", "--form", "\x1B[2J", "-p", fromCommandLine});
    EXPECT_NE(run.errors.find("there is no form '\\x1B[2J' in"), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find('\x1B'), std::string::npos) << run.errors;
}

TEST_F(Settings, AnUnknownFormListsTheProfilesTheFileHas) {
    WriteSettings("[cheque]\npage = no\n[letter]\npage = no\n");
    ProgramRun run = Run({"--calibrate", "--form", "invoice", "-p", fromCommandLine});
    EXPECT_EQ(run.status, 2);
    // The wording depends on the number of files: one file gives "it has", and several, in the
    // test of system-wide files, give "they have". The profiles are expected in the order of the
    // file.
    EXPECT_NE(run.errors.find("there is no form 'invoice' in " + settingsFile +
                              "; it has: cheque, letter"),
              std::string::npos)
        << run.errors;
    std::filesystem::remove(settingsFile);
    run = Run({"--calibrate", "--form", "invoice", "-p", fromCommandLine});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.errors.find("there is no settings file"), std::string::npos) << run.errors;
}

TEST_F(Settings, CommandLineUsageErrors) {
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    // After "--" even --page is a plain argument, and the -1,5 behind --offset is taken as its
    // value and not as an option. The offset needs both page mode and a cups: printer, so cases
    // with one of the two missing are refused. The text "\x9B" "2J" is written in two pieces
    // because a hexadecimal escape takes in each hex digit that follows, and would swallow the 2.
    const Case cases[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"-x"}, "unknown option -x"},
        {{"--printer"}, "--printer needs a value"},
        {{"-p"}, "-p needs a value"},
        {{"--", "--page"}, "unexpected argument --page"},
        {{"--offset", "10,5", "-p", "cups:laser"}, "--offset works only with --page and a cups:"},
        {{"--page", "--offset", "10,5", "-p", "socket://127.0.0.1"},
         "--offset works only with --page and a cups:"},
        {{"--page", "--media", "A4"}, "--media works only with --page and a cups:"},
        {{"--page", "--offset", "10;5", "-p", "cups:laser"}, "--offset takes LEFT,TOP"},
        {{"--page", "--offset", "-1,5", "-p", "cups:laser"}, "--offset takes LEFT,TOP"},
        {{"--page", "--media", "Quarto", "-p", "cups:laser"}, "--media does not know the paper"},
        {{"--form-lines", "256"}, "--form-lines takes 1 to 255"},
        {{"--printer", "gopher://x"}, "cannot understand the printer"},
        {{"--form", ""}, "--form needs the NAME of a profile"},
        {{"--form-lines", "\x1B[2J"}, "--form-lines takes 1 to 255: \\x1B[2J"},
        {{"--page", "--media",
          "\x9B"
          "2J",
          "-p", "cups:laser"},
         "--media does not know the paper \\x9B2J"},
        {{"--", "\x1B]0;x\x07"}, "unexpected argument \\x1B]0;x\\x07"},
        {{"--form="}, "--form needs the NAME of a profile"},
    };
    for (const Case& c : cases) {
        ProgramRun run = Run(c.arguments);
        EXPECT_EQ(run.status, 2) << c.message;
        EXPECT_NE(run.errors.find("penwick: " + c.message), std::string::npos) << run.errors;
        // A mistake on the command line brings the usage text along, on standard error, while
        // standard output must stay empty.
        EXPECT_NE(run.errors.find("usage: penwick"), std::string::npos) << c.message;
        EXPECT_EQ(run.output, "") << c.message;
    }
}

TEST_F(Settings, APrinterTooLongIsRefusedFromTheVariableAsFromTheCommandLine) {
    // Fills the path up to exactly 330 characters, counting the slash between folder and name: a
    // folder path of 20 characters gets 309 letters. The subtraction is unsigned, so the folder's
    // own path must stay shorter than that.
    std::string path = folder.File(std::string(330 - folder.path.size() - 1, 'p'));
    ASSERT_EQ(path.size(), 330U);
    ProgramRun run = Run({"--calibrate", "-p", path});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.errors.find("cannot understand the printer (too long)"), std::string::npos)
        << run.errors;
    // The second run has no -p, so the printer comes from the variable, and the message has to say
    // so to send the user to the right place.
    environment.push_back("PENWICK_PRINTER=" + path);
    run = Run({"--calibrate"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.errors.find("cannot understand the printer in PENWICK_PRINTER (too long)"),
              std::string::npos)
        << run.errors;
    EXPECT_EQ(run.output, "");
    // No part of the long name may have become a file. Searching for five letters also finds a
    // path that was cut short and then opened.
    for (const auto& entry : std::filesystem::directory_iterator(folder.path))
        EXPECT_EQ(entry.path().string().find("ppppp"), std::string::npos) << entry.path();
}

TEST_F(Settings, HelpListsEverySettingAndFailsWhenItCannotBeWritten) {
    ProgramRun run = Run({"-h"});
    EXPECT_EQ(run.status, 0);
    for (const char* word :
         {"--printer", "--page", "--offset LEFT,TOP", "--media NAME", "--form-lines N",
          "--form NAME", "--calibrate", "--version", "penwick.conf", "PENWICK_PRINTER", "A4",
          "field = NAME, LINE, COLUMN, WIDTH[, KIND]", "date-format"})
        EXPECT_NE(run.output.find(word), std::string::npos) << word;
    EXPECT_EQ(Run({"--help"}).output, run.output);
    // Each write to /dev/full fails as on a full disk, so the help text cannot get out and the
    // status has to be 1 and not 0.
    EXPECT_EQ(RunPenwick(folder, {"--help"}, environment, "/dev/full").status, 1);
    EXPECT_EQ(Run({"-V"}).output, Run({"--version"}).output);
}

TEST_F(Settings, ACalibrationPageThatCannotBePrintedEndsByTheFailureRule) {
    LoopbackPrinter refusing(false);  // a port where nothing answers
    ProgramRun run = Run({"--calibrate", "-p", refusing.Target()});
    // The exit status is the same number as in the message on standard output. The reason in plain
    // words goes to standard error, so the two streams are checked apart.
    EXPECT_EQ(run.status, 152);
    EXPECT_EQ(run.output, "Runtime error 152 at 0002:0010.\r\n");
    EXPECT_NE(run.errors.find("refused the connection on port"), std::string::npos) << run.errors;
}

TEST(SettingValues, MediaNamesAreTheSpoolersSpelling) {
    struct Case {
        const char* text;
        const char* media;  // null: refused
    };
    // Names are matched without regard to case and come out in one fixed spelling. A number may
    // begin or end with its point, as in 5. and .5, but signs, blanks and exponents are refused.
    // 394 inches are 10,007.6 mm and so just over the limit, and "infin" would read as "inf" with
    // the unit "in" if infinity were let through.
    const Case cases[] = {
        {"a4", "A4"},
        {"LETTER", "Letter"},
        {"custom.8.5x3.5in", "Custom.8.5x3.5in"},
        {"Custom.210x99mm", "Custom.210x99mm"},
        {"CUSTOM.5.x.5cm", "Custom.5.x.5cm"},
        {"Custom.612x792pt", "Custom.612x792pt"},
        {"", nullptr},
        {"Quarto", nullptr},
        {"Custom.", nullptr},
        {"Custom.8.5x", nullptr},
        {"Custom.8.5x3.5", nullptr},
        {"Custom.0x3in", nullptr},
        {"Custom.8x3ft", nullptr},
        {"Custom.8x0in", nullptr},
        {"Custom.8x394in", nullptr},  // over 10 m
        {"Custom..x3in", nullptr},
        {"Custom.1.2.3x3in", nullptr},
        {"Custom.-8x3in", nullptr},
        {"Custom.+8x3in", nullptr},
        {"Custom. 8x3in", nullptr},
        {"Custom.1e3x5in", nullptr},
        {"Custom.1e309x5in", nullptr},  // an infinite width
        {"Custom.infx5in", nullptr},
        {"Custom.8xinfin", nullptr},
        {"Custom.nanx5in", nullptr},
        {"Custom.8x3in ", nullptr},
    };
    for (const Case& c : cases) {
        char media[64] = "untouched";
        bool parsed = ParseMediaName(c.text, media, sizeof media);
        EXPECT_EQ(parsed, c.media != nullptr) << c.text;
        if (parsed) {
            EXPECT_STREQ(media, c.media) << c.text;
        }
    }
    // "Custom.8x3in" needs 13 bytes with its terminator. A valid name that does not fit in the
    // buffer must be refused, not cut short.
    char small[8];
    EXPECT_FALSE(ParseMediaName("Custom.8x3in", small, sizeof small)) << "does not fit";
}

TEST(SettingValues, EveryPaperNamedInMessagesAndHelpIsTaken) {
    std::string names = KnownMediaNames();
    std::string help = MediaNamesHelp();
    // Only the part before " or " is a plain list of names with commas between them, which the
    // loop can take apart.
    names = names.substr(0, names.find(" or "));
    size_t start = 0;
    int count = 0;
    while (start < names.size()) {
        size_t comma = names.find(", ", start);
        // For the last name there is no comma, and comma - start is then a huge count, which
        // substr limits to the end of the text.
        std::string name = names.substr(start, comma - start);
        char media[64];
        EXPECT_TRUE(ParseMediaName(name.c_str(), media, sizeof media)) << name;
        EXPECT_NE(help.find(name + ","), std::string::npos) << name;
        ++count;
        start = comma == std::string::npos ? names.size() : comma + 2;
    }
    // Guards the loop itself: if the list came back empty, no name would be tried and the checks
    // above would pass unseen.
    EXPECT_EQ(count, 7);
    EXPECT_EQ(help.back(), '\n');
}

TEST(SettingValues, OffsetsAreTwoPlainDecimalsOfMillimetres) {
    struct Case {
        const char* text;
        bool parsed;
        double left;
        double top;
    };
    // The limit of 50 is included, and 50.0001 is already too much. Blanks around a number are
    // allowed but a tab is not. A sign is refused even where the value would be in range, as in +1
    // and -0, and a point needs at least one digit beside it.
    const Case cases[] = {
        {"10,5", true, 10, 5},       {"12.7, 0.5", true, 12.7, 0.5},
        {" 5 , 5 ", true, 5, 5},     {"50,0", true, 50, 0},
        {"5.,.5", true, 5, 0.5},     {"007,0", true, 7, 0},
        {"", false, 0, 0},           {"10", false, 0, 0},
        {"10,", false, 0, 0},        {",5", false, 0, 0},
        {"50.1,0", false, 0, 0},     {"0,50.0001", false, 0, 0},
        {"1e1,0", false, 0, 0},      {"1e3,0", false, 0, 0},
        {"0,1E1", false, 0, 0},      {"nan,0", false, 0, 0},
        {"0,nan", false, 0, 0},      {"inf,0", false, 0, 0},
        {"0,infinity", false, 0, 0}, {"10,5,1", false, 0, 0},
        {".,0", false, 0, 0},        {"0,.", false, 0, 0},
        {"1.2.3,0", false, 0, 0},    {"+1,0", false, 0, 0},
        {"-1,0", false, 0, 0},       {"0,-0", false, 0, 0},
        {"0x1,0", false, 0, 0},      {"10;5", false, 0, 0},
        {"10\t,5", false, 0, 0},
    };
    for (const Case& c : cases) {
        // -1 is outside the accepted range, so a value that was left unset cannot be mistaken for
        // a parsed one.
        double left = -1, top = -1;
        EXPECT_EQ(ParseOffset(c.text, &left, &top), c.parsed) << c.text;
        if (c.parsed) {
            EXPECT_DOUBLE_EQ(left, c.left) << c.text;
            EXPECT_DOUBLE_EQ(top, c.top) << c.text;
        }
    }
    double left = 0, top = 0;
    ASSERT_TRUE(ParseOffset("10,5", &left, &top));
    // A point is 1/72 inch, so 10 mm are 28.35 points and 5 mm are 14.17, and the result is a
    // whole number. 12.7 mm are half an inch, exactly 36 points.
    EXPECT_EQ(MillimetresToPoints(left), 28);
    EXPECT_EQ(MillimetresToPoints(top), 14);
    ASSERT_TRUE(ParseOffset("12.7,0", &left, &top));
    EXPECT_EQ(MillimetresToPoints(left), 36);
}

TEST(SettingValues, FormLinesAreOneToThreeDigitsUpTo255) {
    struct Case {
        const char* text;
        int lines;  // 0: refused
    };
    // The number of digits counts as well as the value: 007 is taken as 7, but 0066 is refused for
    // its fourth digit. Blanks, signs and other notations are refused even where the number would
    // be in range.
    const Case cases[] = {
        {"1", 1},   {"66", 66}, {"255", 255}, {"007", 7},  {"", 0},    {"0", 0},   {"000", 0},
        {"256", 0}, {"999", 0}, {"1000", 0},  {"0066", 0}, {"+5", 0},  {"-5", 0},  {" 5", 0},
        {"5 ", 0},  {"5.0", 0}, {"1e2", 0},   {"0x5", 0},  {"inf", 0}, {"nan", 0}, {"six", 0},
    };
    for (const Case& c : cases) {
        int lines = -1;
        EXPECT_EQ(ParseFormLines(c.text, &lines), c.lines != 0) << c.text;
        if (c.lines != 0) {
            EXPECT_EQ(lines, c.lines) << c.text;
        }
    }
}

}  // namespace
