#include "pc/pic_8259.h"

namespace quill {

namespace {

int controller_of(uint16_t port) {
    return (port & 0xF0) == 0xA0 ? 1 : 0;
}

}  // namespace

bool Pic8259Pair::claims(uint16_t port) const {
    return port == 0x20 || port == 0x21 || port == 0xA0 || port == 0xA1;
}

uint8_t Pic8259Pair::read_port(uint16_t port) {
    int c = controller_of(port);
    if (port & 1) return mask_[c];
    return read_isr_[c] ? in_service_[c] : lines_[c];
}

void Pic8259Pair::write_port(uint16_t port, uint8_t value) {
    int c = controller_of(port);
    if (port & 1) {
        if (init_words_left_[c] > 0) {
            // ICW2 to ICW4 of an initialisation: the vector bases stay those of the PC.
            --init_words_left_[c];
            return;
        }
        mask_[c] = value;
        evaluate();
        return;
    }
    if (value & 0x10) {
        // ICW1: the controller starts over, nothing in service, all masked
        // until the mask is written.
        in_service_[c] = 0;
        init_words_left_[c] = (value & 0x01) ? 3 : 2;
        return;
    }
    if ((value & 0x18) == 0x08) {
        // OCW3: which register a read of the command port gives.
        if (value & 0x02) read_isr_[c] = (value & 0x01) != 0;
        return;
    }
    // OCW2: non-specific (0x20) or specific (0x60 + level) end of interrupt.
    if (value == 0x20) {
        end_of_interrupt(c);
    } else if ((value & 0xE0) == 0x60) {
        in_service_[c] &= static_cast<uint8_t>(~(1u << (value & 7)));
        ++eoi_count_[c];
        evaluate();
    }
}

void Pic8259Pair::end_of_interrupt(int controller) {
    ++eoi_count_[controller];
    for (int level = 0; level < 8; ++level) {
        if (in_service_[controller] & (1u << level)) {
            in_service_[controller] &= static_cast<uint8_t>(~(1u << level));
            break;
        }
    }
    evaluate();
}

void Pic8259Pair::set_irq(int irq, bool level) {
    if (irq < 0 || irq > 15) return;
    int c = irq / 8;
    uint8_t bit = static_cast<uint8_t>(1u << (irq % 8));
    if (level) {
        lines_[c] |= bit;
    } else {
        lines_[c] &= static_cast<uint8_t>(~bit);
    }
    evaluate();
}

// The highest-priority request that may interrupt now (fully nested: only a
// level above every one in service), or -1.
int Pic8259Pair::next_request() const {
    for (int level = 0; level < 8; ++level) {
        if (in_service_[0] & (1u << level)) return -1;
        if (mask_[0] & (1u << level)) continue;
        if (level == 2) {
            for (int s = 0; s < 8; ++s) {
                if (in_service_[1] & (1u << s)) break;
                if ((lines_[1] & ~mask_[1]) & (1u << s)) return 8 + s;
            }
            continue;
        }
        if (lines_[0] & (1u << level)) return level;
    }
    return -1;
}

void Pic8259Pair::evaluate() {
    // Requests are taken only while the interrupt flag is set; a handler runs
    // with it clear, so nothing nests and the loop below presents whatever
    // is still asserted once a handler has sent its end of interrupt.
    if (evaluating_ || !interrupts_enabled()) return;
    evaluating_ = true;
    // A handler that never quiets its device would interrupt for ever; the
    // bound ends such a storm at the next chance to evaluate.
    for (int round = 0; round < 64; ++round) {
        int irq = next_request();
        if (irq < 0) break;
        uint8_t vector = vector_of(irq);
        if (get_interrupt_vector(vector) == nullptr) break;
        if (irq < 8) {
            in_service_[0] |= static_cast<uint8_t>(1u << irq);
        } else {
            in_service_[1] |= static_cast<uint8_t>(1u << (irq - 8));
            in_service_[0] |= 0x04;
        }
        raise_interrupt(vector);
        if (!interrupts_enabled()) break;
    }
    evaluating_ = false;
}

}  // namespace quill
