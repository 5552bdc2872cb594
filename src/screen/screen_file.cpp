#include "screen/screen_file.h"

#include <cstring>
#include <string>
#include <vector>

#include "door/door_run.h"
#include "door/keyboard_input.h"
#include "door/terminal_output.h"
#include "door/text_utils.h"
#include "host/os/dos_path.h"
#include "host/os/file_lock.h"
#include "model/door_session.h"
#include "model/fixed_text.h"
#include "screen/screen_boxes.h"

namespace quill {

namespace {

constexpr const char* PROMPT_ENTER = "Press [ENTER] key to continue...";
constexpr const char* PROMPT_YES_NO = "       [Y]es to continue or [N]o to quit reading : ";
constexpr const char* PROMPT_YES_NO_REDISPLAY =
    "   [Y]es to continue, [N]o to quit or [R]edisplay file : ";

// A line is read 127 characters at a time and shown cut to the box width.
constexpr int READ_LIMIT = 127;
constexpr std::size_t SHOWN_WIDTH = 66;

enum class Layout { ascii, ansi, rip };

Layout current_layout() {
    if (!door_run().session.ansi_enabled) return Layout::ascii;
    return door_run().session.rip_enabled ? Layout::rip : Layout::ansi;
}

// Opens a screen file in the working directory, shared for reading: other
// programs may read it but not write it while it is shown. The reader closes
// the file however the display ends.
DosTextReader open_screen_file(const char* file_name) {
    std::FILE* file = open_dos_file(file_name, "r");
    if (file == nullptr) return DosTextReader();
    if (!lock_file_for_reading(file)) {
        std::fclose(file);  // being written by someone else: as if it were missing
        return DosTextReader();
    }
    return DosTextReader(file);
}

// One display line: at most 127 characters, without its line end. A longer
// line goes on as the next one.
bool read_screen_line(DosTextReader& reader, char (&line)[READ_LIMIT + 1]) {
    if (reader.gets(line, READ_LIMIT + 1) == nullptr) return false;
    std::size_t len = std::strlen(line);
    if (len > 0 && line[len - 1] == '\n') {
        line[len - 1] = '\0';
    } else if (len == READ_LIMIT) {
        // A line of exactly the limit: its own line end belongs to it, not to
        // an empty line after it.
        int next = reader.get();
        if (next != '\n') reader.unget(next);
    }
    if (std::strlen(line) > SHOWN_WIDTH) line[SHOWN_WIDTH] = '\0';
    return true;
}

void show_page_line(Layout layout, int index, const char* line) {
    switch (layout) {
        case Layout::ascii:
            show_text(line, NO_BELL, END_LINE);
            break;
        case Layout::ansi:
            ansi_goto(8 + index, 8);
            show_text(line, NO_BELL, SAME_LINE);
            break;
        case Layout::rip:
            if (index == 0) show_text("!|c0E|W00", NO_BELL, END_LINE);
            show_text((std::string(RIP_PANEL_LINE_AT[index]) + line).c_str(), NO_BELL, END_LINE);
            break;
    }
}

void show_centred(const char* text) {
    FixedText<SHOWN_WIDTH> centred(text);
    center_text(centred, SHOWN_WIDTH);
    show_text(centred.c_str(), NO_BELL, SAME_LINE);
}

void show_page_prompt(Layout layout, PageMode mode, bool at_end) {
    const bool last = mode == PAGE_PLAIN || at_end;
    const char* prompt = mode == PAGE_YES_NO ? PROMPT_YES_NO : PROMPT_YES_NO_REDISPLAY;
    switch (layout) {
        case Layout::ascii:
            new_lines(1);
            if (last) {
                show_centred(PROMPT_ENTER);
            } else {
                show_text(prompt, NO_BELL, SAME_LINE);
            }
            break;
        case Layout::ansi:
            clear_prompt_bar();
            if (last) {
                show_centred(PROMPT_ENTER);
            } else {
                show_text(prompt, NO_BELL, SAME_LINE);
                draw_input_bar(21, mode == PAGE_YES_NO ? 58 : 65, 1);
            }
            break;
        case Layout::rip:
            if (last) {
                show_text("!|1B00000201EU030E000F080100000F07000000", NO_BELL, END_LINE);
                show_text("!|1U0K6OH87C0000<>Click Here To Continue...<>^M", NO_BELL, END_LINE);
                show_text("!|###", NO_BELL, END_LINE);
            } else if (mode == PAGE_YES_NO) {
                show_text("!|1B00000201EQ030E000F080100000F07000000", NO_BELL, END_LINE);
                show_text("!|1U0K6O8M7C0000<>Yes, continue<>Y^M", NO_BELL, END_LINE);
                show_text("!|1U966OH77C0000<>No more please<>N^M", NO_BELL, END_LINE);
                show_text("!|###", NO_BELL, END_LINE);
                show_text(PROMPT_YES_NO, NO_BELL, SAME_LINE);
                draw_input_bar(21, 58, 1);
            } else {
                rip_save_region(0);
                show_text("!|1B00000201EQ030E000F080100000F07000000", NO_BELL, END_LINE);
                show_text("!|1U0K6O5K7C0000<>Yes, continue<>Y^M", NO_BELL, END_LINE);
                show_text("!|1U6E6OBE7C0000<>No more please<>N^M", NO_BELL, END_LINE);
                show_text("!|1UC86OH87C0000<>Redisplay file<>R^M", NO_BELL, END_LINE);
                show_text("!|###", NO_BELL, END_LINE);
            }
            break;
    }
}

}  // namespace

void show_screen_file(const char* file_name, PageMode page_mode) {
    DosTextReader reader = open_screen_file(file_name);
    if (!reader.is_open()) return;

    const Layout layout = current_layout();
    const int page_size = layout == Layout::ascii ? 18 : 9;
    for (;;) {
        bool at_end = false;
        // Kept for drawing the page again after a visit of the sysop.
        std::vector<std::string> page;
        draw_title_box();
        for (int i = 0; i < page_size; ++i) {
            char line[READ_LIMIT + 1];
            if (!read_screen_line(reader, line)) {
                at_end = true;
                break;
            }
            page.emplace_back(line);
            show_page_line(layout, i, line);
        }
        show_page_prompt(layout, page_mode, at_end);

        FixedText<2> answer;
        blank_fill(answer, 2);
        // After a chat or the sysop's shell the page comes again (a plain-text
        // caller gets its prompt again, on a line of its own).
        line_input(answer, [&] {
            if (layout != Layout::ascii) {
                draw_title_box();
                for (std::size_t i = 0; i < page.size(); ++i)
                    show_page_line(layout, static_cast<int>(i), page[i].c_str());
            }
            show_page_prompt(layout, page_mode, at_end);
        });
        if (at_end) return;
        if (layout == Layout::rip) rip_restore_region(0);
        if (page_mode == PAGE_PLAIN) continue;
        if (answer[0] == 'N') return;
        if (answer[0] == 'R' && page_mode == PAGE_YES_NO_REDISPLAY) {
            // Start again from the top. The old descriptor goes first: closing
            // it after the new one was locked would drop the new lock too.
            reader.close();
            reader = open_screen_file(file_name);
            if (!reader.is_open()) return;
        }
    }
}

void counted_to_text(char* s) {
    const std::size_t n = static_cast<unsigned char>(s[0]);
    std::memmove(s, s + 1, n);
    s[n] = '\0';
}

void text_to_counted(char* s) {
    std::size_t n = std::strlen(s);
    if (n > 254) n = 254;
    std::memmove(s + 1, s, n);
    s[0] = static_cast<char>(n);
    s[n + 1] = '\0';
}

void text_to_counted(TextRef s) {
    // The counted form is one byte longer than the text: keep the last
    // character out when the buffer is full.
    if (s.capacity == 0) {
        s.data[0] = '\0';
        return;
    }
    s.truncate(s.capacity - 1);
    text_to_counted(s.data);
}

}  // namespace quill
