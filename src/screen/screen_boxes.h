// The shared screen pieces: cursor placement, input and prompt bars, the
// title frame of each terminal mode and the RIP regions.
#pragma once

#include <string>
#include <string_view>

namespace quill {

// The rows of an 80-column frame, sent back to back from the top left. On an
// 80-column screen (or one of unknown width) they go as they are: the
// terminal's wrap at column 80 starts each next row. On another width the
// cursor is placed before each row where that wrap would have put it, so the
// frame stays whole at the top left.
class FrameRows {
public:
    FrameRows();
    void show(std::string_view text);

private:
    void take(char c);

    bool placed_;
    int row_ = 1;
    int column_ = 1;
    bool place_next_ = true;  // the next character needs the cursor put first
    int escape_ = 0;          // 0 text, 1 after ESC, 2 inside ESC [ ... final
    std::string parameters_;  // of the escape sequence being read
    std::string out_;
};

// Where the nine text lines of the RIP text panel start. A screen of fewer
// lines leaves some of the places out.
inline constexpr int RIP_PANEL_LINES = 9;
inline constexpr const char* RIP_PANEL_LINE_AT[RIP_PANEL_LINES] = {"!|@1E20", "!|@1E2G", "!|@1E2W",
                                                                   "!|@1E3C", "!|@1E3S", "!|@1E48",
                                                                   "!|@1E4O", "!|@1E54", "!|@1E5K"};

void ansi_goto(int row, int col);
void draw_input_bar(int row, int col, int width);
void clear_prompt_bar();
void clear_prompt_bar_wide();
void draw_title_box();
void rip_save_region(int index);
void rip_restore_region(int index);

}  // namespace quill
