// The identity step that secures the draft: four statements, the documents the
// sysop's setting demands (driver's licence, social security number, both or
// either), and a last confirmation. The only way to abandon the interview.
#include "interview/identity_check.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>

#include "door/door_run.h"
#include "door/keyboard_input.h"
#include "door/terminal_output.h"
#include "door/text_utils.h"
#include "interview/check_form_variants.h"
#include "interview/field_rules.h"
#include "model/door_session.h"
#include "model/draft_record.h"
#include "model/fixed_text.h"
#include "model/site_settings.h"
#include "screen/field_editor.h"
#include "screen/screen_boxes.h"

namespace quill {

namespace {

// Has the caller back the draft with a driver's licence, a social security number or both, as the
// site setting demands. verify_identity shows the statements, repeats the document question until
// it gets a usable answer, collects the documents and asks for a last confirmation; a no there
// starts over from the statements. The documents end up in the draft's CK_DLNO and CK_SSNO, while
// aborting sets its TOTAL_DUE to zero. In RIP the steps depend on their order, since the prompts
// restore the screen region that show_statements saved.
enum class Variant { ASCII, ANSI, RIP };

// Without ansi_enabled the answer is ASCII and rip_enabled is not looked at; RIP therefore needs
// both flags.
Variant current_variant() {
    if (!door_run().session.ansi_enabled) return Variant::ASCII;
    return door_run().session.rip_enabled ? Variant::RIP : Variant::ANSI;
}

// B, D and S stand for themselves; every other letter means "either one".
char requirement() {
    char r = door_run().site.id_requirement;
    // Reduces the setting to four letters, so the code below can compare with 'E' directly. The
    // test is case-sensitive: a small 'b' also becomes 'E'.
    return (r == 'B' || r == 'D' || r == 'S') ? r : 'E';
}

const char* requirement_phrase(char setting) {
    switch (setting) {
        case 'B':
            return "driver's license and social security number";
        case 'D':
            return "driver's license number";
        case 'S':
            return "social security number";
        default:
            return "driver's license or social security number";
    }
}

// Fills the whole capacity whatever the text held before, then sets the terminator in the extra
// element behind the N characters.
template <std::size_t N>
void fill_blanks(FixedText<N>& text) {
    std::memset(text.buf, ' ', N);
    text.buf[N] = '\0';
}

void show(const char* text) {
    show_text(text, NO_BELL, SAME_LINE);
}

// Only the phrase depends on the setting; the numbered statements are fixed for each variant.
void show_statements(Variant variant, char setting) {
    draw_title_box();
    const char* phrase = requirement_phrase(setting);
    switch (variant) {
        case Variant::ASCII:
            show_centred("By supplying us with your", 78, END_LINE);
            show_centred(phrase, 78, END_LINE);
            show_centred("you are securing this transaction and", 78, END_LINE);
            show_centred("", 78, END_LINE);
            show_line("(1) You are initiating this transaction");
            show_line("(2) You are at least 18 years of age or older");
            show_line("(3) This is your account and/or you are an authorized user of this account");
            show_line("(4) You are authorizing your bank to honor this Draft/EFT of the amount");
            show_line("    you have authorized above.");
            new_lines(2);
            break;
        case Variant::ANSI: {
            struct Placed {
                int row;
                const char* text;
                bool centred;
            };
            const Placed lines[] = {
                {3, "You Have Elected To Pay By Draft/EFT", true},
                {8, "By supplying us with your", true},
                {9, phrase, true},
                {10, "you are securing this transaction and ", true},
                {11, "confirming the following statements", true},
                {12, "(1) You are initiating this transaction", false},
                {13, "(2) You are at least 18 years of age or older", false},
                {14, "(3) This is your account or you are authorized to use this account", false},
                {15, "(4) You are authorizing your bank to honor this Draft/EFT of", false},
                {16, "    the amount you have authorized above.", false},
            };
            for (const Placed& line : lines) {
                // Text starts in column 8, and a centred line is made 66 wide, so it covers
                // columns 8 to 73.
                ansi_goto(line.row, 8);
                if (line.centred) {
                    show_centred(line.text, 66, SAME_LINE);
                } else {
                    show(line.text);
                }
            }
            break;
        }
        case Variant::RIP: {
            show_line("!|c0E|W00");
            struct Placed {
                const char* at;
                const char* text;
                bool centred;
            };
            const Placed lines[] = {
                {"!|@1E20", "By supplying us with your", true},
                {"!|@1E2G", phrase, true},
                {"!|@1E2W", "you are securing this transaction and", true},
                {"!|@1E3C", "confirming the following statements", true},
                {"!|@1E3S", "(1) You are initiating this transaction", false},
                {"!|@1E48", "(2) You are at least 18 years of age or older", false},
                {"!|@1E4O", "(3) This is your account or you are authorized to use this account",
                 false},
                {"!|@1E54", "(4) You are authorizing your bank to honor this Draft/EFT of", false},
                {"!|@1E5K", "    the amount you have authorized above.", false},
            };
            for (const Placed& line : lines) {
                show(line.at);
                if (line.centred) {
                    show_centred(line.text, 66, END_LINE);
                } else {
                    show_line(line.text);
                }
            }
            // Saved once all statements are drawn, so that ask_documents and confirm_answers can
            // bring back the panel without the buttons of an earlier prompt. Saving sooner would
            // lose the lines drawn afterwards.
            rip_save_region(0);
            break;
        }
    }
}

// Draws the statements again after a chat or the sysop's shell took the
// caller's screen (a plain-text caller gets a line of its own); the waiting
// prompt follows.
using ScreenRedraw = std::function<void()>;

// The style of the RIP plates that ask for the documents.
void show_rip_document_style() {
    show_line("!|1B000002008G030E000F080300000F07000000");
    show_line("!|Y00000100");
}

// The document question, once; answer gets what the caller typed.
void ask_documents(Variant variant, char setting, TextRef answer, const ScreenRedraw& screen) {
    bool either = setting == 'E';
    const auto ask = [variant, either] {
        switch (variant) {
            case Variant::ASCII:
                show(either ? " Please enter [D]rivers Lic., [S]oc. Sec. or [A]bort: "
                            : " [C]ontinue or [A]bort: ");
                break;
            case Variant::ANSI:
                clear_prompt_bar();
                if (either) {
                    show("     Choose [D]rivers Lic., [S]oc. Sec. or [A]bort: ");
                    draw_input_bar(21, 60, 1);
                } else {
                    show("                 [C]ontinue or [A]bort: ");
                    draw_input_bar(21, 48, 1);
                }
                break;
            case Variant::RIP:
                rip_restore_region(0);
                show_line("!|1B00000201EQ030E000F080100000F07000000");
                if (either) {
                    show_line("!|1U0K6O5K7C0000<>Driver's License #<>D^M");
                    show_line("!|1U6E6OBE7C0000<>Social Security #<>S^M");
                } else {
                    show_line("!|1U0K6O5K7C0000<>Continue<>C^M");
                }
                show_line("!|1UC86OH87C0000<>Abort!<>A^M|###");
                break;
        }
    };
    if (variant == Variant::ANSI) {
        // Only the documents of this pass are kept.
        fill_blanks(door_run().draft.CK_DLNO);
        fill_blanks(door_run().draft.CK_SSNO);
    }
    ask();
    blank_fill(answer, 1);
    line_input(answer, [&] {
        screen();
        ask();
    });
    if (variant == Variant::RIP) {
        show_line("!|1K");
        rip_restore_region(0);
    }
}

void take_licence(Variant variant, const ScreenRedraw& screen) {
    // The state is offered as the one the caller gave in the form.
    FixedText<2> state(door_run().draft.STATE.view());
    pad_field(state, 2);
    FixedText<26> number;
    blank_fill(number, 27);

    const auto ask_state = [variant] {
        switch (variant) {
            case Variant::ASCII:
                show("State Driver's License was issued in: ");
                break;
            case Variant::ANSI:
                clear_prompt_bar();
                show("State Driver's License was issued in: ");
                draw_input_bar(21, 46, 2);
                break;
            case Variant::RIP:
                show_line("!|1U0K6OH87C0000<>State Driver's License was issued in :\\");
                show_line("    <>|w1M0V1N0V00|e");
                break;
        }
    };
    const auto ask_number = [variant] {
        switch (variant) {
            case Variant::ASCII:
                show("Driver's License No. (ex: N1234567) : ");
                break;
            case Variant::ANSI:
                clear_prompt_bar();
                show("Driver's License No. (ex: N1234567) : ");
                draw_input_bar(21, 46, 26);
                break;
            case Variant::RIP:
                show_line("!|1U0K6OH87C0000<>Driver's License No. (ex: N1234567) :\\");
                show_line("                             <>!|w190V1Z0V00|e");
                break;
        }
    };
    ask_state();
    edit_field(state, "AA", rule_state_code, [&] {
        screen();
        ask_state();
    });
    ask_number();
    edit_field(number, "XXXXXXXXXXXXXXXXXXXXXXXXXX", rule_licence_number, [&] {
        screen();
        ask_number();
    });

    char licence[2 + 26 + 1];
    std::snprintf(licence, sizeof licence, "%s%s", state.c_str(), number.c_str());
    door_run().draft.CK_DLNO.assign(licence);
}

void take_social_security_number(Variant variant, const ScreenRedraw& screen) {
    // Edited with its dashes, stored as the nine digits.
    FixedText<11> field;
    blank_fill(field, 12);
    const auto ask = [variant] {
        switch (variant) {
            case Variant::ASCII:
                show("Social Security # (ie: 999-99-9999) : ");
                break;
            case Variant::ANSI:
                clear_prompt_bar();
                show(" Social Security # (ie: 999-99-9999) :");
                draw_input_bar(21, 51, 11);
                break;
            case Variant::RIP:
                show_line("!|1U0K6OH77C0000<>Social Security Number :\\");
                show_line("            <>|w1A0V1K0V00|e");
                break;
        }
    };
    ask();
    edit_field(field, "999-99-9999", rule_not_blank, [&] {
        screen();
        ask();
    });

    char digits[sizeof field.buf];
    strip_char(digits, field.c_str(), '-');
    door_run().draft.CK_SSNO.assign(digits);
}

// The final question; true when the caller confirmed with Y.
bool confirm_answers(Variant variant, const ScreenRedraw& screen) {
    const auto ask = [variant] {
        switch (variant) {
            case Variant::ASCII:
                show("Did you answered all questions completely and accurately? [y/N]: ");
                break;
            case Variant::ANSI:
                clear_prompt_bar();
                show("Did you answered all questions completely and accurately? [y/N]: ");
                draw_input_bar(21, 73, 1);
                break;
            case Variant::RIP:
                show_line("!|w0000000000");
                rip_restore_region(0);
                show_line("!|1B00000201EQ030E000F080100000F07000000");
                show_line("!|1U0K6O8M7C0000<>Yes, I answered completely<>Y^M");
                show_line("!|1U966OH77C0000<>No, I didn't<>^M");
                show_line("!|###");
                break;
        }
    };
    ask();
    FixedText<2> answer;
    blank_fill(answer, 2);
    line_input(answer, [&] {
        screen();
        ask();
    });
    if (variant == Variant::RIP) show_line("!|1K");
    return answer[0] == 'Y';
}

}  // namespace

int verify_identity() {
    const Variant variant = current_variant();
    const char setting = requirement();

    for (;;) {
        show_statements(variant, setting);
        bool documents_chosen = false;
        const ScreenRedraw screen = [&] {
            if (variant == Variant::ASCII) {
                new_lines(1);
                return;
            }
            show_statements(variant, setting);
            if (variant == Variant::RIP && documents_chosen) show_rip_document_style();
        };

        bool licence = false;
        bool social = false;
        for (;;) {
            FixedText<2> answer;
            ask_documents(variant, setting, answer, screen);
            char choice = answer[0];
            if (choice == '\0') continue;
            if (choice == 'A') {
                door_run().draft.TOTAL_DUE = 0.0F;
                return 1;
            }
            licence = (choice == 'D' || setting == 'D' || setting == 'B') && setting != 'S';
            social = (choice == 'S' || setting == 'S' || setting == 'B') && setting != 'D';
            if (licence || social) break;
        }

        documents_chosen = true;
        if (variant == Variant::RIP) show_rip_document_style();
        if (licence) take_licence(variant, screen);
        if (social) take_social_security_number(variant, screen);

        if (confirm_answers(variant, screen)) return 0;
        if (variant != Variant::ASCII) {
            door_run().draft.CK_SSNO.clear();
            door_run().draft.CK_DLNO.clear();
        }
    }
}

}  // namespace quill
