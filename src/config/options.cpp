// The command line and the settings that stay.
#include "config/options.h"

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/quoted_text.h"
#include "config/settings_fields.h"
#include "config/settings_file.h"

namespace {

// The exit status of --help and --version when standard output did not take the whole text.
constexpr int kExitHelpUnwritten = 1;

// Long options without a short form.
enum LongOnly {
    // The values start above every byte, so none can equal a short option's letter or the ':' and
    // '?' that getopt_long returns itself.
    kOptPage = 256,
    kOptOffset,
    kOptMedia,
    kOptFormLines,
    kOptCalibrate,
    kOptForm,
    kOptList
};

// The leading ':' makes getopt_long return ':' for an option without its value, where it would
// else return '?' as for an unknown one; ParseOptions words the two differently. The colon after p
// says that it takes a value.
constexpr char kShortOptions[] = ":hVp:";

// With a null third member getopt_long returns the fourth, so --printer and -p reach the same
// case. It also takes an unambiguous beginning: --cal works as --calibrate. --form is matched
// exactly and so is not confused with --form-lines, but a new name can make a beginning ambiguous
// that worked before. The entry of zeros ends the table.
const option kLongOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"printer", required_argument, nullptr, 'p'},
    {"page", no_argument, nullptr, kOptPage},
    {"offset", required_argument, nullptr, kOptOffset},
    {"media", required_argument, nullptr, kOptMedia},
    {"form-lines", required_argument, nullptr, kOptFormLines},
    {"calibrate", no_argument, nullptr, kOptCalibrate},
    {"form", required_argument, nullptr, kOptForm},
    {"list", no_argument, nullptr, kOptList},
    {nullptr, 0, nullptr, 0},
};

void PrintUsage(FILE* out) {
    std::fputs(
        "usage: penwick [-p TARGET] [--page [--offset LEFT,TOP] [--media NAME]]\n"
        "               [--form-lines N] [--form NAME] [--calibrate] [--list] [-h] [-V]\n",
        out);
}

// A usage error: the message, then the usage, on standard error.
// detail may be what the user typed, so it is quoted.
int UsageError(const char* message, const char* detail) {
    // The temporary Quoted lives until the end of this statement, so its text may be passed on
    // here but not kept for a later one.
    std::fprintf(stderr, "penwick: %s%s\n", message, Quoted(detail).text);
    PrintUsage(stderr);
    return kExitUsage;
}

// Writes --help; false when standard output would not take it.
bool PrintHelp() {
    // The results of these writes are not looked at one by one: a failed write leaves the stream's
    // error flag set, and FinishAnswer reads it at the end.
    PrintUsage(stdout);
    std::fputs(
        "\n"
        "Types one line at a time on an 80 x 25 form screen and sends each line to\n"
        "the printer when Enter is pressed.\n"
        "\n"
        "  -p, --printer TARGET where the lines go (else the printer of the --form\n"
        "                       profile, $PENWICK_PRINTER, the settings files):\n",
        stdout);
    std::fputs(PrinterTargetHelp(), stdout);
    std::fputs(
        "      --page           hold each page and print it whole, for laser and inkjet\n"
        "                       printers: one job per page on cups:, one connection per\n"
        "                       page on socket://; a page ends at Ctrl-F, at the form\n"
        "                       length and at the end of the form\n"
        "      --offset LEFT,TOP\n"
        "                       millimetres (0 to 50, decimals allowed) from the paper's\n"
        "                       left and top edges to column 1 of line 1; --page on a\n"
        "                       cups: printer only; 0,0 by default\n"
        "      --media NAME     the paper of the job; --page on a cups: printer only:\n",
        stdout);
    std::fputs(MediaNamesHelp(), stdout);
    std::fputs(
        "                       by default the system's paper ($PAPERSIZE, else\n"
        "                       /etc/papersize), else Letter\n"
        "      --form-lines N   lines of a form, 1 to 255. With --page the page length\n"
        "                       (default: the lines of 1/6 in between TOP and the paper's\n"
        "                       bottom, 66 on Letter, 70 on A4); without it Ctrl-F sends\n"
        "                       line feeds to the next form's top instead of a form feed\n"
        "      --form NAME      use the profile [NAME] of the settings file\n"
        "      --calibrate      print the alignment page (a ruler every sixth line, the\n"
        "                       line numbers between) and exit\n"
        "      --list           list what could be printed on: the printer devices, the\n"
        "                       CUPS queues and their state, the settings profiles and\n"
        "                       their printers; then exit\n"
        "  -h, --help           show this text and exit\n"
        "  -V, --version        show the version and exit\n"
        "      --               end the options\n"
        "\n"
        "Settings files: penwick/penwick.conf in each folder of $XDG_CONFIG_DIRS\n"
        "(/etc/xdg), then $XDG_CONFIG_HOME/penwick/penwick.conf, else\n"
        "~/.config/penwick/penwick.conf, each overriding the ones before it key by\n"
        "key. One 'name = value' per line for printer, page (yes/no, true/false,\n"
        "on/off, 1/0), offset, media and form-lines; '#' or ';' starts a comment\n"
        "line; a printer path may start with ~/ or be relative to the file's\n"
        "folder. A line [NAME] starts a profile whose values, chosen with --form\n"
        "NAME, override the ones above the first profile. The command line\n"
        "overrides the rest; a printer of the chosen profile overrides\n"
        "PENWICK_PRINTER, which overrides the other printers of the files.\n"
        "A form's boxes: 'field = NAME, LINE, COLUMN, WIDTH[, KIND]' (KIND text,\n"
        "words, figures or date), the one key that repeats; a section with fields\n"
        "replaces the whole list. Amounts and dates in them: fill = C,\n"
        "words-suffix = TEXT, grouping = thousands or lakh, date-format = FORMAT.\n"
        "A cheque with date, payee, words and figures boxes (penwick.conf(5)):\n"
        "  [cheque]\n"
        "  field = date, 2, 62, 10, date\n"
        "  field = payee, 5, 12, 50\n"
        "  field = words, 7, 12, 56, words\n"
        "  field = figures, 7, 70, 11, figures\n"
        "  fill = *\n"
        "  words-suffix = ONLY\n"
        "\n"
        "Report bugs to: " PENWICK_BUG_ADDRESS "\n",
        stdout);
    return FinishAnswer(stdout);
}

