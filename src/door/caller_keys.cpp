#include "door/caller_keys.h"

#include "drivers/port.h"
#include "host/os/clock.h"
#include "pc/pc_bus.h"

namespace quill {

namespace {

constexpr uint8_t ESC = 0x1B;

// How long the rest of a sequence may take after each of its bytes: a
// terminal sends a key's sequence at once, a person pressing Escape and then
// a key is far slower, and a lone Escape is late by no more than this.
constexpr int64_t SEQUENCE_GAP_MS = 200;

bool is_parameter(uint8_t b) {
    return b >= 0x30 && b <= 0x3F;
}
bool is_intermediate(uint8_t b) {
    return b >= 0x20 && b <= 0x2F;
}
bool is_final(uint8_t b) {
    return b >= 0x40 && b <= 0x7E;
}

// The cursor keys' final letters, the same after CSI and after SS3.
uint16_t letter_key(uint8_t final) {
    switch (final) {
        case 'C':
            return CALLER_KEY_RIGHT;
        case 'D':
            return CALLER_KEY_LEFT;
        case 'H':
            return CALLER_KEY_HOME;
        case 'F':
            return CALLER_KEY_END;
        default:
            return 0;
    }
}

// "ESC [ n ~" (with an optional ";modifier"): the editing keypad's keys.
uint16_t tilde_key(const KeySequence& seq) {
    unsigned n = 0;
    std::size_t i = 2;
    for (; i < seq.length && seq.bytes[i] >= '0' && seq.bytes[i] <= '9'; ++i) {
        n = n * 10 + (seq.bytes[i] - '0');
        if (n > 1000) return 0;
    }
    if (i < seq.length - 1 && seq.bytes[i] != ';') return 0;
    switch (n) {
        case 1:
        case 7:
            return CALLER_KEY_HOME;
        case 3:
            return CALLER_KEY_DELETE;
        case 4:
        case 8:
            return CALLER_KEY_END;
        default:
            return 0;
    }
}

// Waits until the caller's next byte arrives or the gap has passed.
bool caller_byte_within_gap() {
    const int64_t until = clock().monotonic_ms() + SEQUENCE_GAP_MS;
    while (port_rx_empty()) {
        const int64_t left = until - clock().monotonic_ms();
        if (left <= 0) return false;
        bus_idle(static_cast<int>(left));
    }
    return true;
}

}  // namespace

KeySequence start_key_sequence() {
    KeySequence seq;
    seq.bytes[0] = ESC;
    seq.length = 1;
    return seq;
}

void feed_key_sequence(KeySequence& seq, uint8_t byte) {
    if (seq.complete) return;
    if (seq.length < KeySequence::KEPT) seq.bytes[seq.length] = byte;
    const std::size_t at = seq.length++;
    if (at == 1) {
        // ESC [ and ESC O go on; ESC and any other byte is an Alt key.
        seq.complete = byte != '[' && byte != 'O';
        return;
    }
    const uint8_t introducer = seq.bytes[1];
    // SS3 "ESC O x", and the Linux console's F1 to F5 "ESC [ [ A" to "E":
    // the byte after "ESC O" or "ESC [ [" ends them.
    const bool one_more = introducer == 'O' || (at == 3 && seq.bytes[2] == '[');
    if (one_more) {
        seq.complete = true;
        seq.malformed = !is_final(byte);
        return;
    }
    if (at == 2 && byte == '[') return;
    if (is_final(byte)) {
        seq.complete = true;
        return;
    }
    // Parameters come before intermediates; anything else breaks the sequence.
    const bool in_order = is_intermediate(byte) || (is_parameter(byte) && !seq.intermediates);
    if (is_intermediate(byte)) seq.intermediates = true;
    if (!in_order) {
        seq.complete = true;
        seq.malformed = true;
    }
}

uint16_t sequence_key(const KeySequence& seq) {
    if (seq.length == 1) return ESC;
    if (!seq.complete || seq.malformed || seq.length > KeySequence::KEPT) return 0;
    const uint8_t final = seq.bytes[seq.length - 1];
    if (seq.bytes[1] == 'O') return letter_key(final);
    if (seq.bytes[1] != '[' || seq.bytes[2] == '[') return 0;
    if (final == '~') return tilde_key(seq);
    // Plain or with parameters ("ESC [ 1 ; 5 C" is Ctrl-Right): the same key.
    for (std::size_t i = 2; i + 1 < seq.length; ++i)
        if (!is_parameter(seq.bytes[i])) return 0;
    return letter_key(final);
}

uint16_t read_caller_key() {
    const int b = port_get_byte();
    if (b <= 0) return 0;
    if (b != ESC) return static_cast<uint16_t>(b);
    KeySequence seq = start_key_sequence();
    while (!seq.complete && caller_byte_within_gap()) {
        const int next = port_get_byte();
        if (next < 0) break;
        feed_key_sequence(seq, static_cast<uint8_t>(next));
    }
    return sequence_key(seq);
}

}  // namespace quill
