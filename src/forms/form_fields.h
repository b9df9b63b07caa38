// The form's boxes as the typing meets them: which paper line is being
// typed, which box the cursor is in, and which box comes next.
#pragma once

#include "layout/form_layout.h"

// True when the settings in force name any box.
bool FormHasFields();
// The paper's line of the line being typed, from 1: with a form length the
// printer's own count since the last top, else counted from the form's
// start and from each Ctrl-F.
int PaperLine();
// The last column of a box.
int FieldEnd(const FormField& field);
// The box on the paper line whose columns hold column; null for none.
const FormField* FieldAt(int line, int column);
// The first box after column on the paper line (its first column greater),
// or on a later line; null after the last.
const FormField* NextField(int line, int column);
// The box the typing cursor is in, on the line being typed; null for none.
const FormField* FieldUnderCursor();
