// Boxes for tests: formLayout filled directly, as the settings reader would.
#pragma once

#include <algorithm>
#include <vector>

#include "layout/form_layout.h"

inline FormField Box(const char* name, int line, int column, int width,
                     FieldKind kind = FieldKind::kText) {
    FormField field{};
    field.name = name;
    field.line = static_cast<int16_t>(line);
    field.column = static_cast<int16_t>(column);
    field.width = static_cast<int16_t>(width);
    field.kind = kind;
    return field;
}

// The boxes in reading order, whatever order they are given in.
inline void UseFields(std::vector<FormField> fields) {
    std::sort(fields.begin(), fields.end(), [](const FormField& a, const FormField& b) {
        return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
    formLayout.fieldCount = static_cast<int16_t>(fields.size());
    std::copy(fields.begin(), fields.end(), formLayout.fields);
}
