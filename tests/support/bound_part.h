// A record of a test's own for one layer, bound for as long as the scope
// lives: the layer tested alone, starting as a run starts it. When the scope
// ends the binding goes back to what it was, unless something bound another
// record meanwhile (a run the test began).
#pragma once

#include "host/host_state.h"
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

using BoundHost = BoundPart<HostState, bound_host_state, bind_host_state>;
using BoundPc = BoundPart<PcState, bound_pc_state, bind_pc_state>;

}  // namespace quill::testing
