// A simulated PC of a test's own, bound while the test lives, for tests of the
// PC models alone: a machine just switched on, whatever ran before.
#pragma once

#include "pc/pc_state.h"

namespace quill::testing {

class BoundPc {
public:
    BoundPc() : previous_(bound_pc_state()) { bind_pc_state(&pc); }
    ~BoundPc() {
        // The run that was bound before gets its PC back.
        if (bound_pc_state() == &pc) bind_pc_state(previous_);
    }
    BoundPc(const BoundPc&) = delete;
    BoundPc& operator=(const BoundPc&) = delete;

    PcState pc;

private:
    PcState* previous_;
};

}  // namespace quill::testing
