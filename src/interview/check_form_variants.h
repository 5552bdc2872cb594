// The check form's terminal variants. The flow of the form (check_form.cpp) is
// the same for all three; a variant only decides what is shown around each
// question and how its one-letter answers are read.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "door/terminal_output.h"
#include "model/draft_record.h"
#include "model/fixed_text.h"

namespace quill {

enum FormVariant : int { FORM_ASCII = 0, FORM_ANSI = 1, FORM_RIP = 2 };

// Every question of the form that edits a field, in the order it is asked.
enum FormQuestion : int {
    Q_BUSINESS_NAME,
    Q_JOINT_FIRST,
    Q_JOINT_LAST,
    Q_FIRST_NAME,
    Q_LAST_NAME,
    Q_SIGNER_FIRST,  // business: the authorised signer's first name
    Q_SIGNER_LAST,
    Q_CHECK_NO,
    Q_ADDRESS,
    Q_CITY,
    Q_STATE,
    Q_ZIP,
    Q_PHONE,
    Q_DOLLARS,
    Q_CENTS,
    Q_ROUTING,
    Q_ACCOUNT_NO,
    Q_COUNT
};

// The amount's work fields while it is typed.
struct AmountWork {
    FixedText<4> dollars;
    FixedText<2> cents;
    int dollars_value = 0;
    int cents_value = 0;
};

// What one pass of the form has taken so far: enough to draw the form again
// after a chat or the sysop's shell took the caller's screen.
struct FormAnswers {
    char kind = 0;  // P or B once the account kind is answered
    bool joint_answered = false;
    FormQuestion answered[Q_COUNT] = {};  // in the order they were answered
    std::string shown[Q_COUNT];           // each answer's field as it was left
    int count = 0;
    bool all_asked = false;  // the questions are over (the confirmation waits)
    AmountWork amount;
};

// Draws the screen a waiting question stands on again, the answers so far
// in place; the question itself follows.
using ScreenRedraw = std::function<void()>;

struct CheckFormVariant {
    FormVariant kind;
    bool asks_signer_names;
    // The screen of one pass, after the pass has cleared it.
    void (*draw_form)(float forced_amount);
    // The account-kind question; the first character of the answer. screen
    // draws the form again when a visit of the sysop took it.
    char (*ask_account_kind)(const ScreenRedraw& screen);
    // The joint-account question; true for a joint account.
    bool (*ask_joint_account)(const ScreenRedraw& screen);
    // On a freshly drawn form: the answers so far, as their questions left them.
    void (*show_answers)(const FormAnswers& answers);
    // Shown before the field of q is prepared and edited.
    void (*before_question)(FormQuestion q);
    // Shown once the field of q has been accepted.
    void (*after_question)(FormQuestion q, const AmountWork& amount);
    void (*end_of_questions)();
    // Shown before the confirmation answer is edited.
    void (*before_confirmation)();
};

// The draft's field that question q edits: the one map from questions to
// fields, for the editing and for the redraws. The amount's questions edit
// work fields rather than the draft (none then).
std::optional<TextRef> draft_field_of(FormQuestion q, DraftRecord& draft);

extern const CheckFormVariant ASCII_CHECK_FORM;
extern const CheckFormVariant ANSI_CHECK_FORM;
extern const CheckFormVariant RIP_CHECK_FORM;

// Small output helpers the variants share.
void show_part(const char* text);  // no line end
void show_line(const char* text);  // with a line end
void show_formatted(LineEnd end, const char* format, ...) __attribute__((format(printf, 2, 3)));
// text made exactly width characters wide by center_text.
void show_centred(const char* text, unsigned width, LineEnd end = SAME_LINE);

}  // namespace quill
