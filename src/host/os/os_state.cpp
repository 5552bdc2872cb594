/*
 * Forwards the four binding calls to one file-local RunBinding, which constinit sets up before any
 * dynamic initializer could ask for it.
 */
#include "host/os/os_state.h"

#include "model/run_binding.h"

namespace quill {

namespace {
constinit RunBinding<OsState> binding{"the operating-system services were used"};
}  // namespace

OsState& os_state() {
    return binding.get();
}

OsState* bound_os_state() {
    return binding.bound();
}

void bind_os_state(OsState* state) {
    binding.bind(state);
}

void unbind_os_state(const OsState* state) {
    binding.unbind(state);
}

}  // namespace quill
