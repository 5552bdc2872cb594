// A host record of a test's own, bound for as long as the scope lives: the
// host layer tested alone, starting as a run starts it.
#pragma once

#include "host/host_state.h"

namespace quill::testing {

class HostStateScope {
public:
    HostStateScope() : previous_(host_state_bound() ? &host_state() : nullptr) {
        bind_host_state(&state_);
    }
    // The binding goes back to what it was, unless something bound another
    // record meanwhile (a run the test began).
    ~HostStateScope() {
        if (host_state_bound() && &host_state() == &state_) bind_host_state(previous_);
    }
    HostStateScope(const HostStateScope&) = delete;
    HostStateScope& operator=(const HostStateScope&) = delete;

    HostState& state() { return state_; }

private:
    HostState* previous_;
    HostState state_;
};

}  // namespace quill::testing
