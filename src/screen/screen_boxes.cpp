#include "screen/screen_boxes.h"

#include <cstdio>
#include <string>

#include "door/caller_screen.h"
#include "door/door_run.h"
#include "door/terminal_output.h"
#include "door/text_utils.h"
#include "model/door_session.h"
#include "model/fixed_text.h"

namespace quill {

namespace {

// Every box is 66 columns wide inside, from column 8 to column 73.
constexpr unsigned BOX_WIDTH = 66;

std::string repeat(char c, std::size_t n) {
    return std::string(n, c);
}

// The BBS name centred (or cut) to the width of a box.
FixedText<97> centred_bbs_name() {
    FixedText<97> title(door_run().session.bbs_name.view());
    center_text(title, BOX_WIDTH);
    return title;
}

void show(const std::string& text) {
    show_text(text.c_str(), NO_BELL, SAME_LINE);
}
void show_line(const char* text) {
    show_text(text, NO_BELL, END_LINE);
}

// The wrap the frames count on happens after this column.
constexpr int WRAP_COLUMN = SCREEN_WIDTH;

}  // namespace

FrameRows::FrameRows() : placed_(frames_placed()) {}

void FrameRows::show(std::string_view text) {
    if (!placed_) {
        show_text(std::string(text).c_str(), NO_BELL, SAME_LINE);
        return;
    }
    out_.clear();
    for (char c : text)
        take(c);
    show_text(out_.c_str(), NO_BELL, SAME_LINE);
}

void FrameRows::take(char c) {
    const auto b = static_cast<unsigned char>(c);
    if (escape_ == 1) {
        escape_ = b == '[' ? 2 : 0;
        parameters_.clear();
    } else if (escape_ == 2) {
        if (b >= 0x40 && b <= 0x7E) {
            escape_ = 0;
            // A clear (the title box's first row holds one) starts again at
            // the top left.
            if (b == 'J' && parameters_ == "2") {
                row_ = 1;
                column_ = 1;
                place_next_ = true;
            }
        } else {
            parameters_.push_back(c);
        }
    } else if (b == 0x1B) {
        escape_ = 1;
    } else if (b >= 0x20 && b != 0x7F) {
        if (column_ > WRAP_COLUMN) {
            ++row_;
            column_ = 1;
            place_next_ = true;
        }
        if (place_next_) {
            char at[32];
            std::snprintf(at, sizeof at, "\x1b[%d;%dH", row_, column_);
            out_ += at;
            place_next_ = false;
        }
        ++column_;
    }
    out_.push_back(c);
}

namespace {

void draw_ascii_title_box() {
    new_lines(1);
    show_line(("      \xda" + repeat('\xc4', BOX_WIDTH) + "\xbf").c_str());
    show_line(("      \xb3" + std::string(centred_bbs_name().view()) + "\xb3").c_str());
    show_line(("      \xc0" + repeat('\xc4', BOX_WIDTH) + "\xd9").c_str());
}

// 23 rows, each exactly 80 columns wide but the last, so that the terminal's
// wrap at column 80 starts every next row without a line break (FrameRows
// places them on a screen of another width).
void draw_ansi_title_box() {
    FrameRows frame;
    const std::string blanks5 = "     ";
    const std::string top_edge = blanks5 + "\x1b[37m" + repeat('\xdc', 70) + blanks5;
    const std::string bottom_edge = blanks5 + repeat('\xdf', 70) + blanks5;
    const std::string box_top = blanks5 + "\x1b[47m\xdd\x1b[30m\xda" + repeat('\xc4', BOX_WIDTH) +
                                "\x1b[37m\xbf\x1b[30m\xde\x1b[44m" + blanks5;
    const std::string box_row = blanks5 + "\x1b[37;47m\xdd\x1b[30m\xb3" + repeat(' ', BOX_WIDTH) +
                                "\x1b[37m\xb3\x1b[30m\xde\x1b[44m" + blanks5;
    const std::string box_bottom = blanks5 + "\x1b[37;47m\xdd\x1b[30m\xc0\x1b[37m" +
                                   repeat('\xc4', BOX_WIDTH) + "\xd9\x1b[30m\xde\x1b[44m" + blanks5;

    // Title panel, rows 1 to 5.
    frame.show("\x1b[40m\x1b[2J\x1b[44;37;1m" + blanks5 + repeat('\xdc', 70) + blanks5);
    frame.show(blanks5 + "\x1b[47m\xdd\x1b[0;30;47m\xda" + repeat('\xc4', BOX_WIDTH) +
               "\x1b[1;37m\xbf\x1b[30m\xde\x1b[44m" + blanks5);
    frame.show(blanks5 + "\x1b[37;47m\xdd\x1b[0;30;47m\xb3" +
               std::string(centred_bbs_name().view()) + "\x1b[1;37m\xb3\x1b[30m\xde\x1b[44m" +
               blanks5);
    frame.show(blanks5 + "\x1b[37;47m\xdd\x1b[0;30;47m\xc0\x1b[1;37m" + repeat('\xc4', BOX_WIDTH) +
               "\xd9\x1b[30m\xde\x1b[44m" + blanks5);
    frame.show(bottom_edge);

    // Text panel, rows 6 to 18: nine text rows 8 to 16 in a framed box.
    frame.show(top_edge);
    frame.show(box_top);
    for (int row = 8; row <= 16; ++row)
        frame.show(box_row);
    frame.show(box_bottom);
    frame.show(bottom_edge);

    // Prompt panel, rows 19 to 23; the colour is left black on grey.
    frame.show(top_edge);
    frame.show(box_top);
    frame.show(box_row);
    frame.show(box_bottom);
    frame.show(blanks5 + repeat('\xdf', 70) + "    \x1b[0;30;47m");
}

void draw_rip_title_box() {
    show_line("\x0c");
    show_line("!|1K|*");
    show_line("!|1B00000200LC030F000F080700000F07000000");
    show_line("!|w0000000000");
    show_line("!|Y00000100");
    show_line("!|1U0A08HI7S0000<><>");
    show_line("!|1B000002008G030E000F080100000F07000000");
    show_line("!|Y07000100");
    // The RIP title button takes the name whole: the terminal fits it.
    show_line(
        ("!|1U0K0GH8140000<>" + std::string(door_run().session.bbs_name.view()) + "<>").c_str());
    show_line("!|Y00000100");
    show_line("!|1B000002008G030E000F080300000F07000000");
    show_line("!|1U0K1KH8680000<><>");
}

struct RipRegion {
    const char* save;
    const char* restore;
};

// Index 0 is the prompt area at the bottom, 1 to 9 the text lines.
constexpr RipRegion RIP_REGIONS[10] = {
    {"!|1C0A6GHI7K0", "!|1P0A6G000"}, {"!|1C1420GE280", "!|1P1420000"},
    {"!|1C142GGE2O0", "!|1P142G000"}, {"!|1C142WGE340", "!|1P142W000"},
    {"!|1C143CGE3K0", "!|1P143C000"}, {"!|1C143SGE400", "!|1P143S000"},
    {"!|1C1448GE4G0", "!|1P1448000"}, {"!|1C144OGE4W0", "!|1P144O000"},
    {"!|1C1454GO5C0", "!|1P1454000"}, {"!|1C145KGO5S0", "!|1P145K000"},
};

void blank_bar(int row, int col, int width) {
    ansi_goto(row, col);
    show("\x1b[0;30;47m" + repeat(' ', static_cast<std::size_t>(width)));
    ansi_goto(row, col);
}

}  // namespace

void ansi_goto(int row, int col) {
    char seq[32];
    std::snprintf(seq, sizeof seq, "\x1b[%d;%dH", row, col);
    show_text(seq, NO_BELL, SAME_LINE);
}

void draw_input_bar(int row, int col, int width) {
    ansi_goto(row, col);
    show("\x1b[37;40m" + repeat(' ', static_cast<std::size_t>(width > 0 ? width : 0)));
    ansi_goto(row, col);
}

void clear_prompt_bar() {
    blank_bar(21, 8, 66);
}

void clear_prompt_bar_wide() {
    blank_bar(21, 4, 73);
}

void draw_title_box() {
    clear_screen();
    if (!door_run().session.ansi_enabled) {
        draw_ascii_title_box();
    } else if (!door_run().session.rip_enabled) {
        draw_ansi_title_box();
    } else {
        draw_rip_title_box();
    }
}

void rip_save_region(int index) {
    if (index < 0 || index > 9) return;
    show_line(RIP_REGIONS[index].save);
}

void rip_restore_region(int index) {
    if (index < 0 || index > 9) return;
    show_line(RIP_REGIONS[index].restore);
}

}  // namespace quill
