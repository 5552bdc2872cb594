// The simulated PC's state: the bus and what is attached to it, as one
// record. It lives in the door's run object (door/door_run.h), which binds it
// when the run begins; every operation of src/pc works on the bound one, and
// a test of the PC alone binds a PcState of its own.
#pragma once

#include "pc/adapter_memory.h"
#include "pc/bios_int14.h"
#include "pc/interface_models.h"
#include "pc/pc_bus.h"
#include "pc/pc_machine.h"

namespace quill {

struct PcState {
    PcState() = default;
    PcState(const PcState&) = delete;
    PcState& operator=(const PcState&) = delete;

    PcBus bus;                   // pc_bus.cpp
    AdapterMemory memory;        // adapter_memory.cpp
    Int14Vector int14;           // bios_int14.cpp
    SerialHardware serial;       // pc_machine.cpp; the line it opened outlives the models
    InterfaceModels interfaces;  // interface_models.cpp
};

// The PC of the run in progress.
PcState& pc_state();
// The run object binds its PC when it begins and unbinds it when it ends
// (only if it is still the bound one: the next run binds before the last ends).
void bind_pc_state(PcState* state);
void unbind_pc_state(const PcState* state);
// The PC bound now, or nullptr.
PcState* bound_pc_state();

}  // namespace quill
