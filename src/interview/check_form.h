#pragma once

namespace quill {

// The whole check interview; returns verify_identity's result.
int take_check_draft(float forced_amount);

}  // namespace quill
