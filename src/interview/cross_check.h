#pragma once

#include "model/fixed_text.h"

namespace quill {

// Trims both numbers in place; non-zero (after explaining) when the account
// number begins or ends with the check number.
int cross_check_numbers(TextRef account_no, TextRef check_no);

}  // namespace quill
