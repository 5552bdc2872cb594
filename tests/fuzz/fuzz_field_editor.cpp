// The field editor's key loop: keys from the fuzz input (then Enter), a mask
// chosen by the first byte, and a rule that refuses the first few Enters.
#include <cstring>

#include "fuzz_machine.h"
#include "screen/field_editor.h"

using namespace quill;

namespace {

int refusals_left = 0;

int refuse_a_few(const char*) {
    return refusals_left-- > 0 ? 1 : 0;
}

const char* const kMasks[] = {
    "999-999-9999", "AAAAAAAAAAAAAAAAAAAA", "XXXXX-XXXX", "A", "99", "999-99-9999", "XX", "X",
    "-9-",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const char* mask = kMasks[data[0] % (sizeof kMasks / sizeof kMasks[0])];
    refusals_left = data[1] % 4;
    fuzz::reset_local_door(std::string(reinterpret_cast<const char*>(data + 2), size - 2));
    g_session.ansi_enabled = (data[1] & 0x80) != 0;
    set_output_mode();
    FixedText<20> value;
    // The value is prepared a little shorter, as long or longer than its mask.
    std::size_t width = std::strlen(mask) + (data[1] >> 4) % 3;
    value.assign(std::string(width > 1 ? width - 1 : 0, ' '));
    fuzz::run_guarded([&] { edit_field(value, mask, refuse_a_few); });
    if (value.size() > FixedText<20>::capacity) __builtin_trap();
    return 0;
}
