// The check form for plain-text callers: one prompt per field, the field
// typed right after it on the same line.
#include "door/keyboard_input.h"
#include "door/terminal_output.h"
#include "interview/check_form_variants.h"
#include "model/fixed_text.h"
#include "screen/screen_boxes.h"

namespace quill {

namespace {

struct AsciiPrompt {
    const char* prompt;
    // When set, the prompt ends its line and this text leads the field.
    const char* field_lead;
};

// before_question indexes this by FormQuestion, so the entries must keep that order. Only the
// account number has a field_lead: its question fills most of a line, so the field moves to the
// next one, indented by seven spaces.
constexpr AsciiPrompt ASCII_PROMPTS[Q_COUNT] = {
    {"Business name (as shown on check) : ", nullptr},
    {"First name of joint account holder : ", nullptr},
    {"Last name of joint account holder  : ", nullptr},
    {" First name : ", nullptr},
    {" Last name  : ", nullptr},
    {"First name of authorized signer : ", nullptr},
    {"Last name of authorized signer : ", nullptr},
    {" Check No.: ", nullptr},
    {" Addr     : ", nullptr},
    {" City     : ", nullptr},
    {" State    : ", nullptr},
    {" Zip      : ", nullptr},
    {" Daytime phone number : ", nullptr},
    {" Please enter the dollar portion of this draft: $", nullptr},
    {" Please enter the cents portion of this draft : .", nullptr},
    {" Routing No. (9 digits and usually surrounded by marks similar to \xde|)", nullptr},
    {" Account No. (Make sure you don't include your Check No. in this number.)", "       "},
};

// A one-line answer of up to two characters; its first character.
char ask_short_answer(const char* prompt, const ScreenRedraw& screen) {
    show_part(prompt);
    FixedText<2> answer;
    blank_fill(answer, 2);
    line_input(answer, [&] {
        screen();
        show_part(prompt);
    });
    return answer[0];
}

// There is no picture to put an amount into, so only the heading is drawn, whatever forced_amount
// is.
void draw_form(float /*forced_amount*/) {
    draw_title_box();
    new_lines(2);
}

char ask_account_kind(const ScreenRedraw& screen) {
    return ask_short_answer("Is this a [P]ersonal or [B]usiness checking account? ", screen);
}

bool ask_joint_account(const ScreenRedraw& screen) {
    if (ask_short_answer("Is this a joint account? [y/N] ", screen) != 'Y') return false;
    new_lines(1);
    return true;
}

void before_question(FormQuestion q) {
    const AsciiPrompt& p = ASCII_PROMPTS[q];
    if (p.field_lead == nullptr) {
        show_part(p.prompt);
    } else {
        show_line(p.prompt);
        show_part(p.field_lead);
    }
}

// Nothing to redraw: the ANSI form realigns the dollars in place here, while this one moves on
// line by line.
void after_question(FormQuestion /*q*/, const AmountWork& /*amount*/) {}

// A plain-text form is never drawn again: its questions are asked again below.
void show_answers(const FormAnswers& /*answers*/) {}

void end_of_questions() {}

void before_confirmation() {
    show_centred("Is all the information above correct ? [Y/n] : ", 72);
}

}  // namespace

const CheckFormVariant ASCII_CHECK_FORM = {
    .kind = FORM_ASCII,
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
