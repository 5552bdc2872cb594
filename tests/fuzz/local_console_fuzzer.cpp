// The local console's ANSI interpreter: whatever the door (or a caller's text
// echoed to it) writes, the cursor stays on the screen and no cell outside it
// is touched. The first byte chooses colour or monochrome; the rest is what
// the console is given, byte by byte and then as one text.
#include <cstdlib>
#include <string>

#include "door/terminal_output.h"
#include "drivers/driver_state.h"
#include "drivers/local_console.h"
#include "fuzz_door.h"
#include "pc/video_bios.h"

using namespace quill;

namespace {

void check_cursor() {
    if (driver_state().console.cursor_row >= SCREEN_ROWS ||
        driver_state().console.cursor_col >= SCREEN_COLS)
        std::abort();
    if (driver_state().console.param_index > sizeof driver_state().console.params) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fuzz::reset_door();
    set_colour_enabled((data[0] & 1) != 0);
    driver_state().console.attribute = static_cast<uint16_t>(data[0] & 0x7F);
    for (size_t i = 1; i < size; ++i) {
        local_write_char(data[i]);
        check_cursor();
    }
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    local_write_text(text.c_str());
    check_cursor();
    return 0;
}
