#pragma once

namespace quill {

void load_bbs_user_data();
void prefill_draft();

}  // namespace quill
