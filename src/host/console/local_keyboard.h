// The sysop's keyboard. Absent (nullptr) when the door has no sysop terminal,
// e.g. with the caller on standard input and output: then nothing can act as
// a sysop key.
#pragma once

#include <cstdint>

namespace quill {

struct LocalKeyboard {
    virtual ~LocalKeyboard() = default;
    // A key is waiting; it is not taken.
    virtual bool key_waiting() = 0;
    // Take the next key, waiting (through idle_wait) until there is one: the
    // ASCII code, or 0x100 + the PC scan code for keys without one.
    virtual uint16_t read_key() = 0;
    // The waiting key's code without taking it (as read_key would give it);
    // 0 when no key is waiting or the keyboard cannot tell.
    virtual uint16_t peek_key() { return 0; }
};

LocalKeyboard* local_keyboard();
void set_local_keyboard(LocalKeyboard* keyboard);

// PC scan codes of the keys the door knows, as 0x100 + scan code.
enum : uint16_t {
    PCKEY_F1 = 0x13B,
    PCKEY_F5 = 0x13F,
    PCKEY_F8 = 0x142,
    PCKEY_F10 = 0x144,
    PCKEY_HOME = 0x147,
    PCKEY_UP = 0x148,
    PCKEY_PGUP = 0x149,
    PCKEY_END = 0x14F,
    PCKEY_DOWN = 0x150,
    PCKEY_PGDN = 0x151,
    PCKEY_CTRL_F10 = 0x167,
    PCKEY_ALT_F1 = 0x168,
    PCKEY_ALT_F10 = 0x171,
};

// Home and End as terminals send them: the VT220 keypad's (tmux, the Linux
// console), rxvt's, xterm's normal and application cursor modes. Each is
// Home or End from the sysop's terminal and from the caller's line alike,
// whatever the terminal's description says.
struct TerminalKey {
    const char* sequence;
    uint16_t key;
};
inline constexpr TerminalKey HOME_END_SEQUENCES[] = {
    {"\x1b[1~", PCKEY_HOME}, {"\x1b[4~", PCKEY_END}, {"\x1b[7~", PCKEY_HOME},
    {"\x1b[8~", PCKEY_END},  {"\x1b[H", PCKEY_HOME}, {"\x1b[F", PCKEY_END},
    {"\x1bOH", PCKEY_HOME},  {"\x1bOF", PCKEY_END},
};

}  // namespace quill