// Writes --version in the GNU form: the first line is the one to compare.
bool PrintVersion() {
    std::fputs("penwick " PENWICK_VERSION
               "\n"
               "Copyright (C) 2026 the PENWICK authors.\n"
               "License MIT: <https://spdx.org/licenses/MIT.html>.\n"
               "This is free software: you are free to change and redistribute it.\n"
               "There is NO WARRANTY, to the extent permitted by law.\n",
               stdout);
    return FinishAnswer(stdout);
}

// The option's name as the user wrote it, for a message.
const char* OptionName(char** argv, int failedIndex, int shortOption) {
    // The result lies in one static buffer that the next call overwrites, so it must be used
    // before then. A longer name is cut to 127 bytes.
    static char name[128];
    const char* written = argv[failedIndex];
    if (std::strncmp(written, "--", 2) == 0) {
        // A value joined to a long option is left off: --bogus=3 is named as --bogus.
        size_t length = std::strcspn(written, "=");
        std::snprintf(name, sizeof name, "%.*s", static_cast<int>(length), written);
    } else {
        std::snprintf(name, sizeof name, "-%c", shortOption);
    }
    return name;
}

// Where the form length came from, for the message of a field past it.
std::string FormLengthFrom(const SettingValues& values, const PageSetting& page) {
    // Lines that were set take the place of the paper's length, so their source is the one to
    // name. Otherwise the paper is looked for in the order the help gives: the chosen one, the
    // system's, Letter.
    if (values.formLines) return values.formLinesFrom;
    char paper[sizeof page.media] = "";
    // Copied because SystemMediaName fills the buffer it is given, and page is only read here.
    std::memcpy(paper, page.media, sizeof paper);
    if (paper[0] == '\0' && !SystemMediaName(paper, sizeof paper))
        std::snprintf(paper, sizeof paper, "Letter");
    return std::string("the page length of ") + Quoted(paper).text + " paper";
}

}  // namespace

// Output to a file or pipe is buffered, so a full disk may show only at this flush, while ferror
// remembers a write that failed earlier. In that second case the flush may succeed and errno stay
// 0, hence the message without a reason. Clearing errno first keeps an older, unrelated error out
// of the message.
bool FinishAnswer(FILE* out) {
    errno = 0;
    if (std::fflush(out) == 0 && std::ferror(out) == 0) return true;
    int error = errno;
    if (error != 0)
        std::fprintf(stderr, "penwick: write error: %s\n", std::strerror(error));
    else
        std::fputs("penwick: write error\n", stderr);
    return false;
}

