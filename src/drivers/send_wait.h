// How every interface's send waits for the line: in idle waits that wake as
// soon as the host line can take more, watching the carrier. While the run
// goes on, a wait for room lasts until the line takes more, serving the door
// meanwhile (its watches and the sysop's keys, which may end the run); once
// the run's end has begun it lasts no longer than the end's deadline. A wait
// that gave up is remembered, so that a line that stays stalled costs the
// end one wait rather than one for every byte.
#pragma once

#include <functional>

namespace quill {

// How long a wait that is not for room (a modem's clear-to-send) lasts, and
// a wait for room when no door serves the wait.
inline constexpr int SEND_WAIT_MS = 10000;

enum class SendWait : bool {
    for_room,    // the line or the interface has no room for the byte yet
    for_signal,  // a modem signal (CTS): the byte goes out after SEND_WAIT_MS anyway
};

// Asks ready() until it answers true (true), or until the wait gives up
// (false, and given_up is set): at the end's deadline, or, for_signal, after
// SEND_WAIT_MS. While given_up is set, ready() is asked once only; its first
// true answer clears given_up. A carrier that drops during the wait ends the
// run (check_carrier).
bool wait_for_room(bool& given_up, const std::function<bool()>& ready,
                   SendWait kind = SendWait::for_room);

}  // namespace quill
