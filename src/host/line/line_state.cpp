/*
 * Puts one file-local binding behind four free functions, so callers reach the bound line record
 * without seeing how the binding is held.
 */
#include "host/line/line_state.h"

#include "model/run_binding.h"

namespace quill {

namespace {
constinit RunBinding<LineState> binding{"the caller's line was used"};
}  // namespace

LineState& line_state() {
    return binding.get();
}

LineState* bound_line_state() {
    return binding.bound();
}

void bind_line_state(LineState* state) {
    binding.bind(state);
}

void unbind_line_state(const LineState* state) {
    binding.unbind(state);
}

}  // namespace quill
