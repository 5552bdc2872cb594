// How every interface's send waits for the line: in idle waits that wake as
// soon as the host line can take more, watching the carrier, for a bounded
// time. A wait that ran out is remembered, so that a line that stays stalled
// costs the door one wait rather than one for every byte.
#pragma once

#include <functional>

namespace quill {

// How long one byte may wait for room before the wait is given up.
inline constexpr int SEND_WAIT_MS = 10000;

// Asks ready() until it answers true (true), or until SEND_WAIT_MS have gone
// by (false, and given_up is set). While given_up is set, ready() is asked
// once only; its first true answer clears given_up. A carrier that drops
// during the wait ends the run (check_carrier).
bool wait_for_room(bool& given_up, const std::function<bool()>& ready);

}  // namespace quill
