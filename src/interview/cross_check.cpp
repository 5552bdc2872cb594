// Callers often copy the check number, printed next to the account number on
// the check's bank line, into the account number. This test catches it and
// sends the caller back to the form with an explanation.
#include "interview/cross_check.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "door/door_run.h"
#include "door/keyboard_input.h"
#include "door/terminal_output.h"
#include "door/text_utils.h"
#include "interview/check_form_variants.h"
#include "model/door_session.h"
#include "model/fixed_text.h"
#include "screen/screen_boxes.h"

namespace quill {

namespace {

std::string_view without_leading_zeros(const char* text) {
    while (*text == '0')
        ++text;
    return std::string_view(text);
}

constexpr const char* LINE_1 = "It appears that you have added the check number to your";
constexpr const char* LINE_2 = "account number.  On some checks, the check number is found";
constexpr const char* LINE_3 = "immediately prior to or after the account number.";
constexpr const char* LINE_6 = "If you are CERTAIN the account number you entered is correct,";
constexpr const char* LINE_7 = "re-enter the account information using a different check number.";
constexpr const char* PRESS_ENTER = "Press [ENTER] To Re-enter Your Information...";

// The explanation and its prompt.
void show_explanation(const char* const (&lines)[7]) {
    draw_title_box();
    if (!door_run().session.ansi_enabled) {
        for (int i = 0; i < 7; ++i) {
            show_centred(lines[i], 78, END_LINE);
            if (i == 2 || i == 4) new_lines(1);
        }
        new_lines(2);
        show_centred(PRESS_ENTER, 78, SAME_LINE);
    } else if (!door_run().session.rip_enabled) {
        static constexpr int ROWS[7] = {8, 9, 10, 12, 13, 15, 16};
        ansi_goto(3, 8);
        show_centred("You Have Elected To Pay By Corvane(tm).", 66, SAME_LINE);
        for (int i = 0; i < 7; ++i) {
            ansi_goto(ROWS[i], 8);
            show_centred(lines[i], 66, SAME_LINE);
        }
        clear_prompt_bar();
        show_centred(PRESS_ENTER, 66, SAME_LINE);
    } else {
        // The panel lines the seven lines take: all but the fourth and seventh.
        static constexpr int PANEL_LINE[7] = {0, 1, 2, 4, 5, 7, 8};
        show_text("!|c0E|W00", NO_BELL, END_LINE);
        for (int i = 0; i < 7; ++i) {
            show_text(RIP_PANEL_LINE_AT[PANEL_LINE[i]], NO_BELL, SAME_LINE);
            show_centred(lines[i], 66, END_LINE);
        }
        show_text("!|1B00000201EU030E000F080100000F07000000", NO_BELL, END_LINE);
        show_text("!|1U0K6OH87C0000<>Click Here To Re-enter Your Information...<>^M", NO_BELL,
                  END_LINE);
        show_text("!|###", NO_BELL, END_LINE);
    }
}

void explain(const char* account_no, const char* check_no) {
    // Both numbers are at most 18 characters, so the lines stay inside 66.
    FixedText<80> line_4;
    FixedText<80> line_5;
    std::snprintf(line_4.data(), line_4.capacity + 1, "The account number you entered is [%s]",
                  account_no);
    std::snprintf(line_5.data(), line_5.capacity + 1, "and the check number you entered is [%s].",
                  check_no);
    const char* lines[7] = {LINE_1, LINE_2, LINE_3, line_4.c_str(), line_5.c_str(), LINE_6, LINE_7};

    show_explanation(lines);
    FixedText<2> answer;
    blank_fill(answer, 2);
    // After a chat or the sysop's shell the explanation comes again (a
    // plain-text caller gets its prompt again).
    line_input(answer, [&] {
        if (door_run().session.ansi_enabled) {
            show_explanation(lines);
        } else {
            new_lines(1);
            show_centred(PRESS_ENTER, 78, SAME_LINE);
        }
    });
}

}  // namespace

int cross_check_numbers(TextRef account_no, TextRef check_no) {
    trim_trailing_blanks(account_no.data);
    trim_trailing_blanks(check_no.data);

    FixedText<6> check(without_leading_zeros(check_no.c_str()));
    std::string_view account = without_leading_zeros(account_no.c_str());
    if (check.empty()) return 0;

    // At the start the account number's own leading zeros do not count; at
    // the end it is taken whole.
    std::string_view c = check.view();
    bool found = account.starts_with(c) || std::string_view(account_no.c_str()).ends_with(c);
    if (!found) return 0;

    explain(account_no.c_str(), check.c_str());
    return 1;
}

}  // namespace quill
