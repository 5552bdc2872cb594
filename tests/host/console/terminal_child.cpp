// The small programs the sysop-terminal tests run on a real terminal: the test
// binary itself, started with QUILL_TERMINAL_CHILD set, becomes one of them
// once everything is initialised, before the first test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "door/sysop_console.h"
#include "door/terminal_output.h"
#include "drivers/driver_state.h"
#include "drivers/local_console.h"
#include "host/console/local_keyboard.h"
#include "host/console/sysop_terminal.h"
#include "pc/video_bios.h"

namespace quill {
namespace {

void put(int row, int col, const char* bytes, uint8_t attr) {
    for (const char* p = bytes; *p != '\0'; ++p)
        video_store(row, col++, make_cell(static_cast<uint8_t>(*p), attr));
}

// Known cells: a box with coloured text, PC glyphs, a blinking character and
// a status row; the cursor shown at row 6, column 11 (from 1).
void draw_known_cells() {
    put(0, 0, "\xc9\xcd\xcd\xcd\xcd\xcd\xbb", 0x07);
    put(1, 0, "\xba", 0x07);
    driver_state().console = LocalConsole{};
    driver_state().console.cursor_row = 1;
    driver_state().console.cursor_col = 1;
    local_write_text("\x1b[1;33;44mHello\x1b[0m\xba");
    put(2, 0, "\xc8\xcd\xcd\xcd\xcd\xcd\xbc", 0x07);
    put(3, 0, "\x01\x03\x18\x19\xb0\xb1\xb2\xdb\xe1\x9c", 0x07);
    put(4, 0, "B", 0x8C);
    put(4, 1, "g", 0x02);
    put(4, 2, "R", 0x47);
    driver_state().console.status_drawing = true;
    local_write_text("\x1b[24;1H\x1b[0;30;47mSTATUS LINE\x1b[25;80HZ");
    driver_state().console.status_drawing = false;
    driver_state().console.cursor_row = 5;
    driver_state().console.cursor_col = 10;
    show_cursor();
}

[[noreturn]] void finish(int status) {
    stop_sysop_terminal();
    std::_Exit(status);
}

// Draws the cells, then serves keys: h hides the cursor, s shows it, x
// changes a cell, q ends.
[[noreturn]] void run_draw() {
    if (!start_sysop_terminal_on(STDIN_FILENO, STDOUT_FILENO)) std::_Exit(3);
    draw_known_cells();
    for (;;) {
        const uint16_t key = local_keyboard()->read_key();
        if (key == 'q') finish(0);
        if (key == 'h') hide_cursor();
        if (key == 's') show_cursor();
        if (key == 'x') put(10, 40, "changed", 0x0F);
    }
}

// Writes every key's code to QUILL_KEY_LOG, one hexadecimal number a line,
// until q.
[[noreturn]] void run_keys() {
    const char* path = std::getenv("QUILL_KEY_LOG");
    if (path == nullptr || !start_sysop_terminal_on(STDIN_FILENO, STDOUT_FILENO)) std::_Exit(3);
    put(0, 0, "KEYS", 0x07);
    for (;;) {
        const uint16_t key = local_keyboard()->read_key();
        if (FILE* f = std::fopen(path, "a")) {
            std::fprintf(f, "%x\n", key);
            std::fclose(f);
        }
        if (key == 'q') finish(0);
    }
}

// Redraws the whole screen many times on a terminal nobody reads and
// writes how long that took (milliseconds) to QUILL_KEY_LOG.
[[noreturn]] void run_flood() {
    const char* path = std::getenv("QUILL_KEY_LOG");
    if (path == nullptr || !start_sysop_terminal_on(STDIN_FILENO, STDOUT_FILENO)) std::_Exit(3);
    const auto start = std::chrono::steady_clock::now();
    for (int frame = 0; frame < 2000; ++frame) {
        for (int row = 0; row < SCREEN_ROWS; ++row)
            for (int col = 0; col < SCREEN_COLS; ++col)
                video_store(row, col,
                            make_cell(static_cast<uint8_t>('A' + (frame + row + col) % 26),
                                      static_cast<uint8_t>((frame + col) & 0x7F)));
        refresh_sysop_terminal();
    }
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    if (FILE* f = std::fopen(path, "w")) {
        std::fprintf(f, "%lld\n", static_cast<long long>(ms));
        std::fclose(f);
    }
    finish(0);
}

// As the sysop's shell uses the terminal: the screen is drawn, then the
// terminal is handed over with rows 1-23 as the scroll region, forty lines
// are written to it, and a line is read in the terminal's own modes; then
// the door takes the terminal back.
[[noreturn]] void run_shell() {
    if (!start_sysop_terminal_on(STDIN_FILENO, STDOUT_FILENO)) std::_Exit(3);
    draw_known_cells();
    refresh_sysop_terminal();
    suspend_sysop_terminal();
    set_terminal_scroll_region(1, 23);
    for (int i = 1; i <= 40; ++i) {
        char line[32];
        const int n = std::snprintf(line, sizeof line, "shell line %d\r\n", i);
        if (write(STDOUT_FILENO, line, static_cast<std::size_t>(n)) != n) std::_Exit(4);
    }
    char answer[64];
    if (read(STDIN_FILENO, answer, sizeof answer) <= 0) std::_Exit(5);
    set_terminal_scroll_region(1, SCREEN_ROWS);
    resume_sysop_terminal();
    put(12, 0, "back", 0x07);
    for (;;)
        if (local_keyboard()->read_key() == 'q') finish(0);
}

// Rings three bells for one refresh, refreshes again with none, then rings
// one more: the terminal beeps once for each refresh that has bells.
[[noreturn]] void run_bells() {
    if (!start_sysop_terminal_on(STDIN_FILENO, STDOUT_FILENO)) std::_Exit(3);
    refresh_sysop_terminal();
    for (int i = 0; i < 3; ++i)
        video_bell();
    refresh_sysop_terminal();
    refresh_sysop_terminal();
    video_bell();
    refresh_sysop_terminal();
    finish(0);
}

struct ChildMode : ::testing::Environment {
    void SetUp() override {
        const char* mode = std::getenv("QUILL_TERMINAL_CHILD");
        if (mode == nullptr) return;
        reset_cell_screen();
        if (std::strcmp(mode, "draw") == 0) run_draw();
        if (std::strcmp(mode, "keys") == 0) run_keys();
        if (std::strcmp(mode, "flood") == 0) run_flood();
        if (std::strcmp(mode, "shell") == 0) run_shell();
        if (std::strcmp(mode, "bells") == 0) run_bells();
        std::_Exit(2);
    }
};

::testing::Environment* const child_mode = ::testing::AddGlobalTestEnvironment(new ChildMode);

}  // namespace
}  // namespace quill
