// The shared screen pieces: cursor placement, input and prompt bars, the
// title frame of each terminal mode and the RIP regions.
#pragma once

namespace quill {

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
