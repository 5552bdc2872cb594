// The masked field editor.
#pragma once

#include <functional>

#include "model/fixed_text.h"

namespace quill {

// A field rule: the field's text in, 0 to accept, non-zero to reject.
using FieldValidator = int (*)(const char* text);

// Edits value under mask until Enter is pressed on a value that rule accepts;
// ends with a line break. Mask: 9 a digit, A/a a letter (or blank ' . : ;),
// X/x any character, anything else a literal. The caller's Left, Right, Home
// and End move in the field, Delete takes out the character under the cursor.
// A chat or the sysop's shell meanwhile is no answer: redraw puts the screen
// and the question back (without it the field is shown again on a new line),
// and the field goes on with what was typed, the cursor where it was.
void edit_field(TextRef value, const char* mask, FieldValidator rule,
                const std::function<void()>& redraw = {});
void pad_field(TextRef str, unsigned width);
void field_beep();

}  // namespace quill
