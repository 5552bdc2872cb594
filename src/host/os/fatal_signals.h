// What a process dying of a fatal signal (a crash, an abort, SIGQUIT) still
// does first: each action put back something the door took (the sysop's
// terminal, the console socket), then the signal kills the process as it
// would have. A signal that another handler (a sanitizer's, a debugger's)
// already holds is left to it.
#pragma once

namespace quill {

// Actions must be async-signal-safe. Adding one twice keeps one.
void add_fatal_signal_action(void (*action)());
// The handlers go when the last action does.
void remove_fatal_signal_action(void (*action)());

}  // namespace quill