// Returns -1 when the program should go on, otherwise the exit status. The words are taken in
// order and the first that answers or fails ends the work: --help --bogus prints the help, --bogus
// --help is a usage error. Of a repeated option the last value stays. Only the form of each value
// is checked here; whether --offset and --media suit the printer is known only in ResolveSettings,
// once the files are read.
int ParseOptions(int argc, char** argv, Options* options) {
    *options = {};
    SettingValues& given = options->given;
    opterr = 0;  // the messages below say it in the program's words
    // getopt keeps its place in this global, so a second call would otherwise start where the
    // first one stopped.
    optind = 1;
    for (;;) {
        int option = getopt_long(argc, argv, kShortOptions, kLongOptions, nullptr);
        if (option == -1) break;
        switch (option) {
            case 'h':
                return PrintHelp() ? 0 : kExitHelpUnwritten;
            case 'V':
                return PrintVersion() ? 0 : kExitHelpUnwritten;
            case 'p':
                // An equal length is refused too, because the ending NUL needs a byte. Without
                // this test snprintf would cut the target silently and name another printer.
                if (std::strlen(optarg) >= sizeof(PrinterName::text))
                    return UsageError("cannot understand the printer ", "(too long)");
                given.printer.emplace();
                std::snprintf(given.printer->text, sizeof given.printer->text, "%s", optarg);
                break;
            case kOptPage:
                given.page = true;
                break;
            case kOptOffset: {
                OffsetMm offset{};
                // Parsed into a local first, so given.offset is set only from a value that was
                // accepted whole.
                if (!ParseOffset(optarg, &offset.left, &offset.top))
                    return UsageError("--offset takes LEFT,TOP in millimetres, each 0 to 50: ",
                                      optarg);
                given.offset = offset;
                break;
            }
            case kOptMedia: {
                MediaName media{};
                if (!ParseMediaName(optarg, media.text, sizeof media.text)) {
                    std::fprintf(stderr, "penwick: --media does not know the paper %s (%s)\n",
                                 Quoted(optarg).text, KnownMediaNames());
                    PrintUsage(stderr);
                    return kExitUsage;
                }
                given.media = media;
                break;
            }
            case kOptFormLines: {
                int lines = 0;
                if (!ParseFormLines(optarg, &lines))
                    return UsageError("--form-lines takes 1 to 255: ", optarg);
                given.formLines = lines;
                // Set together with formLines: FormLengthFrom quotes it when a field lies past the
                // form's end.
                given.formLinesFrom = "--form-lines";
                break;
            }
            case kOptCalibrate:
                // Only noted, as --list is, so the words after it are still checked: --calibrate
                // --bogus is a usage error.
                options->calibrate = true;
                break;
            case kOptList:
                options->list = true;
                break;
            case kOptForm:
                if (optarg[0] == '\0') return UsageError("--form needs the NAME of a profile", "");
                options->form = optarg;
                break;
            // This happens only at the last word, since getopt_long takes any following word as
            // the value, even one that starts with a dash.
            case ':':
                return UsageError(OptionName(argv, optind - 1, optopt), " needs a value");
            // An ambiguous beginning such as --p and a value given to an option that takes none,
            // as in --page=yes, also come back as '?' and get this message.
            default:
                return UsageError("unknown option ", OptionName(argv, optind - 1, optopt));
        }
    }
    // By default getopt_long moves words that are not options behind the others, so optind stands
    // at the first of them.
    if (optind < argc) return UsageError("unexpected argument ", argv[optind]);
    return -1;
}

// Lays the sources over each other from weakest to strongest: the files' top part,
// PENWICK_PRINTER, the chosen profile, the command line. With cups:a in the top part, cups:b in
// the variable and cups:c in the profile, the result is cups:c unless -p is given. Returns -1 to
// go on, else the exit status; after a failure setting may already be partly filled.
int ResolveSettings(const Options& options, PrinterSetting* setting, FormLayout* layout) {
    FileSettings files{};
    if (SettingsError error; !ReadSettingsFiles(options.form, &files, &error)) {
        // The command line was understood: its usage would not help.
        std::fprintf(stderr, "penwick: %s\n", error.text.c_str());
        return kExitUsage;
    }
    // A printer of the chosen profile is an explicit choice, so it beats
    // PENWICK_PRINTER; one of the top part does not.
    SettingValues values = files.top;
    // A variable that is set but empty counts as well: it replaces the top part's printer with an
    // empty target.
    if (const char* variable = std::getenv("PENWICK_PRINTER"); variable != nullptr) {
        if (std::strlen(variable) >= sizeof(PrinterName::text))
            return UsageError("cannot understand the printer in PENWICK_PRINTER ", "(too long)");
        values.printer.emplace();
        std::snprintf(values.printer->text, sizeof values.printer->text, "%s", variable);
    }
    OverlaySettings(files.profile, &values);
    const SettingValues& given = options.given;
    OverlaySettings(given, &values);
    // Null when no source names a printer, which ParsePrinterTarget has to settle. It points into
    // values, so values.printer must not change while target is in use.
    const char* target = values.printer ? values.printer->text : nullptr;
    if (const char* why = ""; !ParsePrinterTarget(target, setting, &why)) {
        std::fprintf(stderr, "penwick: cannot understand the printer '%s': %s\n",
                     target != nullptr ? Quoted(target).text : "", why);
        PrintUsage(stderr);
        return kExitUsage;
    }
    bool spooler = target != nullptr && std::strncmp(target, "cups:", 5) == 0;
    // Only a spooler's text job can carry them; a raw printer would need
    // control sequences the program never sends.
    bool page = values.page.value_or(false);
    // The offset tested is the command line's alone, but page and printer are the merged ones:
    // --offset 10,5 passes when the file says page = yes and names a cups: printer. An offset that
    // stands only in a file is not refused here.
    if (given.offset && !(page && spooler))
        return UsageError("--offset works only with --page and a cups: printer", "");
    if (given.media && !(page && spooler))
        return UsageError("--media works only with --page and a cups: printer", "");
    setting->page = PageSettingFor(values, spooler);
    if (values.fields) {
        std::string error;
        if (!FieldsFitTheForm(*values.fields, setting->page.formLines,
                              FormLengthFrom(values, setting->page), &error)) {
            std::fprintf(stderr, "penwick: %s\n", error.c_str());
            return kExitUsage;
        }
    }
    // Filled last, so a failure above leaves the caller's layout as it was.
    FillFormLayout(values, layout);
    return -1;
}
