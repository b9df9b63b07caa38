// The boxes of a form in the settings files: how they are read, which
// section's list is in force, and every error, each naming its line.
#include "config/settings_fields.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/options.h"
#include "scenario.h"

namespace {

// The settings of one run, read in-process from files in a folder of the
// test's own: the user's file and one system-wide file.
class FieldSettings : public ::testing::Test {
  protected:
    void SetUp() override {
        // An ofstream does not create folders, so without these WriteUser and WriteSystem would
        // write nothing, and say nothing of it.
        std::filesystem::create_directories(folder.File("user/penwick"));
        std::filesystem::create_directories(folder.File("system/penwick"));
        Keep("XDG_CONFIG_HOME", folder.File("user").c_str());
        Keep("XDG_CONFIG_DIRS", folder.File("system").c_str());
        // Paper and printer are fixed here so that the tester's own environment cannot change a
        // page length or a printer.
        Keep("PAPERSIZE", "letter");
        Keep("PENWICK_PRINTER", nullptr);
    }
    // Goes backwards so that, if a name was kept twice, its oldest value is put back last. Tests
    // may set PAPERSIZE directly, without Keep, because SetUp has already saved it.
    void TearDown() override {
        for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
            if (it->had) {
                setenv(it->name.c_str(), it->value.c_str(), 1);
            } else {
                unsetenv(it->name.c_str());
            }
        }
    }
    // The old value is copied into a string before the variable is changed, as the pointer from
    // getenv need not outlive a setenv. had tells a variable that was unset from one that was
    // empty, which TearDown must restore differently. A null value unsets the variable.
    void Keep(const char* name, const char* value) {
        const char* old = std::getenv(name);
        saved.push_back({name, old != nullptr ? old : "", old != nullptr});
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    void WriteUser(const std::string& text) const { std::ofstream(userFile) << text; }
    void WriteSystem(const std::string& text) const { std::ofstream(systemFile) << text; }

    // Resolves the settings for the arguments; the exit status (-1: go
    // on), with what was said on standard error.
    int Resolve(std::vector<std::string> arguments) {
        // ParseOptions takes a whole command line, so the program's name goes first. The -p at the
        // end gives each run a file in the test's folder.
        arguments.insert(arguments.begin(), "penwick");
        arguments.insert(arguments.end(), {"-p", folder.File("printout")});
        // These pointers lead into the strings of arguments, so both insertions above must be done
        // first: a vector that grows may move its strings. The closing null is not in the count
        // passed on, as with main's argv.
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        Options options{};
        ::testing::internal::CaptureStderr();
        int status = ParseOptions(static_cast<int>(arguments.size()), argv.data(), &options);
        PrinterSetting printer{};
        // formLayout is global, so it is reset before it is copied. Without this a second Resolve
        // in the same test could begin with what an earlier one left.
        ResetFormLayout();
        layout = formLayout;
        // A status of 0 or more from ParseOptions already ends the run, so the settings are
        // resolved only after -1. The capture of standard error spans both calls, and errors holds
        // what either said.
        if (status < 0) status = ResolveSettings(options, &printer, &layout);
        errors = ::testing::internal::GetCapturedStderr();
        return status;
    }
    // The fields in force as "NAME line,column,width kind" words.
    std::vector<std::string> Fields() const {
        // Indexed by the numeric value of f.kind, so the words must stay in the order of its
        // enumerators.
        static const char* const kKinds[] = {"text", "words", "figures", "date"};
        std::vector<std::string> fields;
        for (int i = 0; i < layout.fieldCount; ++i) {
            const FormField& f = layout.fields[i];
            fields.push_back(std::string(f.name.View()) + " " + std::to_string(f.line) + "," +
                             std::to_string(f.column) + "," + std::to_string(f.width) + " " +
                             kKinds[static_cast<int>(f.kind)]);
        }
        return fields;
    }

    struct Saved {
        std::string name;
        std::string value;
        bool had;
    };
    // Must be declared before userFile and systemFile, whose initialisers below use it.
    TempFolder folder;
    std::vector<Saved> saved;
    std::string userFile = folder.File("user/penwick/penwick.conf");
    std::string systemFile = folder.File("system/penwick/penwick.conf");
    FormLayout layout{};
    std::string errors;
};

using FieldWords = std::vector<std::string>;

TEST_F(FieldSettings, FieldsAreTakenInReadingOrderWithTheirAmountStyle) {
    WriteUser(
        "field = amount, 5, 60, 20, figures\n"
        "field = date, 1, 60, 10, date\n"
        "field=payee,3,10,40\n"
        "field = words , 5 , 1 , 55 , words\n"
        "fill = *\n"
        "words-suffix = ONLY\n"
        "grouping = lakh\n"
        "date-format = %d.%m.%Y\n");
    ASSERT_EQ(Resolve({}), -1) << errors;
    EXPECT_EQ(Fields(), (FieldWords{"date 1,60,10 date", "payee 3,10,40 text", "words 5,1,55 words",
                                    "amount 5,60,20 figures"}));
    EXPECT_EQ(layout.fill, '*');
    EXPECT_EQ(layout.wordsSuffix.View(), "ONLY");
    EXPECT_EQ(layout.grouping, AmountGrouping::kLakh);
    EXPECT_EQ(layout.dateFormat.View(), "%d.%m.%Y");
}

TEST_F(FieldSettings, WithoutFieldsTheLayoutIsABareForm) {
    WriteUser("page = no\n");
    ASSERT_EQ(Resolve({}), -1) << errors;
    EXPECT_EQ(layout.fieldCount, 0);
    // A fill of 0 means that no character was set, unlike '*' in the test above.
    EXPECT_EQ(layout.fill, 0);
    EXPECT_TRUE(layout.wordsSuffix.Empty());
    EXPECT_EQ(layout.grouping, AmountGrouping::kThousands);
    EXPECT_EQ(layout.dateFormat.View(), "%Y-%m-%d");
}

TEST_F(FieldSettings, ASectionWithFieldsReplacesTheWholeListBelowIt) {
    // grouping is set in this file alone, so finding lakh in every case shows that single keys
    // come through from below even where the list of fields does not.
    WriteSystem(
        "field = office, 1, 1, 10\nfill = #\ngrouping = lakh\n"
        "[cheque]\nfield = shared, 2, 1, 5\nwords-suffix = ONLY\n");
    // The user's cheque has fields, so neither shared nor the top list is added to them, yet its
    // suffix ONLY still comes from the system's cheque. letter has no field and shows the top
    // list, while envelope has one and replaces it. The user's '*' wins over the system's '#'
    // throughout.
    WriteUser(
        "field = top, 1, 1, 5\nfield = top2, 2, 1, 5\nfill = *\n"
        "[cheque]\nfield = payee, 3, 1, 30\nfield = sum, 3, 40, 10, figures\n"
        "[letter]\ndate-format = %d/%m/%y\n"
        "[envelope]\nfield = postcode, 9, 1, 8\n");
    struct Case {
        std::vector<std::string> arguments;
        FieldWords fields;
        unsigned char fill;
        const char* suffix;
    };
    const Case cases[] = {
        {{}, {"top 1,1,5 text", "top2 2,1,5 text"}, '*', ""},
        {{"--form", "cheque"}, {"payee 3,1,30 text", "sum 3,40,10 figures"}, '*', "ONLY"},
        {{"--form", "letter"}, {"top 1,1,5 text", "top2 2,1,5 text"}, '*', ""},
        {{"--form", "envelope"}, {"postcode 9,1,8 text"}, '*', ""},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Resolve(c.arguments), -1) << errors;
        EXPECT_EQ(Fields(), c.fields) << testing::PrintToString(c.arguments);
        EXPECT_EQ(layout.fill, c.fill);
        EXPECT_EQ(layout.wordsSuffix.View(), c.suffix);
        EXPECT_EQ(layout.grouping, AmountGrouping::kLakh) << "the system's, key by key";
    }
    // A user's file without fields keeps the system's.
    WriteUser("fill = *\n");
    // With the user's fields gone, the system's lists return by the same rule: its top part for a
    // run without --form, its cheque section for that profile.
    ASSERT_EQ(Resolve({}), -1) << errors;
    EXPECT_EQ(Fields(), (FieldWords{"office 1,1,10 text"}));
    ASSERT_EQ(Resolve({"--form", "cheque"}), -1) << errors;
    EXPECT_EQ(Fields(), (FieldWords{"shared 2,1,5 text"}));
}

