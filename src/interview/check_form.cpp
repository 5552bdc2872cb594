// take_check_draft: the flow of the check form, shared by its three terminal
// variants, and the table of the fields it edits.
#include "interview/check_form.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "door/door_run.h"
#include "door/keyboard_input.h"
#include "door/terminal_output.h"
#include "door/text_utils.h"
#include "interview/check_form_variants.h"
#include "interview/cross_check.h"
#include "interview/field_rules.h"
#include "interview/identity_check.h"
#include "model/door_session.h"
#include "model/draft_record.h"
#include "screen/field_editor.h"

namespace quill {

namespace {

// Runs the check interview as a loop: a pass clears the screen, asks the questions, compares
// account and check number, asks for confirmation and hands over to verify_identity. A refusal
// before that last step starts a new pass. The variant supplies the output around a question,
// while FIELD_TABLE supplies width, mask, rule and starting text. Answers go straight into the
// session's draft, so a later pass can offer what an earlier one stored. Only the amount is typed
// into work fields first, and these last for one pass.
constexpr char MASK_40X[] = "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX";
constexpr char MASK_40A[] = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
constexpr char MASK_30X[] = "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXX";
constexpr char MASK_20A[] = "AAAAAAAAAAAAAAAAAAAA";
constexpr char MASK_20X[] = "XXXXXXXXXXXXXXXXXXXX";
constexpr char MASK_18X[] = "XXXXXXXXXXXXXXXXXX";
constexpr char MASK_18N[] = "999999999999999999";
// A mask is as long as its field is wide, and sizeof also counts the terminator, so a 40-column
// mask measures 41.
static_assert(sizeof(MASK_40X) == 41 && sizeof(MASK_40A) == 41 && sizeof(MASK_30X) == 31);
static_assert(sizeof(MASK_20A) == 21 && sizeof(MASK_20X) == 21);
static_assert(sizeof(MASK_18X) == 19 && sizeof(MASK_18N) == 19);

// How a field is offered when its question is asked.
enum FieldOffer : int {
    OFFER_CURRENT,  // its value, blank-filled to its width
    OFFER_COMPANY,  // as OFFER_CURRENT, with the user's company when still empty
    OFFER_BLANK,    // width blanks
    OFFER_ZEROS,    // "00" (the cents)
};

// One row of FIELD_TABLE. Rows are found by position, with the question's number as index, so a
// change to the order of FormQuestion needs the same change in the table. The three arrays are
// indexed by FormVariant: the account number, for example, has rule_account_length only in its
// third column, RIP.
struct FormField {
    unsigned width;
    const char* mask[3];  // by FormVariant
    FieldValidator rule[3];
    FieldOffer offer[3];
};

// The fields by question; columns ASCII, ANSI, RIP.
constexpr FormField FIELD_TABLE[Q_COUNT] = {
    // Q_BUSINESS_NAME
    {40,
     {MASK_40X, MASK_40A, MASK_40X},
     {rule_not_blank, rule_not_blank, rule_not_blank},
     {OFFER_COMPANY, OFFER_CURRENT, OFFER_COMPANY}},
    // Q_JOINT_FIRST
    {20,
     {MASK_20A, MASK_20A, MASK_20A},
     {rule_not_blank, rule_not_blank, rule_not_blank},
     {OFFER_BLANK, OFFER_CURRENT, OFFER_BLANK}},
    // Q_JOINT_LAST
    {20,
     {MASK_20X, MASK_20X, MASK_20X},
     {rule_not_blank, rule_not_blank, rule_not_blank},
     {OFFER_BLANK, OFFER_CURRENT, OFFER_BLANK}},
    // Q_FIRST_NAME
    {20,
     {MASK_20A, MASK_20A, MASK_20A},
     {rule_not_blank, rule_not_blank, rule_not_blank},
     {OFFER_CURRENT, OFFER_CURRENT, OFFER_CURRENT}},
    // Q_LAST_NAME
    {20,
     {MASK_20A, MASK_20A, MASK_20A},
     {rule_not_blank, rule_not_blank, rule_not_blank},
     {OFFER_CURRENT, OFFER_CURRENT, OFFER_CURRENT}},
    // Q_SIGNER_FIRST
    {20,
     {MASK_20A, MASK_20A, MASK_20A},
     {rule_not_blank, rule_not_blank, rule_not_blank},
     {OFFER_CURRENT, OFFER_CURRENT, OFFER_CURRENT}},
    // Q_SIGNER_LAST
    {20,
     {MASK_20A, MASK_20A, MASK_20A},
     {rule_not_blank, rule_not_blank, rule_not_blank},
     {OFFER_CURRENT, OFFER_CURRENT, OFFER_CURRENT}},
    // Q_CHECK_NO
    {6,
     {"999999", "999999", "999999"},
     {rule_not_blank, rule_not_blank, rule_not_blank},
     {OFFER_CURRENT, OFFER_BLANK, OFFER_BLANK}},
    // Q_ADDRESS
    {40,
     {MASK_40X, MASK_40X, MASK_40X},
     {rule_not_blank, rule_not_blank, rule_not_blank},
     {OFFER_CURRENT, OFFER_CURRENT, OFFER_CURRENT}},
    // Q_CITY
    {30,
     {MASK_30X, MASK_30X, MASK_30X},
     {rule_not_blank, rule_not_blank, rule_not_blank},
     {OFFER_CURRENT, OFFER_CURRENT, OFFER_CURRENT}},
    // Q_STATE
    {2,
     {"XX", "XX", "XX"},
     {rule_state_code, rule_state_code, rule_state_code},
     {OFFER_CURRENT, OFFER_CURRENT, OFFER_CURRENT}},
    // Q_ZIP
    {10,
     {"XXXXXXXXXX", "XXXXX-XXXX", "XXXXXXXXXX"},
     {rule_zip_code, rule_zip_code, rule_zip_code},
     {OFFER_CURRENT, OFFER_CURRENT, OFFER_CURRENT}},
    // Q_PHONE
    {12,
     {"999-999-9999", "999-999-9999", "999-999-9999"},
     {rule_phone_number, rule_phone_number, rule_phone_number},
     {OFFER_CURRENT, OFFER_CURRENT, OFFER_CURRENT}},
    // Q_DOLLARS
    {4,
     {"9999", "9999", "9999"},
     {rule_not_blank, rule_not_blank, rule_not_blank},
     {OFFER_BLANK, OFFER_BLANK, OFFER_BLANK}},
    // Q_CENTS
    {2,
     {"99", "99", "99"},
     {rule_not_blank, rule_not_blank, rule_not_blank},
     {OFFER_ZEROS, OFFER_ZEROS, OFFER_ZEROS}},
    // Q_ROUTING
    {9,
     {"999999999", "999999999", "999999999"},
     {rule_routing_number, rule_routing_number, rule_routing_number},
     {OFFER_CURRENT, OFFER_CURRENT, OFFER_CURRENT}},
    // Q_ACCOUNT_NO
    {18,
     {MASK_18X, MASK_18N, MASK_18N},
     {rule_not_blank, rule_not_blank, rule_account_length},
     {OFFER_BLANK, OFFER_BLANK, OFFER_BLANK}},
};

// RIP is tested first, so a session with both flags set gets the RIP form. ASCII is what remains
// when neither is set.
const CheckFormVariant& current_variant() {
    if (door_run().session.rip_enabled) return RIP_CHECK_FORM;
    if (door_run().session.ansi_enabled) return ANSI_CHECK_FORM;
    return ASCII_CHECK_FORM;
}

// The two amount questions must be caught before the last line, because draft_field_of answers
// nullopt for them and the result is dereferenced unchecked. Q_COUNT must not be passed for the
// same reason.
TextRef field_of(FormQuestion q, AmountWork& amount) {
    if (q == Q_DOLLARS) return amount.dollars;
    if (q == Q_CENTS) return amount.cents;
    return *draft_field_of(q, door_run().draft);
}

void prepare_field(TextRef value, const FormField& field, FormVariant variant) {
    switch (field.offer[variant]) {
        case OFFER_COMPANY:
            // The company is filled in only while the field has no characters at all; text already
            // there, even blanks, is kept.
            if (value.size() == 0) value.assign(door_run().draft.COMPANY.view());
            pad_field(value, field.width);
            break;
        case OFFER_CURRENT:
            pad_field(value, field.width);
            break;
        case OFFER_BLANK:
            // The count takes in the terminator, hence one more than the width: the 18-column
            // account number passes 19.
            blank_fill(value, static_cast<int>(field.width) + 1);
            break;
        case OFFER_ZEROS:
            value.assign("00");
            break;
    }
}

// The leading digits of a work field (blanks before and after ignored).
int leading_number(const char* text) {
    // Skipping the blanks first lets "  75" read as 75. The digit loop then stops at the first
    // other character, so "12  " gives 12 and an all-blank field gives 0. The four-column dollars
    // field keeps n at 9999 or below.
    while (*text == ' ')
        ++text;
    int n = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        n = n * 10 + (*text - '0');
    return n;
}

// One pass of the form: its variant and what it has taken.
struct FormPass {
    const CheckFormVariant& v;
    float forced_amount;
    FormAnswers answers;
};

// After a chat or the sysop's shell: a graphic form is drawn again as this
// pass has filled it; a plain-text caller gets a line of its own. The
// waiting question follows.
void redraw_form(const FormPass& pass) {
    if (pass.v.kind == FORM_ASCII) {
        new_lines(1);
        return;
    }
    clear_screen();
    pass.v.draw_form(pass.forced_amount);
    pass.v.show_answers(pass.answers);
    if (pass.answers.all_asked) pass.v.end_of_questions();
}

void ask(FormPass& pass, FormQuestion q) {
    const CheckFormVariant& v = pass.v;
    AmountWork& amount = pass.answers.amount;
    const FormField& field = FIELD_TABLE[q];
    TextRef value = field_of(q, amount);
    v.before_question(q);
    prepare_field(value, field, v.kind);
    edit_field(value, field.mask[v.kind], field.rule[v.kind], [&] {
        redraw_form(pass);
        v.before_question(q);
    });
    if (q == Q_DOLLARS) amount.dollars_value = leading_number(amount.dollars.c_str());
    if (q == Q_CENTS) amount.cents_value = leading_number(amount.cents.c_str());
    // Kept as the field was left: the cross-check trims, the RIP signature
    // proper-cases the names, and a redraw must show what the caller saw.
    pass.answers.answered[pass.answers.count] = q;
    pass.answers.shown[pass.answers.count++] = value.c_str();
    v.after_question(q, amount);
}

// The amount is read back from its text, dollars "." cents, so that it is
// exactly the float that text denotes.
float amount_of(const AmountWork& amount) {
    // Room for the longest output of two ints: 11 characters each, the point and the terminator
    // make 24.
    char text[24];
    // Two digits for the cents keep 12 dollars and 5 cents as "12.05"; without the padding it
    // would read as 12.5.
    std::snprintf(text, sizeof text, "%d.%02d", amount.dollars_value, amount.cents_value);
    return std::strtof(text, nullptr);
}

// The questions of one pass; 1 when the account-kind answer restarts it.
int ask_questions(FormPass& pass) {
    const CheckFormVariant& v = pass.v;
    v.draw_form(pass.forced_amount);
    const ScreenRedraw screen = [&pass] { redraw_form(pass); };

    char kind = v.ask_account_kind(screen);
    if (kind == 'P') {
        door_run().draft.CK_ACCT = 'C';
    } else if (kind == 'B') {
        door_run().draft.CK_ACCT = 'B';
    } else {
        return 1;
    }
    pass.answers.kind = kind;

    if (kind == 'P') {
        const bool joint = v.ask_joint_account(screen);
        pass.answers.joint_answered = true;
        if (joint) {
            ask(pass, Q_JOINT_FIRST);
            ask(pass, Q_JOINT_LAST);
        }
        ask(pass, Q_FIRST_NAME);
        ask(pass, Q_LAST_NAME);
    } else {
        ask(pass, Q_BUSINESS_NAME);
        if (v.asks_signer_names) {
            ask(pass, Q_SIGNER_FIRST);
            ask(pass, Q_SIGNER_LAST);
        }
    }
    for (FormQuestion q : {Q_CHECK_NO, Q_ADDRESS, Q_CITY, Q_STATE, Q_ZIP, Q_PHONE})
        ask(pass, q);
    if (pass.forced_amount == 0.0F) {
        ask(pass, Q_DOLLARS);
        ask(pass, Q_CENTS);
        door_run().draft.TOTAL_DUE = amount_of(pass.answers.amount);
    }
    ask(pass, Q_ROUTING);
    ask(pass, Q_ACCOUNT_NO);
    v.end_of_questions();
    pass.answers.all_asked = true;
    return 0;
}

// 0 when the caller confirms the draft.
int confirm_draft(const FormPass& pass) {
    const CheckFormVariant& v = pass.v;
    v.before_confirmation();
    FixedText<1> answer("Y");
    edit_field(answer, "A", rule_not_blank, [&] {
        redraw_form(pass);
        v.before_confirmation();
    });
    return answer[0] == 'Y' ? 0 : 1;
}

}  // namespace

void show_part(const char* text) {
    show_text(text, NO_BELL, SAME_LINE);
}

void show_line(const char* text) {
    show_text(text, NO_BELL, END_LINE);
}

void show_formatted(LineEnd end, const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    // Longer output is cut to 255 characters plus the terminator.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    show_text(text, NO_BELL, end);
}

void show_centred(const char* text, unsigned width, LineEnd end) {
    // center_text changes its argument in place, so it works on a copy, which also limits the text
    // to 255 characters.
    FixedText<255> line(text);
    center_text(line, width);
    show_text(line.c_str(), NO_BELL, end);
}

std::optional<TextRef> draft_field_of(FormQuestion q, DraftRecord& draft) {
    switch (q) {
        case Q_BUSINESS_NAME:
            return draft.CK_COMPANY;
        case Q_JOINT_FIRST:
            return draft.CK_F_NAME2;
        case Q_JOINT_LAST:
            return draft.CK_L_NAME2;
        case Q_FIRST_NAME:
        // Personal and signer names share one pair of draft fields; only one of the two question
        // pairs is asked in a pass.
        case Q_SIGNER_FIRST:
            return draft.FIRST_NAME;
        case Q_LAST_NAME:
        case Q_SIGNER_LAST:
            return draft.LAST_NAME;
        case Q_CHECK_NO:
            return draft.CK_CK_NO;
        case Q_ADDRESS:
            return draft.ADDRESS;
        case Q_CITY:
            return draft.CITY;
        case Q_STATE:
            return draft.STATE;
        case Q_ZIP:
            return draft.ZIPCODE;
        case Q_PHONE:
            return draft.HPHONE;
        case Q_ROUTING:
            return draft.CK_ROUTING;
        case Q_ACCOUNT_NO:
            return draft.CK_ACCTNO;
        case Q_DOLLARS:
        case Q_CENTS:
        case Q_COUNT:
            break;
    }
    return std::nullopt;
}

int take_check_draft(float forced_amount) {
    const CheckFormVariant& v = current_variant();

    if (!door_run().draft.COMPANY.empty())
        door_run().draft.CK_COMPANY = door_run().draft.COMPANY.view();
    blank_fill(door_run().draft.CK_ROUTING, 10);
    blank_fill(door_run().draft.CK_ACCTNO, 19);
    blank_fill(door_run().draft.CK_DLNO, 29);

    for (;;) {
        clear_screen();
        FormPass pass{v, forced_amount, {}};
        if (ask_questions(pass) != 0) continue;
        if (cross_check_numbers(door_run().draft.CK_ACCTNO, door_run().draft.CK_CK_NO) != 0)
            continue;
        if (confirm_draft(pass) != 0) continue;
        return verify_identity();
    }
}

}  // namespace quill
