#include <algorithm>
#include <cstring>

#include "host/line/host_line.h"
#include "host/os/signals.h"

namespace quill {

namespace {
// As the host lines do: a long stretch of output goes out without waiting
// for the next flush.
constexpr std::size_t FLUSH_AT = 4096;
}  // namespace

std::size_t MemoryLine::read(uint8_t* buf, std::size_t max) {
    std::size_t n = std::min(max, input.size());
    if (n == 0) return 0;
    std::memcpy(buf, input.data(), n);
    input.erase(0, n);
    return n;
}

void MemoryLine::write(const uint8_t* data, std::size_t n) {
    pending.append(reinterpret_cast<const char*>(data), n);
    if (pending.size() >= FLUSH_AT) flush();
}

void MemoryLine::flush() {
    if (pending.empty()) return;
    output += pending;
    pending.clear();
    ++writes;
}

bool MemoryLine::carrier() {
    if (!carrier_up || hangup_signalled()) return false;
    return !(hang_up_when_drained && input.empty());
}

}  // namespace quill
