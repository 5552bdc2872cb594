// The acceptance rules of the check form. Each one sees the field exactly as
// the editor leaves it (blank-filled, mask literals in place, letters upper
// case) and answers 0 to accept or the number of the step that refused it.
#include "interview/field_rules.h"

#include <cstddef>
#include <cstring>

#include "screen/field_editor.h"

namespace quill {

namespace {

// Character i of text, or a blank past its end: a short field reads as one
// whose missing positions were never typed.
char at(const char* text, std::size_t i) {
    std::size_t n = std::strlen(text);
    return i < n ? text[i] : ' ';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

int digit(const char* text, std::size_t i) {
    return at(text, i) - '0';
}

// The accepted state codes, in the order they are tested.
constexpr const char* STATE_CODES[] = {
    "AL", "AK", "AZ", "AR", "AS", "AE", "AP", "CA", "CO", "CT", "DE", "DC", "FM", "FL", "GA", "GU",
    "HI", "ID", "IL", "IN", "IA", "KS", "KY", "LA", "ME", "MH", "MD", "MA", "MI", "MN", "MS", "MO",
    "MT", "MP", "NE", "NV", "NH", "NJ", "NM", "NY", "NC", "ND", "OH", "OK", "OR", "PW", "PA", "PR",
    "RI", "SC", "SD", "TN", "TX", "UT", "VT", "VA", "VI", "WA", "WV", "WI", "WY",
};
static_assert(sizeof(STATE_CODES) / sizeof(STATE_CODES[0]) == 61);

}  // namespace

int rule_not_blank(const char* text) {
    // Dashes do not count: the social security field always holds the two of
    // its mask, and a field with nothing typed into it must still be refused.
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p != ' ' && *p != '-') return 0;
    }
    return 1;
}

int rule_state_code(const char* text) {
    char first = at(text, 0);
    char second = at(text, 1);
    if (first == second) return 1;
    for (const char* code : STATE_CODES) {
        if (code[0] == first && code[1] == second) return 0;
    }
    return 2;
}

int rule_zip_code(const char* text) {
    for (std::size_t i = 0; i < 5; ++i) {
        if (!is_digit(at(text, i))) {
            field_beep();
            return 1;
        }
    }
    return 0;
}

int rule_phone_number(const char* text) {
    // "999-999-9999": area code 0-2, exchange 4-6, line number 8-11.
    for (std::size_t i = 0; i < 12; ++i) {
        if (i == 3 || i == 7) continue;
        if (!is_digit(at(text, i))) {
            field_beep();
            return 1;
        }
    }
    if (text[0] == text[1] && text[1] == text[2]) return 2;
    static constexpr std::size_t LOCAL_DIGITS[] = {4, 5, 6, 8, 9, 10, 11};
    bool all_same = true;
    for (std::size_t i : LOCAL_DIGITS) {
        if (text[i] != text[4]) all_same = false;
    }
    if (all_same) return 3;
    if (std::strncmp(text, "900", 3) == 0) return 4;
    if (std::strncmp(text + 4, "555", 3) == 0) return 5;
    if (text[0] == '1' || text[0] == '0') return 6;
    return 0;
}

int rule_routing_number(const char* text) {
    for (std::size_t i = 0; i < 9; ++i) {
        if (!is_digit(at(text, i))) return 1;
    }
    if (text[0] == '0' && text[1] == '0') return 2;
    if (text[0] > '3') return 3;
    if (text[2] == '0') return 4;
    if (text[4] == '5' || text[4] == '6') return 5;
    int zeros = 0;
    for (std::size_t i = 0; i < 9; ++i) {
        zeros = text[i] == '0' ? zeros + 1 : 0;
        if (zeros == 5) return 6;
    }
    if (std::strncmp(text, "12312", 5) == 0) return 7;
    // The ABA check digit: weights 3, 7, 1 repeated over the nine digits.
    int sum = 3 * (digit(text, 0) + digit(text, 3) + digit(text, 6)) +
              7 * (digit(text, 1) + digit(text, 4) + digit(text, 7)) +
              (digit(text, 2) + digit(text, 5) + digit(text, 8));
    return sum % 10 == 0 ? 0 : 8;
}

int rule_account_length(const char* text) {
    std::size_t n = std::strlen(text);
    while (n > 0 && text[n - 1] == ' ')
        --n;
    return n < 5 ? 1 : 0;
}

int rule_licence_number(const char* text) {
    // Positions 1 to 4 are the field's characters 2 to 5.
    if (at(text, 1) == at(text, 2) && at(text, 2) == at(text, 3) && at(text, 3) == at(text, 4)) {
        return 1;
    }
    for (std::size_t i = 0; i < 5; ++i) {
        if (at(text, i) == ' ') return 2;
    }
    bool counting = true;
    for (std::size_t i = 2; i < 5; ++i) {
        if (static_cast<unsigned char>(at(text, i)) !=
            static_cast<unsigned char>(at(text, i - 1)) + 1) {
            counting = false;
        }
    }
    return counting ? 3 : 0;
}

}  // namespace quill
