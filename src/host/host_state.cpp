/*
 * Gives access to the current run's HostState through one file-local binding.
 */
#include "host/host_state.h"

#include "model/run_binding.h"

namespace quill {

namespace {
// constinit makes it ready before any dynamic initialiser runs.
constinit RunBinding<HostState> binding{"the host layer was used"};
}  // namespace

HostState& host_state() {
    return binding.get();
}

HostState* bound_host_state() {
    return binding.bound();
}

void bind_host_state(HostState* state) {
    binding.bind(state);
}

void unbind_host_state(const HostState* state) {
    binding.unbind(state);
}

}  // namespace quill
