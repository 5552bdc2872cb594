// What the caller's line keeps in one run: the line the door talks to the
// caller on. The door's run object holds one and binds it; line_state() is
// the one way to it.
#pragma once

#include <cstdint>

namespace quill {

struct HostLine;

struct LineState {
    HostLine* line = nullptr;  // host_line.cpp: set_host_line
    // The run's end has begun: what is still to reach the caller may wait
    // for the line until this moment (monotonic ms), no later; -1 while the
    // run goes on. host_line.cpp: limit_line_waits
    int64_t end_deadline_ms = -1;
};

// The bound record; with none bound, a fault of the program that ends it.
LineState& line_state();
LineState* bound_line_state();
void bind_line_state(LineState* state);
// Clears the binding only when it is this record.
void unbind_line_state(const LineState* state);

}  // namespace quill
