// What the caller's line keeps in one run: the line the door talks to the
// caller on. The door's run object holds one and binds it; line_state() is
// the one way to it.
#pragma once

namespace quill {

struct HostLine;

struct LineState {
    HostLine* line = nullptr;  // host_line.cpp: set_host_line
};

// The bound record; with none bound, a fault of the program that ends it.
LineState& line_state();
LineState* bound_line_state();
void bind_line_state(LineState* state);
// Clears the binding only when it is this record.
void unbind_line_state(const LineState* state);

}  // namespace quill
