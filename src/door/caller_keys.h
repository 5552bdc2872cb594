// The caller's keys: a terminal's escape sequence (CSI "ESC [" parameters,
// intermediates and a final byte, SS3 "ESC O x", or the Linux console's
// function keys "ESC [ [ x") is one key, so that no
// byte of one reaches a field or a chat. Only the editing keys come out as
// codes; every other sequence is dropped like a control key.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/console/local_keyboard.h"

namespace quill {

// The caller's editing keys, with the PC keyboard's codes. They come only
// from the caller's line and are never taken as the sysop's keys.
enum : uint16_t {
    CALLER_KEY_HOME = PCKEY_HOME,
    CALLER_KEY_LEFT = 0x14B,
    CALLER_KEY_RIGHT = 0x14D,
    CALLER_KEY_END = PCKEY_END,
    CALLER_KEY_DELETE = 0x153,
};

// An escape sequence as it arrives, byte by byte. Longer ones than the
// decoder keeps are still taken to their final byte, and then dropped.
struct KeySequence {
    static constexpr std::size_t KEPT = 16;
    uint8_t bytes[KEPT] = {};
    std::size_t length = 0;      // bytes taken, ESC included
    bool intermediates = false;  // a CSI's intermediate bytes have begun
    bool complete = false;
    bool malformed = false;
};

// Starts a sequence with its ESC.
KeySequence start_key_sequence();
// Takes the next byte of an incomplete sequence: a byte that no sequence can
// hold there ends it as a malformed one (the byte is taken with it).
void feed_key_sequence(KeySequence& seq, uint8_t byte);
// The key a sequence stands for: Escape for a lone ESC that nothing followed,
// an editing key above, or 0 (nothing) for any other or unfinished one.
uint16_t sequence_key(const KeySequence& seq);

// The next key from the caller's line, when a byte is waiting there: an ESC
// waits a moment for the rest of its sequence. 0 when the byte was a NUL or
// the sequence means nothing here.
uint16_t read_caller_key();

}  // namespace quill
