// The check form for ANSI callers: a picture of a check on a blue screen; each
// question is asked on the prompt line below it while the answer is typed in
// place on the check.
#include <string>

#include "door/door_run.h"
#include "door/keyboard_input.h"
#include "door/terminal_output.h"
#include "interview/check_form_variants.h"
#include "interview/field_rules.h"
#include "model/draft_record.h"
#include "model/fixed_text.h"
#include "model/site_settings.h"
#include "screen/field_editor.h"
#include "screen/screen_boxes.h"

namespace quill {

namespace {

struct AnsiQuestion {
    const char* text;  // centred on the prompt line
    int row;           // where the answer is typed
    int col;
    int width;
};

constexpr AnsiQuestion ANSI_QUESTIONS[Q_COUNT] = {
    {"Please enter your company name (as it appears on the check)", 5, 5, 41},
    {"Please enter joint account holder's First name", 5, 5, 20},
    {"Please enter joint account holder's Last name", 5, 26, 20},
    {"Please enter your first name", 6, 5, 20},
    {"Please enter your last name", 6, 26, 20},
    {"Please enter first name of person authorized to sign on this account", 6, 5, 20},
    {"Please enter last name of person authorized to sign on this account", 6, 26, 20},
    {"Please enter the check number for this transaction", 6, 70, 6},
    {"Please enter your street address", 7, 5, 41},
    {"Please enter your city", 8, 5, 30},
    {"Please enter your state", 8, 37, 2},
    {"Please enter your zipcode", 8, 41, 10},
    {"Please enter your daytime phone number", 9, 5, 12},
    {"Please enter the dollar portion of this draft", 12, 68, 4},
    {"Please enter the cents portion of this draft", 12, 73, 2},
    {"Routing No. (9 digits and usually surrounded by marks similar to \xde|)", 16, 14, 9},
    {"Account No. (Make sure you don't include your Check No. in this number.)", 16, 25, 18},
};

// The question on the prompt line and the bar where its answer goes.
void show_question(const char* text, int row, int col, int width) {
    clear_prompt_bar_wide();
    show_centred(text, 72);
    draw_input_bar(row, col, width);
}

// One row of a box: its left part, n times the fill byte, its right part.
std::string box_row(const char* left, int n, char fill, const char* right) {
    return std::string(left) + std::string(static_cast<std::size_t>(n), fill) + right;
}

// The picture relies on the terminal's wrap after column 80 (FrameRows
// places its rows on a screen of another width): row 2 is one column short
// and row 18 one column long, so rows 3 to 17 sit one column to the left.
void draw_picture() {
    FrameRows frame;
    frame.show("\x1b[1;37;44m");
    frame.show(std::string(80, ' '));
    frame.show(box_row(" ", 77, '\xdc', " "));
    frame.show(
        box_row("  \x1b[47m\xdd\x1b[30m\xda", 73, '\xc4', "\x1b[37m\xbf\x1b[30m\xde\x1b[44m "));
    const std::string inner =
        box_row("  \x1b[37;47m\xdd\x1b[30m\xb3", 73, ' ', "\x1b[37m\xb3\x1b[30m\xde\x1b[44m ");
    for (int row = 4; row <= 16; ++row)
        frame.show(inner);
    frame.show(
        box_row("  \x1b[37;47m\xdd\x1b[30m\xc0\x1b[37m", 73, '\xc4', "\xd9\x1b[30m\xde\x1b[44m "));
    frame.show(box_row("  ", 77, '\xdf', "  "));
    frame.show(box_row(" \x1b[37m", 77, '\xdc', "  "));
    frame.show(
        box_row(" \x1b[47m\xdd\x1b[30m\xda", 73, '\xc4', "\x1b[37m\xbf\x1b[30m\xde\x1b[44m  "));
    frame.show(
        box_row(" \x1b[37;47m\xdd\x1b[30m\xb3", 73, ' ', "\x1b[37m\xb3\x1b[30m\xde\x1b[44m  "));
    frame.show(
        box_row(" \x1b[37;47m\xdd\x1b[30m\xc0\x1b[37m", 73, '\xc4', "\xd9\x1b[30m\xde\x1b[44m  "));
    frame.show(box_row(" ", 77, '\xdf', " \x1b[0;30;47m"));
}

void draw_values(float forced_amount) {
    ansi_goto(6, 4);
    show_formatted(SAME_LINE, " %-20s %-20s", door_run().draft.FIRST_NAME.c_str(),
                   door_run().draft.LAST_NAME.c_str());
    ansi_goto(6, 59);
    show_part("Check No.: ");
    ansi_goto(7, 5);
    show_part(door_run().draft.ADDRESS.c_str());
    ansi_goto(8, 5);
    show_part(door_run().draft.CITY.c_str());
    ansi_goto(8, 37);
    show_part(door_run().draft.STATE.c_str());
    ansi_goto(8, 41);
    show_part(door_run().draft.ZIPCODE.c_str());
    ansi_goto(9, 5);
    show_part(door_run().draft.HPHONE.c_str());
    ansi_goto(9, 62);
    show_formatted(SAME_LINE, "Date: %s", entry_date_text(door_run().draft).c_str());
    ansi_goto(11, 4);
    show_part(" Pay to the");
    ansi_goto(12, 4);
    if (forced_amount == 0.0F) {
        show_formatted(SAME_LINE, " Order of : %-40s    Amount:$    .",
                       door_run().site.payee_name.c_str());
    } else {
        show_formatted(SAME_LINE, " Order of : %-40s    Amount:$ %-6.2f",
                       door_run().site.payee_name.c_str(), static_cast<double>(forced_amount));
    }
    ansi_goto(16, 4);
    show_part("        \xde|         \xde|                  \xba\xfe");
}

void draw_form(float forced_amount) {
    draw_picture();
    draw_values(forced_amount);
}

// A one-letter answer edited in its bar on the prompt line.
char ask_letter(const char* question, int col, const char* start, const ScreenRedraw& screen) {
    const auto ask = [&] { show_question(question, 21, col, 1); };
    ask();
    FixedText<1> answer(start);
    edit_field(answer, "A", rule_not_blank, [&] {
        screen();
        ask();
    });
    return answer[0];
}

char ask_account_kind(const ScreenRedraw& screen) {
    return ask_letter("Is this a [P]ersonal or [B]usiness checking account? ", 66, " ", screen);
}

bool ask_joint_account(const ScreenRedraw& screen) {
    return ask_letter("Is this a joint account? [y/N] :  ", 56, "N", screen) == 'Y';
}

void before_question(FormQuestion q) {
    const AnsiQuestion& a = ANSI_QUESTIONS[q];
    show_question(a.text, a.row, a.col, a.width);
}

void after_question(FormQuestion q, const AmountWork& amount) {
    if (q != Q_DOLLARS) return;
    // The dollars stand right-aligned against the decimal point.
    draw_input_bar(12, 68, 4);
    show_formatted(SAME_LINE, "%4d", amount.dollars_value);
}

// Each question and its answer as the field editor left it in its bar, then
// what followed it: the same colours cell for cell as when it was asked.
void show_answers(const FormAnswers& answers) {
    for (int i = 0; i < answers.count; ++i) {
        const FormQuestion q = answers.answered[i];
        before_question(q);
        put_ansi(SGR_BRIGHT_WHITE);
        show_part(answers.shown[i].c_str());
        after_question(q, answers.amount);
    }
}

void end_of_questions() {}

void before_confirmation() {
    clear_prompt_bar_wide();
    show_centred("Is all the information above correct ? [Y/n] :  ", 72);
    draw_input_bar(21, 64, 1);
}

}  // namespace

const CheckFormVariant ANSI_CHECK_FORM = {
    .kind = FORM_ANSI,
    .asks_signer_names = true,
    .draw_form = draw_form,
    .ask_account_kind = ask_account_kind,
    .ask_joint_account = ask_joint_account,
    .show_answers = show_answers,
    .before_question = before_question,
    .after_question = after_question,
    .end_of_questions = end_of_questions,
    .before_confirmation = before_confirmation,
};

}  // namespace quill
