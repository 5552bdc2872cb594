#include "interview/welcome_screen.h"

#include <string>

#include "door/door_run.h"
#include "door/keyboard_input.h"
#include "door/terminal_output.h"
#include "door/text_utils.h"
#include "model/door_session.h"
#include "model/fixed_text.h"
#include "screen/screen_boxes.h"

namespace quill {

namespace {

constexpr const char* WELCOME_LINES[8] = {
    "Welcome to Tarnwick(tm)",
    "from Fenwold.",
    "Phone: (555) 010-4477",
    "Developed by Marrowind Software.",
    "ALL ACCOUNT INFORMATION WILL BE VERIFIED ON-LINE",
    "Please answer all questions completely and accurately.",
    "Check fraud is a felony punishable by law.",
    "Do not continue if you do not own a checking account.",
};

// Rows of the eight lines in the ANSI text box (row 12 stays empty).
constexpr int ANSI_ROWS[8] = {8, 9, 10, 11, 13, 14, 15, 16};

// The panel lines the eight welcome lines take: all but the fifth.
constexpr int WELCOME_PANEL_LINE[8] = {0, 1, 2, 3, 5, 6, 7, 8};

constexpr const char* BOX_COLOURS = "\x1b[0;30;47m";
constexpr const char* ASCII_PROMPT = "     Press [Y] to continue or any other key to quit: ";

std::string centred(const char* text, unsigned width) {
    FixedText<78> line(text);
    center_text(line, width);
    return std::string(line.view());
}

void show_ascii_variant() {
    new_lines(2);
    for (int i = 0; i < 8; ++i) {
        show_text(centred(WELCOME_LINES[i], 78).c_str(), NO_BELL, END_LINE);
        if (i == 2 || i == 3) new_lines(1);
    }
    new_lines(2);
    show_text(ASCII_PROMPT, NO_BELL, SAME_LINE);
}

void show_ansi_variant() {
    for (int i = 0; i < 8; ++i) {
        std::string line = centred(WELCOME_LINES[i], 66);
        // The fraud warning stands out in white on red, the last line in bright white.
        if (i == 6) line = "\x1b[37;41;1m" + line + BOX_COLOURS;
        if (i == 7) line = "\x1b[37;47;1m" + line + BOX_COLOURS;
        ansi_goto(ANSI_ROWS[i], 8);
        show_text(line.c_str(), NO_BELL, SAME_LINE);
    }
    clear_prompt_bar();
    show_text("   Press [Y] to continue or any other to quit: ", NO_BELL, SAME_LINE);
    draw_input_bar(21, 55, 1);
}

void show_rip_variant() {
    show_text("!|c0E|W00", NO_BELL, END_LINE);
    for (int i = 0; i < 8; ++i) {
        if (i == 6) show_text("!|c0C", NO_BELL, END_LINE);
        if (i == 7) show_text("!|c0E", NO_BELL, END_LINE);
        show_text(
            (RIP_PANEL_LINE_AT[WELCOME_PANEL_LINE[i]] + centred(WELCOME_LINES[i], 66)).c_str(),
            NO_BELL, END_LINE);
    }
    show_text("!|1B00000201EU030E000F080100000F07000000", NO_BELL, END_LINE);
    show_text("!|1U0K6O8M7C0000<>Yes I want this option<>Y^M", NO_BELL, END_LINE);
    show_text("!|1U966OH77C0000<>No, I don't want this option<>^M", NO_BELL, END_LINE);
    show_text("!|###", NO_BELL, END_LINE);
}

void show_welcome_screen() {
    draw_title_box();
    // Each variant is sent when its condition holds.
    if (!door_run().session.ansi_enabled) show_ascii_variant();
    if (door_run().session.ansi_enabled && !door_run().session.rip_enabled) show_ansi_variant();
    if (door_run().session.rip_enabled) show_rip_variant();
}

}  // namespace

int show_welcome() {
    show_welcome_screen();
    FixedText<2> answer;
    blank_fill(answer, 2);
    // After a chat or the sysop's shell the whole screen comes again (a
    // plain-text caller gets the prompt again): the visit is no answer.
    line_input(answer, [] {
        if (door_run().session.ansi_enabled) {
            show_welcome_screen();
        } else {
            new_lines(1);
            show_text(ASCII_PROMPT, NO_BELL, SAME_LINE);
        }
    });
    if (door_run().session.rip_enabled) show_text("!|1K", NO_BELL, END_LINE);
    return answer[0] == 'Y' ? 0 : 1;
}

}  // namespace quill
