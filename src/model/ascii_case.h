// ASCII letter case: the one place the door changes it. Bytes above 0x7F
// (code page 437 letters) are left as they are, as the door always has.
#pragma once

#include <cstddef>

#include "model/fixed_text.h"

namespace quill {

constexpr char ascii_upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
constexpr char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

inline void upper_case(char* str) {
    for (char* p = str; *p != '\0'; ++p)
        *p = ascii_upper(*p);
}
template <std::size_t N>
void upper_case(FixedText<N>& text) {
    upper_case(text.data());
}

}  // namespace quill
