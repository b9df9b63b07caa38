// The boxes of a form and the amount and date settings: each value
// checked where it is read, so an error names its line.
#include "config/settings_fields.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <ctime>
#include <string_view>
#include <system_error>

#include "config/settings_text.h"

namespace {

constexpr int kMostFieldLine = 255;
constexpr int kColumns = 80;
constexpr int kMostDateBytes = 80;

struct KindName {
    const char* name;
    FieldKind kind;
};

constexpr KindName kKindNames[] = {
    {"text", FieldKind::kText},
    {"words", FieldKind::kWords},
    {"figures", FieldKind::kFigures},
    {"date", FieldKind::kDate},
};

// A whole number of digits only, first..last; false otherwise.
bool ReadNumber(std::string_view text, int first, int last, int* number) {
    // At most three digits keeps the value within 999, and the test of the first character refuses
    // a '-' that from_chars would accept. *number may be written even when the range check then
    // fails.
    if (text.empty() || text.size() > 3 || text[0] < '0' || text[0] > '9') return false;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *number);
    return error == std::errc{} && end == text.data() + text.size() && *number >= first &&
           *number <= last;
}

bool NameIsValid(std::string_view name) {
    if (name.empty() || name.size() > static_cast<size_t>(kFieldNameCapacity)) return false;
    // The ranges are spelled out so that the answer does not depend on the locale, as isalnum
    // would.
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_';
    });
}

// The parts of "NAME, LINE, COLUMN, WIDTH[, KIND]"; false when there are
// not four or five.
bool SplitField(std::string_view value, std::string_view parts[5], int* count) {
    *count = 0;
    for (;;) {
        size_t comma = value.find(',');
        // Tested before the store, so a sixth part is refused instead of written past the end of
        // parts. Empty parts count: "a,1,2," has four, and the empty last one fails later as a
        // WIDTH.
        if (*count == 5) return false;
        parts[(*count)++] = Trimmed(value.substr(0, comma));
        if (comma == std::string_view::npos) break;
        value.remove_prefix(comma + 1);
    }
    return *count >= 4;
}

// The field that value describes; false with the reason.
bool ParseField(std::string_view value, FormField* field, std::string* reason) {
    std::string_view parts[5];
    int count = 0;
    if (!SplitField(value, parts, &count)) {
        *reason = "field takes NAME, LINE, COLUMN, WIDTH[, KIND], not '" + Q(value) + "'";
        return false;
    }
    if (!NameIsValid(parts[0])) {
        *reason =
            "a field's NAME is 1 to 20 letters, digits, '-' or '_', not '" + Q(parts[0]) + "'";
        return false;
    }
    int line = 0, column = 0, width = 0;
    if (!ReadNumber(parts[1], 1, kMostFieldLine, &line)) {
        *reason = "a field's LINE is 1 to 255, not '" + Q(parts[1]) + "'";
        return false;
    }
    if (!ReadNumber(parts[2], 1, kColumns, &column)) {
        *reason = "a field's COLUMN is 1 to 80, not '" + Q(parts[2]) + "'";
        return false;
    }
    // The last column used is column + width - 1: column 41 with width 40 ends at 80 and passes,
    // column 42 with the same width ends at 81 and is refused.
    if (!ReadNumber(parts[3], 1, kColumns, &width) || column + width - 1 > kColumns) {
        *reason = "a field's WIDTH is 1 to 80 and ends by column 80, not '" + Q(parts[3]) + "'";
        return false;
    }
    // Four parts mean a text field; a fifth part must match a name in kKindNames exactly, capitals
    // included.
    field->kind = FieldKind::kText;
    if (count == 5) {
        const auto* kind = std::find_if(std::begin(kKindNames), std::end(kKindNames),
                                        [&](const KindName& k) { return parts[4] == k.name; });
        if (kind == std::end(kKindNames)) {
            *reason = "a field's KIND is text, words, figures or date, not '" + Q(parts[4]) + "'";
            return false;
        }
        field->kind = kind->kind;
    }
    // The checks above bound the name to kFieldNameCapacity and the numbers to 255, so neither the
    // copy nor the casts to int16_t lose anything.
    field->name = parts[0];
    field->line = static_cast<int16_t>(line);
    field->column = static_cast<int16_t>(column);
    field->width = static_cast<int16_t>(width);
    return true;
}

// Each field covers column up to, but not including, column + width. A field at column 10 with
// width 5 covers 10 to 14, so one starting at 15 on the same line is clear and one starting at 14
// overlaps.
bool Overlap(const FormField& a, const FormField& b) {
    return a.line == b.line && a.column < b.column + b.width && b.column < a.column + a.width;
}

// Takes an unsigned char because a plain char may be signed; the callers cast first, so bytes from
// 128 up compare as large values and are refused.
bool Printable(unsigned char c) {
    return c >= ' ' && c <= '~';
}

}  // namespace

// Checks a new field against those already in the list, so errors can name the earlier line. The
// field is built in a local and stored last, which leaves the list unchanged on failure. The list
// must start with a count of 0.
bool AddField(const std::string& value, int fileLine, FieldList* list, std::string* reason) {
    FormField field{};
    if (!ParseField(value, &field, reason)) return false;
    for (int i = 0; i < list->count; ++i) {
        const FormField& other = list->fields[i];
        std::string seen = " (line " + std::to_string(list->fileLines[i]) + ")";
        // Names are compared before places, so a field line repeated word for word is reported as
        // a name given twice, not as an overlap.
        if (other.name.View() == field.name.View()) {
            *reason = "the field name " + Q(field.name.View()) + " is given twice" + seen;
            return false;
        }
        if (Overlap(other, field)) {
            *reason = "the field " + Q(field.name.View()) + " overlaps the field " +
                      Q(other.name.View()) + seen;
            return false;
        }
    }
    // Keeps the store below inside both arrays, which hold kMostFields entries.
    if (list->count == kMostFields) {
        *reason = "a form has at most " + std::to_string(kMostFields) + " fields";
        return false;
    }
    // fields and fileLines run in parallel: entry i of one belongs to entry i of the other, and
    // messages rely on it.
    list->fields[list->count] = field;
    list->fileLines[list->count] = fileLine;
    ++list->count;
    return true;
}

