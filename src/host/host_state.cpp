#include "host/host_state.h"

#include <unistd.h>

#include <cstdlib>

namespace quill {

namespace {
// A binding, not state: which record host_state() reaches.
HostState* bound = nullptr;
}  // namespace

HostState& host_state() {
    if (bound == nullptr) {
        static constexpr char message[] = "quill: no run is bound\n";
        [[maybe_unused]] ssize_t n = write(STDERR_FILENO, message, sizeof message - 1);
        std::abort();
    }
    return *bound;
}

bool host_state_bound() {
    return bound != nullptr;
}

void bind_host_state(HostState* state) {
    bound = state;
}

void unbind_host_state(const HostState* state) {
    if (bound == state) bound = nullptr;
}

}  // namespace quill
