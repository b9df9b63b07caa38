// Rows 12 and 13 of a form with boxes: where the paper is, the next box,
// and the boxes of the line being typed over their columns.
#pragma once

#include "base/byte_text.h"
#include "layout/form_layout.h"

// The box's name followed by dots, cut to its width: what shows over it.
Text<80> FieldLabel(const FormField& field);
// Redraws rows 12 and 13 from the paper line and the cursor; nothing on a
// form without boxes.
void DrawFieldRows();
