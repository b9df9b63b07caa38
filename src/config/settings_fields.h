// The boxes of a form and the way amounts and dates are written into
// them, as the settings files give them:
//
//     field = NAME, LINE, COLUMN, WIDTH[, KIND]
//     fill = C
//     words-suffix = TEXT
//     grouping = thousands | lakh
//     date-format = FORMAT
#pragma once

#include <string>

#include "config/settings.h"
#include "layout/form_layout.h"

// Adds one `field` value to list, checked against the fields already in
// it; false with the reason.
bool AddField(const std::string& value, int fileLine, FieldList* list, std::string* reason);

// The other values; false with the reason.
bool ParseFill(const std::string& value, unsigned char* fill, std::string* reason);
bool ParseWordsSuffix(const std::string& value, Text<20>* suffix, std::string* reason);
bool ParseGrouping(const std::string& value, AmountGrouping* grouping, std::string* reason);
bool ParseDateFormat(const std::string& value, Text<80>* format, std::string* reason);

// Checks that every field lies within the form length (0: none), once
// every source has been applied; false with the message, naming the
// field's line and where the length came from.
bool FieldsFitTheForm(const FieldList& list, int formLines, const std::string& lengthFrom,
                      std::string* error);

// Fills the layout from the values given, over what it holds; the fields
// in reading order.
void FillFormLayout(const SettingValues& values, FormLayout* layout);
