/*
 * Turns what ncurses reads from the terminal into the 16-bit codes of a PC keyboard and queues
 * them in term().keys. The two define functions teach ncurses extra escape sequences, so that
 * wget_wch reports each as a single KEY_ code. take_keys then empties ncurses' input through
 * pc_key into the queue. The TerminalKeyboard methods call it before they look at the queue, so
 * keys come out in the order typed.
 */
#include <poll.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "host/console/pc_keys.h"
#include "host/console/sysop_terminal_record.h"
#include "host/os/idle.h"
#include "model/code_page_437.h"

namespace quill::sysop_tty {

namespace {

// The terminal's own escapes for F1-F10 with the xterm modifier parameter
// (2 shift, 3 alt, 5 control), for terminals whose description lacks them.
std::string modified_key(const std::string& base, int modifier) {
    char buf[32];
    // "\x1bOP" with modifier 2 becomes "\x1b[1;2P": the final letter is kept and the parameter
    // goes before it.
    if (base.size() == 3 && base[0] == '\x1b' && base[1] == 'O') {
        std::snprintf(buf, sizeof buf, "\x1b[1;%d%c", modifier, base[2]);
        return buf;
    }
    // "\x1b[15~" with modifier 5 becomes "\x1b[15;5~"; size() - 3 leaves out the two leading bytes
    // and the tilde.
    if (base.size() >= 4 && base.compare(0, 2, "\x1b[") == 0 && base.back() == '~') {
        const std::string digits = base.substr(2, base.size() - 3);
        // A base that already carries a parameter, such as "\x1b[15;2~", holds a semicolon and
        // gets no derived form.
        if (digits.find_first_not_of("0123456789") != std::string::npos) return std::string();
        std::snprintf(buf, sizeof buf, "\x1b[%s;%d~", digits.c_str(), modifier);
        return buf;
    }
    return std::string();
}

}  // namespace

void define_modified_function_keys() {
    struct Modifier {
        int offset;  // terminfo numbers the modified keys F(n + offset)
        int parameter;
    };
    // Shifted F3 is therefore kf15 with parameter 2, and pc_key relies on the same offsets.
    constexpr Modifier MODIFIERS[] = {{12, 2}, {24, 5}, {48, 3}};
    for (int n = 1; n <= 10; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "kf%d", n);
        const std::string base = capability(name);
        if (base.empty()) continue;
        for (const Modifier& m : MODIFIERS) {
            std::snprintf(name, sizeof name, "kf%d", n + m.offset);
            // A modified key the terminal describes itself takes precedence over the derived
            // sequence.
            if (!capability(name).empty()) continue;
            const std::string seq = modified_key(base, m.parameter);
            // key_defined gives 0 only for a sequence that is free: one already bound, or the
            // beginning of a longer one, stays as it is.
            if (!seq.empty() && key_defined(seq.c_str()) == 0)
                define_key(seq.c_str(), KEY_F(n + m.offset));
        }
    }
}

// Home and End in every form of HOME_END_SEQUENCES, also where the
// terminal's description names another (tmux's own sequences under
// TERM=xterm, the VT220's Find and Select).
void define_home_and_end() {
    for (const TerminalKey& k : HOME_END_SEQUENCES) {
        const int code = k.key == PCKEY_HOME ? KEY_HOME : KEY_END;
        // Unlike the function keys, an existing binding to another key is replaced here.
        if (key_defined(k.sequence) != code) define_key(k.sequence, code);
    }
}

