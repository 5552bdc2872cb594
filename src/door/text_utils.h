// Small text helpers of the door's screens: centring, proper case, dropping a
// character, and today's date as the forms show it.
#pragma once

#include <string>

#include "model/fixed_text.h"

namespace quill {

// The text blank-padded on both sides to width (cut when longer), within the
// buffer's capacity.
void center_text(TextRef str, unsigned width);
// Each word's first letter upper case, the rest lower case.
std::string proper_case(const char* text);
void strip_char(char* dst, const char* src, char ch);
void date_string(char* dst, char sep);  // MM?DD?YY; dst holds 9 bytes

}  // namespace quill
