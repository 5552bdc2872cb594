/*
 * Keeps the one binding to the current run's ConsoleState; it points at a record the run owns, so
 * bind before use and unbind before destruction.
 */
#include "host/console/console_state.h"

#include "model/run_binding.h"

namespace quill {

namespace {
constinit RunBinding<ConsoleState> binding{"the sysop's console was used"};
}  // namespace

ConsoleState& console_state() {
    return binding.get();
}

ConsoleState* bound_console_state() {
    return binding.bound();
}

void bind_console_state(ConsoleState* state) {
    binding.bind(state);
}

void unbind_console_state(const ConsoleState* state) {
    binding.unbind(state);
}

}  // namespace quill
