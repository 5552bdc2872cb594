// The BIOS serial interrupt 14h and whatever resident software hooks it (an
// extended BIOS, a FOSSIL driver): a call with registers in and out, routed
// to the installed handler model.
#pragma once

#include <cstdint>

namespace quill {

struct Int14Registers {
    uint16_t ax = 0;
    uint16_t bx = 0;
    uint16_t cx = 0;
    uint16_t dx = 0;
    uint16_t si = 0;
    uint16_t di = 0;
    uint16_t es = 0;

    uint8_t ah() const { return static_cast<uint8_t>(ax >> 8); }
    uint8_t al() const { return static_cast<uint8_t>(ax); }
    uint8_t bh() const { return static_cast<uint8_t>(bx >> 8); }
    uint8_t bl() const { return static_cast<uint8_t>(bx); }
    uint8_t ch() const { return static_cast<uint8_t>(cx >> 8); }
    uint8_t cl() const { return static_cast<uint8_t>(cx); }
    void set_ah(uint8_t v) { ax = static_cast<uint16_t>((ax & 0x00FF) | (v << 8)); }
    void set_al(uint8_t v) { ax = static_cast<uint16_t>((ax & 0xFF00) | v); }
    void set_bl(uint8_t v) { bx = static_cast<uint16_t>((bx & 0xFF00) | v); }
};

struct Int14Handler {
    virtual ~Int14Handler() = default;
    virtual void call(Int14Registers& regs) = 0;
};

// Interrupt 14h's part of the PC (pc/pc_state.h).
struct Int14Vector {
    Int14Handler* installed = nullptr;  // not owned
};

// With no handler installed the call returns the registers unchanged, as a
// BIOS without the function would.
void call_int14(Int14Registers& regs);
void install_int14_handler(Int14Handler* handler);  // nullptr removes it
Int14Handler* int14_handler();

}  // namespace quill
