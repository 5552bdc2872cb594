/*
 * Keeps the one binding through which the PC code finds its state; it holds a pointer, so the
 * bound record must outlive its binding.
 */
#include "pc/pc_state.h"

#include "model/run_binding.h"

namespace quill {

namespace {
constinit RunBinding<PcState> binding{"the simulated PC was used"};
}  // namespace

PcState& pc_state() {
    return binding.get();
}

void bind_pc_state(PcState* state) {
    binding.bind(state);
}

void unbind_pc_state(const PcState* state) {
    binding.unbind(state);
}

PcState* bound_pc_state() {
    return binding.bound();
}

}  // namespace quill
