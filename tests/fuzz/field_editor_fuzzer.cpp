// The masked field editor's key loop, and the line input, under every mask
// and rule of the check form, with any bytes a caller may send. The first
// byte picks the mask, the second the terminal mode and how the field starts,
// the third the rule; the rest is what the caller types. The caller hangs up
// when the bytes are used up, so every run ends.
#include <cstdlib>
#include <cstring>
#include <string>

#include "door/keyboard_input.h"
#include "fuzz_door.h"
#include "interview/field_rules.h"
#include "screen/field_editor.h"

using namespace quill;

namespace {

const char* const MASKS[] = {
    "999-999-9999",
    "XXXXX-XXXX",
    "XXXXXXXXXX",
    "999999",
    "9999",
    "99",
    "999999999",
    "999-99-9999",
    "A",
    "AA",
    "XX",
    "AAAAAAAAAAAAAAAAAAAA",                      // names
    "XXXXXXXXXXXXXXXXXXXX",                      // last name of a joint holder
    "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX",  // address, business name
    "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA",  // the ANSI business name
    "999999999999999999",                        // account number
    "XXXXXXXXXXXXXXXXXXXXXXXXXX",                // licence number
    "-9-",
    "((X))",
    "9",
};

int accept_all(const char*) {
    return 0;
}

const FieldValidator RULES[] = {
    rule_not_blank,      rule_state_code,     rule_zip_code,       rule_phone_number,
    rule_routing_number, rule_account_length, rule_licence_number, accept_all,
};

bool is_placeholder(char m) {
    return m == '9' || m == 'A' || m == 'a' || m == 'X' || m == 'x';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const char* mask = MASKS[data[0] % (sizeof MASKS / sizeof MASKS[0])];
    int mode = data[1] % 3;
    int start = (data[1] / 3) % 4;
    FieldValidator rule = RULES[data[2] % (sizeof RULES / sizeof RULES[0])];
    std::string keys(reinterpret_cast<const char*>(data + 3), size - 3);

    fuzz::reset_door();
    fuzz::caller_line().input = keys;
    fuzz::open_caller(mode >= 1, mode == 2);

    unsigned width = static_cast<unsigned>(std::strlen(mask));
    FixedText<64> value;
    switch (start) {
        case 0:
            blank_fill(value, static_cast<int>(width) + 1);
            break;
        case 1:
            // Whatever a pre-filled field may hold, shown at its width.
            value = std::string_view(keys).substr(0, width);
            pad_field(value, width);
            break;
        case 2:
            value = std::string_view(keys).substr(0, width / 2);
            break;
        default:
            break;  // empty: nothing to edit, and no key is taken
    }

    if (start == 3 && (data[2] & 0x80)) {
        // The line input instead, with a limit of the field's width.
        bool ended = fuzz::ends_the_door([&] { line_input(value); });
        if (!ended && value.size() > width + 1) std::abort();
        return 0;
    }
    if (value.empty()) return 0;
    bool ended = fuzz::ends_the_door([&] { edit_field(value, mask, rule); });
    if (value.size() > 64) std::abort();
    if (!ended) {
        // Accepted: the rule said yes, and the literals of the mask are in place.
        if (rule(value.c_str()) != 0) std::abort();
        for (size_t i = 0; i < value.size() && mask[i] != '\0'; ++i)
            if (!is_placeholder(mask[i]) && value[i] != mask[i]) std::abort();
    }
    return 0;
}