TEST_F(FieldSettings, EachErrorNamesItsLine) {
    struct Case {
        std::string file;
        std::string message;  // after "FILE:"
    };
    const Case cases[] = {
        {"field = a, 1, 1\n", "1: field takes NAME, LINE, COLUMN, WIDTH[, KIND]"},
        {"field = a, 1, 1, 1, text, more\n", "1: field takes NAME, LINE, COLUMN, WIDTH[, KIND]"},
        {"field =\n", "1: field takes NAME, LINE, COLUMN, WIDTH[, KIND]"},
        {"field = , 1, 1, 1\n", "1: a field's NAME is 1 to 20"},
        {"field = " + std::string(21, 'n') + ", 1, 1, 1\n", "1: a field's NAME is 1 to 20"},
        {"field = pay to, 1, 1, 1\n",
         "1: a field's NAME is 1 to 20 letters, digits, '-' or '_', "
         "not 'pay to'"},
        {"field = a.b, 1, 1, 1\n", "1: a field's NAME is"},
        {"# boxes\nfield = a, 0, 1, 1\n", "2: a field's LINE is 1 to 255, not '0'"},
        {"field = a, 256, 1, 1\n", "1: a field's LINE is 1 to 255, not '256'"},
        {"field = a, 1e1, 1, 1\n", "1: a field's LINE is 1 to 255"},
        {"field = a, +1, 1, 1\n", "1: a field's LINE is 1 to 255"},
        {"field = a, 1, 81, 1\n", "1: a field's COLUMN is 1 to 80, not '81'"},
        {"field = a, 1, -1, 1\n", "1: a field's COLUMN is 1 to 80"},
        {"field = a, 1, 1, 0\n", "1: a field's WIDTH is 1 to 80 and ends by column 80, not '0'"},
        {"field = a, 1, 71, 11\n", "1: a field's WIDTH is 1 to 80 and ends by column 80, not '11'"},
        {"field = a, 1, 1, 1, amount\n",
         "1: a field's KIND is text, words, figures or date, not "
         "'amount'"},
        {"field = a, 1, 1, 1, Words\n", "1: a field's KIND is"},
        {"field = a, 1, 1, 5\n\nfield = a, 2, 1, 5\n",
         "3: the field name a is given twice (line 1)"},
        {"field = date, 1, 60, 10\nfield = payee, 1, 50, 11\n",
         "2: the field payee overlaps the field date (line 1)"},
        {"field = a, 4, 10, 1\nfield = b, 4, 1, 10\n",
         "2: the field b overlaps the field a (line 1)"},
        {"[cheque]\nfield = a, 1, 1, 5\nfield = b, 1, 5, 5\n",
         "3: the field b overlaps the field a (line 2)"},  // in a profile not chosen too
        {"fill = **\n", "1: fill takes one printable character, not '**'"},
        {"fill =\n", "1: fill takes one printable character, not ''"},
        {"fill = \xC2\xA4\n", "1: fill takes one printable character"},
        {"fill = *\nfill = #\n", "2: fill is given twice in this section, on lines 1 and 2"},
        {"words-suffix = " + std::string(21, 'X') + "\n", "1: words-suffix takes 1 to 20"},
        {"words-suffix = NUR \xC3\x9C\n", "1: words-suffix takes 1 to 20 printable ASCII"},
        {"grouping = indian\n", "1: grouping takes thousands or lakh, not 'indian'"},
        {"date-format =\n", "1: date-format takes strftime conversions"},
        {"date-format = %d%n%m\n",
         "1: date-format takes strftime conversions that write 1 to 80 "
         "printable ASCII characters, not '%d%n%m'"},
        {"date-format = %c %c %c %H%M%S\n",
         "1: date-format takes strftime conversions"},  // 81 bytes
        {"date-format = %d \xE2\x80\x94 %m\n", "1: date-format takes strftime conversions"},
    };
    for (const Case& c : cases) {
        WriteUser(c.file);
        // Run without --form, so the errors inside [cheque] must be found although that profile is
        // not chosen.
        EXPECT_EQ(Resolve({}), 2) << c.file;
        // Position 0 means that nothing is said before the message. What follows it is not
        // compared, so a case may give just the opening words.
        EXPECT_EQ(errors.find("penwick: " + userFile + ":" + c.message), 0U) << c.file << errors;
    }
    // The longest dates that fit.
    WriteUser("date-format = %c %c %c %H%M:\n");  // 80 bytes on the sample date
    // %c writes 24 characters in the C locale: three make 72, the spaces after them 3, and "%H%M:"
    // 5, which is 80. The case refused above has %S in place of the colon and reaches 81.
    EXPECT_EQ(Resolve({}), -1) << errors;
    // The outermost boxes that are allowed: the last line and column with width 1, and a full line
    // of 80 from column 1.
    WriteUser("field = a, 255, 80, 1\nfield = b, 1, 1, 80, date\nfield = c, 2, 1, 1\n");
    EXPECT_EQ(Resolve({}), -1) << errors;
}

