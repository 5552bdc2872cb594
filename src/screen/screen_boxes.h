// The shared screen pieces: cursor placement, input and prompt bars, the
// title frame of each terminal mode and the RIP regions.
#pragma once

namespace quill {

void ansi_goto(int row, int col);
void draw_input_bar(int row, int col, int width);
void clear_prompt_bar();
void clear_prompt_bar_wide();
void draw_title_box();
void rip_save_region(int index);
void rip_restore_region(int index);

}  // namespace quill