bool ParseFill(const std::string& value, unsigned char* fill, std::string* reason) {
    // The size is tested first, so value[0] is a real character. A letter outside ASCII in UTF-8
    // is several bytes and fails on size already.
    if (value.size() != 1 || !Printable(static_cast<unsigned char>(value[0]))) {
        *reason = "fill takes one printable character, not '" + Q(value) + "'";
        return false;
    }
    *fill = static_cast<unsigned char>(value[0]);
    return true;
}

bool ParseWordsSuffix(const std::string& value, Text<20>* suffix, std::string* reason) {
    bool printable = std::all_of(value.begin(), value.end(),
                                 [](char c) { return Printable(static_cast<unsigned char>(c)); });
    // The empty value needs its own test because all_of is true for an empty range.
    if (value.empty() || value.size() > 20 || !printable) {
        *reason = "words-suffix takes 1 to 20 printable ASCII characters, not '" + Q(value) + "'";
        return false;
    }
    *suffix = value;
    return true;
}

bool ParseGrouping(const std::string& value, AmountGrouping* grouping, std::string* reason) {
    if (value == "thousands") {
        *grouping = AmountGrouping::kThousands;
    } else if (value == "lakh") {
        *grouping = AmountGrouping::kLakh;
    } else {
        *reason = "grouping takes thousands or lakh, not '" + Q(value) + "'";
        return false;
    }
    return true;
}

bool ParseDateFormat(const std::string& value, Text<80>* format, std::string* reason) {
    // A sample date of long names, written in the C locale the date is
    // typed in.
    std::tm sample{};
    // tm_year counts from 1900 and tm_mon from 0. strftime prints the weekday and day of the year
    // as given, without working them out, so all these members must describe the same day, 30
    // September 2026.
    sample.tm_year = 2026 - 1900;
    sample.tm_mon = 8;  // September
    sample.tm_mday = 30;
    sample.tm_wday = 3;  // Wednesday
    sample.tm_yday = 272;
    sample.tm_hour = 23;
    sample.tm_min = 59;
    sample.tm_sec = 59;
    // Four times the limit, so that a date somewhat too long, say 100 bytes, is still written and
    // can be shown in the error message.
    char date[4 * kMostDateBytes] = "";
    size_t length = 0;
    // If the locale cannot be made, length stays 0 and the format is refused below.
    if (locale_t c = newlocale(LC_ALL_MASK, "C", nullptr); c != nullptr) {
        length = value.empty() ? 0 : strftime_l(date, sizeof date, value.c_str(), &sample, c);
        freelocale(c);
    }
    std::string_view written(date, length);
    bool printable = std::all_of(written.begin(), written.end(),
                                 [](char c) { return Printable(static_cast<unsigned char>(c)); });
    // strftime_l returns 0 both when nothing is written and when the text does not fit the buffer,
    // so neither gets through. The format's own size is checked too, since it can be longer than
    // its output: "%%" takes two bytes and writes one.
    if (length == 0 || length > static_cast<size_t>(kMostDateBytes) || !printable ||
        value.size() > static_cast<size_t>(Text<80>::kCapacity)) {
        *reason =
            "date-format takes strftime conversions that write 1 to 80 printable ASCII "
            "characters, not '" +
            Q(value) + "' ('" + Q(written) + "' on a sample date)";
        return false;
    }
    *format = value;
    return true;
}

bool FieldsFitTheForm(const FieldList& list, int formLines, const std::string& lengthFrom,
                      std::string* error) {
    // A length of zero or less stands for no known form length, and then there is nothing to check
    // the fields against.
    if (formLines <= 0) return true;
    for (int i = 0; i < list.count; ++i) {
        const FormField& field = list.fields[i];
        if (field.line <= formLines) continue;
        *error = Q(list.file) + ":" + std::to_string(list.fileLines[i]) + ": the field " +
                 Q(field.name.View()) + " is on line " + std::to_string(field.line) +
                 ", past the form length of " + std::to_string(formLines) + " (" + lengthFrom + ")";
        return false;
    }
    return true;
}

// Whatever values does not give keeps what layout already holds, so the caller's layout must be
// filled with defaults beforehand.
void FillFormLayout(const SettingValues& values, FormLayout* layout) {
    if (values.fields) {
        const FieldList& list = *values.fields;
        std::copy(list.fields, list.fields + list.count, layout->fields);
        layout->fieldCount = static_cast<int16_t>(list.count);
        std::stable_sort(layout->fields, layout->fields + list.count,
                         [](const FormField& a, const FormField& b) {
                             return a.line != b.line ? a.line < b.line : a.column < b.column;
                         });
    }
    if (values.fill) layout->fill = *values.fill;
    if (values.wordsSuffix) layout->wordsSuffix = *values.wordsSuffix;
    if (values.grouping) layout->grouping = *values.grouping;
    if (values.dateFormat) layout->dateFormat = *values.dateFormat;
}
