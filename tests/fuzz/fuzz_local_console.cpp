// The local console's ANSI interpreter: any byte stream keeps the cursor on
// the screen.
#include "fuzz_machine.h"

using namespace quill;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::reset_local_door();
    g_console.colour_enabled = true;
    uint8_t row = 0;
    uint8_t col = 0;
    for (size_t i = 0; i < size; ++i) {
        // 0xFE starts or ends drawing the status line, so rows 24 and 25 are
        // reached too; like the status line, it puts the cursor back after.
        if (data[i] == 0xFE) {
            g_sysop.status_drawing = !g_sysop.status_drawing;
            if (g_sysop.status_drawing) {
                row = g_console.cursor_row;
                col = g_console.cursor_col;
            } else {
                g_console.cursor_row = row;
                g_console.cursor_col = col;
            }
            continue;
        }
        local_write_char(data[i]);
        if (g_console.cursor_row > 24 || g_console.cursor_col > 79) __builtin_trap();
        if (!g_sysop.status_drawing && g_console.cursor_row > 22) __builtin_trap();
    }
    return 0;
}
