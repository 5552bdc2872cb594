// A record of a test's own for one layer, bound for as long as the scope
// lives: the layer tested alone, starting as a run starts it. When the scope
// ends the binding goes back to what it was, unless something bound another
// record meanwhile (a run the test began).
#pragma once

#include "host/console/console_state.h"
#include "host/line/line_state.h"
#include "host/os/os_state.h"
#include "pc/pc_state.h"

namespace quill::testing {

template <typename Part, Part* (*bound)(), void (*bind)(Part*)>
class BoundPart {
public:
    BoundPart() : previous_(bound()) { bind(&part); }
    ~BoundPart() {
        if (bound() == &part) bind(previous_);
    }
    BoundPart(const BoundPart&) = delete;
    BoundPart& operator=(const BoundPart&) = delete;

    Part part;

private:
    Part* previous_;
};

// The host's three parts, bound together: the console goes first and the
// operating-system services last, as a run's do.
struct BoundHost {
    BoundPart<OsState, bound_os_state, bind_os_state> os;
    BoundPart<LineState, bound_line_state, bind_line_state> line;
    BoundPart<ConsoleState, bound_console_state, bind_console_state> console;
};
using BoundPc = BoundPart<PcState, bound_pc_state, bind_pc_state>;

}  // namespace quill::testing
