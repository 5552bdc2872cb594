// The PC keyboard's codes for keys without an ASCII code, as 0x100 + the
// BIOS scan code: what the sysop's terminal, the watcher and the caller's
// editing keys all hand on, and what the door's key handling compares with.
#pragma once

#include <cstdint>

namespace quill {

enum : uint16_t {
    PCKEY_F1 = 0x13B,  // F1 to F10 follow one another
    PCKEY_F5 = 0x13F,
    PCKEY_F8 = 0x142,
    PCKEY_F10 = 0x144,
    PCKEY_HOME = 0x147,
    PCKEY_UP = 0x148,
    PCKEY_PGUP = 0x149,
    PCKEY_LEFT = 0x14B,
    PCKEY_CENTRE = 0x14C,  // the keypad's 5
    PCKEY_RIGHT = 0x14D,
    PCKEY_END = 0x14F,
    PCKEY_DOWN = 0x150,
    PCKEY_PGDN = 0x151,
    PCKEY_INSERT = 0x152,
    PCKEY_DELETE = 0x153,
    PCKEY_SHIFT_F1 = 0x154,  // to Shift-F10
    PCKEY_CTRL_F1 = 0x15E,   // to Ctrl-F10
    PCKEY_CTRL_F10 = 0x167,
    PCKEY_ALT_F1 = 0x168,  // to Alt-F10
    PCKEY_ALT_F2 = 0x169,
    PCKEY_ALT_F3 = 0x16A,
    PCKEY_ALT_F7 = 0x16E,
    PCKEY_ALT_F8 = 0x16F,
    PCKEY_ALT_F10 = 0x171,
    PCKEY_F11 = 0x185,
    PCKEY_F12 = 0x186,
};

}  // namespace quill
