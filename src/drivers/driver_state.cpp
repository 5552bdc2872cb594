/*
 * Forwards to one file-local binding that points at a DriverState the run object owns, so binding
 * must precede driver_state().
 */
#include "drivers/driver_state.h"

#include "model/run_binding.h"

namespace quill {

namespace {
constinit RunBinding<DriverState> binding{"the drivers were used"};
}  // namespace

DriverState& driver_state() {
    return binding.get();
}

void bind_driver_state(DriverState* state) {
    binding.bind(state);
}

void unbind_driver_state(const DriverState* state) {
    binding.unbind(state);
}

}  // namespace quill