namespace {

// A decoded key as the PC keyboard gives it, or 0 for a key it has no code for.
uint16_t pc_key(int kind, wint_t code) {
    // The kind must be tested first, because characters and key codes overlap: 0x107 is a letter
    // with OK but KEY_BACKSPACE with KEY_CODE_YES.
    if (kind == OK) {
        if (code == 0x7F) return 0x08;  // the terminal's backspace
        if (code == 0) return 0;
        const int b = cp437_from_unicode(static_cast<char32_t>(code));
        return b > 0 ? static_cast<uint16_t>(b) : 0;
    }
    const int k = static_cast<int>(code);
    if (k >= KEY_F(1) && k <= KEY_F(10)) return static_cast<uint16_t>(PCKEY_F1 + k - KEY_F(1));
    if (k == KEY_F(11)) return PCKEY_F11;
    if (k == KEY_F(12)) return PCKEY_F12;
    // KEY_F(15) gives PCKEY_SHIFT_F1 + 2, shifted F3; the PC codes of each group of ten must stay
    // consecutive.
    if (k >= KEY_F(13) && k <= KEY_F(22))
        return static_cast<uint16_t>(PCKEY_SHIFT_F1 + k - KEY_F(13));
    if (k >= KEY_F(25) && k <= KEY_F(34))
        return static_cast<uint16_t>(PCKEY_CTRL_F1 + k - KEY_F(25));
    if (k >= KEY_F(49) && k <= KEY_F(58))
        return static_cast<uint16_t>(PCKEY_ALT_F1 + k - KEY_F(49));
    switch (k) {
        case KEY_HOME:
        case KEY_A1:
            return PCKEY_HOME;
        case KEY_UP:
            return PCKEY_UP;
        case KEY_PPAGE:
        case KEY_A3:
            return PCKEY_PGUP;
        case KEY_LEFT:
            return PCKEY_LEFT;
        case KEY_B2:
            return PCKEY_CENTRE;
        case KEY_RIGHT:
            return PCKEY_RIGHT;
        case KEY_END:
        case KEY_C1:
            return PCKEY_END;
        case KEY_DOWN:
            return PCKEY_DOWN;
        case KEY_NPAGE:
        case KEY_C3:
            return PCKEY_PGDN;
        case KEY_IC:
            return PCKEY_INSERT;
        case KEY_DC:
            return PCKEY_DELETE;
        case KEY_BACKSPACE:
            return 0x08;
        case KEY_ENTER:
            return 0x0D;
        default:
            return 0;
    }
}

void check_input_hang_up() {
    pollfd p{term().in_fd, POLLIN, 0};
    // A zero timeout makes this a mere look; poll reports hang-up and errors even though only
    // POLLIN is asked for.
    if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
        term().input_dead = true;
        // A hung-up descriptor stays ready, so leaving it registered would end every idle wait at
        // once.
        remove_idle_fd(term().in_fd);
    }
}

}  // namespace

// Everything typed so far, decoded, into the key queue.
void take_keys() {
    SysopTerminal& t = term();
    // Keys queued earlier remain readable in these states; only new input stops.
    if (!t.active || t.suspended || t.input_dead) return;
    for (;;) {
        wint_t code = 0;
        const int kind = wget_wch(t.input_pad, &code);
        if (kind == ERR) break;
        // A resize arrives among the keys but is not one, so it is noted and never queued.
        if (kind == KEY_CODE_YES && code == KEY_RESIZE) {
            note_resize();
            continue;
        }
        const uint16_t key = pc_key(kind, code);
        if (key != 0) t.keys.push_back(key);
    }
    // Comes after the loop so that keys typed just before a hang-up are still decoded; once
    // input_dead is set, later calls return early.
    check_input_hang_up();
    pump_output();
}

bool TerminalKeyboard::key_waiting() {
    take_keys();
    return !term().keys.empty();
}

uint16_t TerminalKeyboard::peek_key() {
    take_keys();
    // 0 can stand for an empty queue because take_keys never queues a 0.
    return term().keys.empty() ? 0 : term().keys.front();
}

uint16_t TerminalKeyboard::read_key() {
    for (;;) {
        take_keys();
        if (!term().keys.empty()) {
            const uint16_t key = term().keys.front();
            term().keys.pop_front();
            return key;
        }
        // Reached only with an empty queue, so a waiting key is returned without sleeping; each
        // wait lasts at most a second before the input is tried again.
        idle_wait(1000);
    }
}

}  // namespace quill::sysop_tty
