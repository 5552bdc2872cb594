// A quiet machine for the fuzz targets: local mode, a clock that moves only
// when the door waits, and a sysop keyboard that plays the fuzz input and
// then presses Enter for ever, so every wait ends at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/draft_record.h"
#include "core/run_options.h"
#include "core/site_settings.h"
#include "door/door_session.h"
#include "door/keyboard_input.h"
#include "door/sysop_console.h"
#include "door/terminal_output.h"
#include "door/time_watch.h"
#include "drivers/local_console.h"
#include "platform/clock.h"
#include "platform/idle.h"
#include "platform/local_keyboard.h"
#include "platform/process_exit.h"
#include "platform/video_bios.h"

namespace quill::fuzz {

struct AdvancingIdle : IdleBackend {
    TestClock* clock = nullptr;
    void wait(int max_ms) override { clock->advance_ms(max_ms > 0 ? max_ms : 1); }
};

struct PlayedKeyboard : LocalKeyboard {
    std::string keys;
    std::size_t at = 0;
    bool key_waiting() override { return true; }
    uint16_t peek_key() override {
        return at < keys.size() ? static_cast<uint8_t>(keys[at]) : uint16_t{'\r'};
    }
    uint16_t read_key() override {
        uint16_t k = peek_key();
        if (at < keys.size()) ++at;
        return k;
    }
};

inline TestClock test_clock;
inline AdvancingIdle idle;
inline PlayedKeyboard keyboard;

// Fresh globals for one input, the door "open" in local mode.
inline void reset_local_door(std::string keys = {}) {
    g_session = DoorSession{};
    g_draft = DraftRecord{};
    g_site = SiteSettings{};
    g_run_options = RunOptions{};
    g_time_watch = TimeWatch{};
    g_console = LocalConsole{};
    g_input = KeyboardInputState{};
    g_sysop = SysopConsoleState{};
    reset_cell_screen();
    idle.clock = &test_clock;
    set_clock(&test_clock);
    set_idle_backend(&idle);
    keyboard.keys = std::move(keys);
    keyboard.at = 0;
    set_local_keyboard(&keyboard);
    g_session.local_mode = true;
    g_session.ansi_enabled = true;
    g_session.entry_minutes = 60;
    g_session.page_length = 24;
    g_time_watch.door_start_time = static_cast<int32_t>(test_clock.wall_time());
    g_time_watch.last_activity = g_time_watch.door_start_time;
    set_output_mode();
}

// Runs f; a way out of the door is a normal end for a fuzz input.
template <typename F>
void run_guarded(F&& f) {
    try {
        f();
    } catch (const DoorExit&) {
    }
}

inline std::string temp_dir() {
    static std::string dir = [] {
        char pattern[] = "/tmp/quill-fuzz-XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made != nullptr ? made : "/tmp");
    }();
    return dir;
}

inline void write_file(const std::string& path, const uint8_t* data, std::size_t size) {
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size > 0) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}

}  // namespace quill::fuzz
