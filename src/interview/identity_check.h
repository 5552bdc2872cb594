#pragma once

namespace quill {

// 0 when the caller identified as the setting demands, 1 on abort (then
// TOTAL_DUE is 0).
int verify_identity();

}  // namespace quill
