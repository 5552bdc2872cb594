// Waits measured in BIOS clock ticks (18.2 a second), sleeping in the idle
// wait until the tick that ends them.
#pragma once

#include <cstdint>

namespace quill {

void wait_ticks(uint16_t ticks);

}  // namespace quill
