#pragma once

namespace quill {

// 0 when the caller's answer begins with Y, 1 otherwise.
int show_welcome();

}  // namespace quill
