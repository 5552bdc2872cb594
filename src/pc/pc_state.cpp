#include "pc/pc_state.h"

#include <cstdio>
#include <cstdlib>

namespace quill {

namespace {

// The PC of the run in progress; the run object binds it.
PcState* bound = nullptr;

}  // namespace

PcState& pc_state() {
    if (bound == nullptr) {
        // Every way into the door starts a run first; getting here is a
        // programming error, not something a caller or a file can cause.
        std::fputs("quill: the simulated PC was used before a run began\n", stderr);
        std::abort();
    }
    return *bound;
}

void bind_pc_state(PcState* state) {
    bound = state;
}

void unbind_pc_state(const PcState* state) {
    if (bound == state) bound = nullptr;
}

PcState* bound_pc_state() {
    return bound;
}

}  // namespace quill
