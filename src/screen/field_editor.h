// The masked field editor.
#pragma once

#include "model/fixed_text.h"

namespace quill {

// A field rule: the field's text in, 0 to accept, non-zero to reject.
using FieldValidator = int (*)(const char* text);

// Edits value under mask until Enter is pressed on a value that rule accepts;
// ends with a line break. Mask: 9 a digit, A/a a letter (or blank ' . : ;),
// X/x any character, anything else a literal.
void edit_field(TextRef value, const char* mask, FieldValidator rule);
void pad_field(TextRef str, unsigned width);
void field_beep();

}  // namespace quill
