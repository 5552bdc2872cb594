#include "drivers/driver_state.h"

#include <cstdio>
#include <cstdlib>

namespace quill {

namespace {

// The drivers' part of the run in progress; the run object binds it.
DriverState* bound = nullptr;

}  // namespace

DriverState& driver_state() {
    if (bound == nullptr) {
        // Every way into the door starts a run first; getting here is a
        // programming error, not something a caller or a file can cause.
        std::fputs("quill: the drivers were used before a run began\n", stderr);
        std::abort();
    }
    return *bound;
}

void bind_driver_state(DriverState* state) {
    bound = state;
}

void unbind_driver_state(const DriverState* state) {
    if (bound == state) bound = nullptr;
}

}  // namespace quill