TEST_F(FieldSettings, AFieldPastTheFormLengthNamesWhereTheLengthCameFrom) {
    WriteUser("field = date, 2, 60, 10\n[long]\nform-lines = 20\nfield = total, 30, 1, 10\n");
    struct Case {
        std::vector<std::string> arguments;
        std::string environment;  // PAPERSIZE
        std::string message;      // empty: no error
    };
    // --form-lines overrides the form-lines of the file, and the message names whichever gave the
    // length. A field may stand on the last line: 30 passes with a length of 30 and fails with 29.
    // In the a4 case --form-lines is given along with --page.
    const Case cases[] = {
        {{"--form", "long"},
         "letter",
         userFile +
             ":4: the field total is on line 30, past the form length of 20 (form-lines at " +
             userFile + ":3)"},
        {{"--form", "long", "--form-lines", "29"},
         "letter",
         userFile + ":4: the field total is on line 30, past the form length of 29 (--form-lines)"},
        {{"--form", "long", "--form-lines", "30"}, "letter", ""},
        {{"--form-lines", "1"},
         "letter",
         userFile + ":1: the field date is on line 2, past the form length of 1 (--form-lines)"},
        {{"--form", "long", "--page", "--form-lines", "30"}, "a4", ""},
        {{}, "letter", ""},
    };
    for (const Case& c : cases) {
        setenv("PAPERSIZE", c.environment.c_str(), 1);
        int status = Resolve(c.arguments);
        if (c.message.empty()) {
            EXPECT_EQ(status, -1) << errors;
        } else {
            EXPECT_EQ(status, 2) << c.message;
            // Compared whole, so a second message or any other output on standard error fails.
            EXPECT_EQ(errors, "penwick: " + c.message + "\n");
        }
    }
    // The page's length, from the paper.
    WriteUser("[a5]\nfield = foot, 50, 1, 10\n");
    setenv("PAPERSIZE", "a5", 1);
    EXPECT_EQ(Resolve({"--form", "a5", "--page"}), 2);
    EXPECT_EQ(errors, "penwick: " + userFile +
                          ":2: the field foot is on line 50, past the form length of 49 (the page "
                          "length of A5 paper)\n");
    setenv("PAPERSIZE", "a4", 1);
    EXPECT_EQ(Resolve({"--form", "a5", "--page"}), -1) << errors;
}

}  // namespace
