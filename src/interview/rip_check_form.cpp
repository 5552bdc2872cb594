// The check form for RIPscrip callers: labels and values drawn onto the check
// plate of the heading, mouse buttons for the choices, and every value asked
// in a one-line text window under a question plate, then painted onto the
// check.
#include <string>
#include <string_view>

#include "door/door_run.h"
#include "door/keyboard_input.h"
#include "door/terminal_output.h"
#include "door/text_utils.h"
#include "interview/check_form_variants.h"
#include "model/draft_record.h"
#include "model/fixed_text.h"
#include "model/site_settings.h"
#include "screen/screen_boxes.h"

namespace quill {

namespace {

// A button style holds until the next 1B command replaces it. ask_joint_account sends this one as
// it ends, so the plates that follow take it. before_confirmation must therefore send its own
// style again.
constexpr const char* QUESTION_STYLE = "!|1B000002008G030E000F080100000F07000000";
// Sets the fill as well as font and colour. The bars that wipe a value's place are painted with
// this fill, so it has to go out before any redraw string.
constexpr const char* VALUE_STYLE = "!|S0103|Y02000500|c00";
constexpr const char* AMOUNT_FONT = "!|Y07000100|c01";
constexpr const char* LABEL_FONT = "!|Y02000500|c00";

// One row per FormQuestion, holding ready-made RIP commands. A null window marks a question this
// form does not ask, and both before_question and after_question then return without sending
// anything.
struct RipQuestion {
    // Coordinates are pairs of base-36 digits. In the state's row 10 08 11 08 means columns 36 to
    // 37 of row 8, two cells for a two-letter value.
    const char* window;  // the text window, cleared
    const char* plate;   // the question as a button without host command
    // Ends inside an open text command, so the value must be appended directly. Null for dollars
    // and cents, which after_question paints itself; any other row that is asked needs a string
    // here.
    const char* redraw;  // bar over the value's place and its position; the value follows
    bool plate_first;
};

// Indexed by FormQuestion, so the rows must stay in the order of that enum. A row left off the end
// would be zero-filled and its question silently skipped.
constexpr RipQuestion RIP_QUESTIONS[Q_COUNT] = {
    {"!|w0405170502|e", "!|Y00000100|1U0K6OH87C0000<>Business name (as shown on check)<>",
     "!|B0W1Y9Z2C|@0X1V", false},
    {"!|w04050N0502|e",
     "!|Y00000100|1U0K6OH87C0000<>Please enter the joint account holder's first name<>",
     "!|B0V1X5D2C|@0X1V", false},
    {"!|w0P05180502|e",
     "!|Y00000100|1U0K6OH87C0000<>Please enter the joint account holder's last name<>",
     "!|B5J1XA02C|@5K1V", false},
    {"!|w04060N0602|e",
     "!|Y00000100|1U0K6OH87C0000<>Please enter your first name as shown on the account<>",
     "!|B0W2C5C2P|@0X28", false},
    {"!|w0P06180612|e",
     "!|Y00000100|1U0K6OH87C0000<>Please enter your last name as shown on the account<>",
     "!|B5K2CA02Q|@5K28", false},
    // The signer's names are not asked on a RIP terminal.
    {nullptr, nullptr, nullptr, false},
    {nullptr, nullptr, nullptr, false},
    {"!|w1U05220502|e",
     "!|Y00000100|1U0K6OH87C0000<>Please enter the check number for this transaction<>",
     "!|BEM1XGP2C|@EP1Y", true},
    {"!|w0407170712|e", "!|Y00000100|1U0K6OH87C0000<>Please enter your street address<>",
     "!|B0V2Q9S33|@0X2O", false},
    {"!|w04080X0812|e", "!|Y00000100|1U0K6OH87C0000<>Please enter your city<>", "!|B0W347K3H|@0X34",
     false},
    {"!|w1008110812|e", "!|Y00000100|1U0K6OH87C0000<>Please enter your state<>",
     "!|B80348G3H|@8234", false},
    {"!|w14081D0812|e", "!|Y00000100|1U0K6OH87C0000<>Please enter your zipcode<>",
     "!|B8W34B43H|@8W34", false},
    {"!|w04090F0912|e", "!|Y00000100|1U0K6OH87C0000<>Please enter your daytime phone number<>",
     "!|B0W3I3K3V|@0X3J", false},
    {"!|w1W0B200B12|e",
     "!|Y00000100|1U0K6OH87C0000<>Please enter the dollar portion of this draft<>", nullptr, false},
    {"!|w220B240B12|e",
     "!|Y00000100|1U0K6OH87C0000<>Please enter the cents portion of this draft<>", nullptr, false},
    {"!|w060E0E0E12|e",
     "!|Y00000100|1U0K6OH87C0000<>Routing No. (9 digits and usually surrounded by marks "
     "similar to \xde\\|)<>",
     "!|B1C5G3C5U|@1C5F", false},
    {"!|w0H0E0Z0E12|e",
     "!|Y00000100|1U0K6OH87C0000<>Account No. (Make sure you don't include your Check No. in "
     "this number.)<>",
     "!|B3S5G805T|@3S5F", false},
};

// The payee's place: its text starts at x 109, its line ends at x 468, and
// "Amount $" stands from x 481 on.
constexpr int PAYEE_X = 109;
constexpr int PAYEE_LINE_END = 468;
// Font 7 at size 1 is a stroke font whose widths the terminal keeps: 28
// mixed-case characters reach the line's end (about 13 pixels each), and
// capitals run wider, so 18 pixels are allowed for each. The 8 x 8 bitmap
// font takes exactly 8 at size 1.
constexpr int SCRIPT_FONT_ADVANCE = 18;
constexpr int BITMAP_FONT_ADVANCE = 8;

// The payee in the form's script font when it surely fits its line; a longer
// one in the bitmap font, sitting on the line, cut at the line's end.
void draw_payee(std::string_view payee) {
    const std::size_t room = PAYEE_LINE_END - PAYEE_X;
    if (payee.size() * SCRIPT_FONT_ADVANCE <= room) {
        show_formatted(END_LINE, "!|@3142%s", std::string(payee).c_str());
        return;
    }
    show_line("!|Y00000100");
    show_formatted(END_LINE, "!|@314C%s",
                   std::string(payee.substr(0, room / BITMAP_FONT_ADVANCE)).c_str());
    show_line("!|Y07000100");
}

void draw_form(float forced_amount) {
    draw_title_box();
    rip_save_region(0);
    show_line("!|c00|W00");
    show_line("!|Y02000500");
    show_line("!|@CK1YCheck No:");
    show_formatted(END_LINE, "!|@0X2O%s", door_run().draft.ADDRESS.c_str());
    show_formatted(END_LINE, "!|@0X34%s", door_run().draft.CITY.c_str());
    // At most the two letters of the state, however it was filled.
    FixedText<2> state(door_run().draft.STATE.view());
    show_formatted(END_LINE, "!|@8234%s", state.c_str());
    show_formatted(END_LINE, "!|@8W34%s", door_run().draft.ZIPCODE.c_str());
    show_formatted(END_LINE, "!|@0X3J%s", door_run().draft.HPHONE.c_str());
    show_line("!|@D12QDate");
    show_line("!|@0V3YPay to the");
    show_line("!|@0V4BOrder of:");
    show_line("!|@DD4CAmount $ ");
    show_line("!|Y00000100");
    show_line("!|@0X5K\xde\\||@3A5K\xde\\||@815K\xba\xfe");
    show_line("!|=00000001");
    show_line("!|L2Y4MD04M");
    show_line("!|LF54OH04O");
    show_line("!|L965SGY5S");
    show_line("!|LE234GY34");
    show_line("!|Y07000100|c01");
    draw_payee(door_run().site.payee_name.view());
    show_formatted(END_LINE, "!|@E62K%s", entry_date_text(door_run().draft).c_str());
    if (forced_amount != 0.0F) {
        show_formatted(END_LINE, "!|@F944%6.2f", static_cast<double>(door_run().draft.TOTAL_DUE));
    } else {
        show_line("!|@GB45.");
    }
    show_line("!|Y00000100");
    rip_save_region(0);
}

char ask_account_kind(const ScreenRedraw& screen) {
    const auto ask = [] {
        show_line("!|1B00000201EQ030E000F080100000F07000000");
        show_line("!|1U0K6O8M7C0000<>Personal checking account<>P^M");
        show_line("!|1U966OH77C0000<>Business checking account<>B^M");
        show_line("!|###");
    };
    ask();
    FixedText<1> answer;
    blank_fill(answer, 1);
    line_input(answer, [&] {
        screen();
        ask();
    });
    rip_restore_region(0);
    show_line("!|1K");
    return answer[0];
}

// The caller's names on the check, as the joint question first shows them.
void show_names() {
    show_line(VALUE_STYLE);
    show_formatted(END_LINE, "!|@0X28%s", door_run().draft.FIRST_NAME.c_str());
    show_formatted(END_LINE, "!|@5K28%s", door_run().draft.LAST_NAME.c_str());
}

bool ask_joint_account(const ScreenRedraw& screen) {
    const auto ask = [] {
        rip_save_region(0);
        show_names();
        show_line("!|Y00000100|1U0K6O8M7C0000<>this is a Joint account<>J^M");
        show_line("!|1U966OH77C0000<>No, this is a sole account<>N^M");
        show_line("!|###");
    };
    ask();
    FixedText<2> answer;
    blank_fill(answer, 2);
    line_input(answer, [&] {
        screen();
        ask();
    });
    rip_restore_region(0);
    show_line("!|1K");
    show_line(QUESTION_STYLE);
    return answer[0] == 'J';
}

// Opens the input window and shows the question; the answer itself is read elsewhere.
void before_question(FormQuestion q) {
    const RipQuestion& r = RIP_QUESTIONS[q];
    if (r.window == nullptr) return;
    // A business account has had no joint question, which sets the plates' style.
    if (q == Q_BUSINESS_NAME) show_line(QUESTION_STYLE);
    if (r.plate_first) {
        show_line(r.plate);
        show_line(r.window);
    } else {
        show_line(r.window);
        show_line(r.plate);
    }
}

// The caller's name above the signature line, in the proper case it is kept in.
void sign_check() {
    // Changes the draft itself, so whatever reads the names later gets the proper-cased form.
    // Trimming follows, so that exactly one blank separates the two names when printed.
    door_run().draft.FIRST_NAME = proper_case(door_run().draft.FIRST_NAME.c_str());
    door_run().draft.LAST_NAME = proper_case(door_run().draft.LAST_NAME.c_str());
    trim_trailing_blanks(door_run().draft.FIRST_NAME.data());
    trim_trailing_blanks(door_run().draft.LAST_NAME.data());
    show_formatted(END_LINE, "!|Y07000100|c01|@9657%s %s|Y02000500|c00",
                   door_run().draft.FIRST_NAME.c_str(), door_run().draft.LAST_NAME.c_str());
}

// The value painted onto the check once its question is answered; text is
// the field as it was typed.
void paint_answer(FormQuestion q, const AmountWork& amount, const char* text) {
    const RipQuestion& r = RIP_QUESTIONS[q];
    if (r.window == nullptr) return;
    show_line(VALUE_STYLE);
    if (q == Q_DOLLARS) {
        show_line(AMOUNT_FONT);
        show_formatted(END_LINE, "!|BF44AGB4N|@F444%4d", amount.dollars_value);
        show_line(LABEL_FONT);
    } else if (q == Q_CENTS) {
        show_line(AMOUNT_FONT);
        show_formatted(END_LINE, "!|BGG4AH44N|@GG44%s", amount.cents.c_str());
        show_line(LABEL_FONT);
    } else {
        show_formatted(END_LINE, "%s%s", r.redraw, text);
    }
    if (q == Q_CHECK_NO) sign_check();
}

void after_question(FormQuestion q, const AmountWork& amount) {
    std::optional<TextRef> value = draft_field_of(q, door_run().draft);
    paint_answer(q, amount, value ? value->c_str() : "");
}

// The answers painted onto the check again, with the plates' style the
// account-kind and joint questions left.
void show_answers(const FormAnswers& answers) {
    if (answers.joint_answered) show_names();
    if (answers.joint_answered || answers.kind == 'B') show_line(QUESTION_STYLE);
    for (int i = 0; i < answers.count; ++i)
        paint_answer(answers.answered[i], answers.amount, answers.shown[i].c_str());
}

void end_of_questions() {
    // An all-zero window hides the text window, so later plain text does not land on the check.
    show_line("!|w0000000000");
}

// Only draws the buttons. Unlike the two ask functions it neither reads the answer nor removes the
// mouse fields, which is left to the caller.
void before_confirmation() {
    // Brings back region 0 as last saved: by ask_joint_account, or by draw_form when that question
    // was not asked.
    rip_restore_region(0);
    show_line("!|Y00000100|1B00000201EU030E000F080100000F07000000");
    show_line("!|1U0K6O8M7C0000<>Yes, the above is correct<>Y^M");
    show_line("!|1U966OH77C0000<>No, I wish to correct it<>N^M");
    show_line("!|###");
}

}  // namespace

const CheckFormVariant RIP_CHECK_FORM = {
    .kind = FORM_RIP,
    .asks_signer_names = false,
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
