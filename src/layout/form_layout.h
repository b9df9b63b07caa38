// What a form profile says about the paper it fills: where its boxes are
// and how amounts and dates are written into them. The settings reader
// fills it once before the screens; the typewriter only reads it. With no
// fields, nothing of it shows and every key works as on a bare form.
#pragma once

#include <cstdint>

#include "base/byte_text.h"

// What a box takes.
enum class FieldKind : uint8_t {
    kText,     // anything typed
    kWords,    // Ctrl-N types the amount in words, then the fill
    kFigures,  // Ctrl-N types the amount in figures, right-aligned
    kDate,     // Ctrl-D types today's date, right-aligned
};

// How an amount's digits are grouped, in words and in figures.
enum class AmountGrouping : uint8_t {
    kThousands,  // ONE HUNDRED TWENTYTHREE THOUSAND ..., 123,456.78
    kLakh,       // ONE LAKH TWENTYTHREE THOUSAND ..., 1,23,456.78
};

constexpr int kFieldNameCapacity = 20;
constexpr int kMostFields = 128;

// One box of the form.
struct FormField {
    Text<kFieldNameCapacity> name;  // letters, digits, '-' and '_'
    int16_t line;                   // the paper's line from the form's top, 1..255
    int16_t column;                 // first column, 1..80
    int16_t width;                  // columns, column + width - 1 <= 80
    FieldKind kind;
};

struct FormLayout {
    FormField fields[kMostFields];  // in reading order: line, then column
    int16_t fieldCount;             // 0: a bare form
    unsigned char fill;             // fills words and figures boxes; 0 for none
    Text<20> wordsSuffix;           // after " & NN/100" and one blank; empty for none
    AmountGrouping grouping;
    Text<80> dateFormat;  // strftime conversions, C locale, local time
};

extern FormLayout formLayout;

// Back to a bare form: no fields, no fill, no suffix, thousands, %Y-%m-%d.
void ResetFormLayout();
