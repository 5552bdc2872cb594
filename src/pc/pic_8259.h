// The PC's two 8259 interrupt controllers: the master at 0x20/0x21 with IRQ 0
// to 7 on vectors 0x08 to 0x0F, the slave at 0xA0/0xA1 with IRQ 8 to 15 on
// vectors 0x70 to 0x77, cascaded into the master's IRQ 2.
#pragma once

#include <cstdint>

#include "pc/pc_bus.h"

namespace quill {

class Pic8259Pair : public IoDevice {
public:
    // As a BIOS leaves them: every line masked but the cascade.
    static constexpr uint8_t MASTER_MASK_AT_BOOT = 0xFB;
    static constexpr uint8_t SLAVE_MASK_AT_BOOT = 0xFF;

    bool claims(uint16_t port) const override;
    uint8_t read_port(uint16_t port) override;
    void write_port(uint16_t port, uint8_t value) override;
    void interrupts_enabled_again() override { evaluate(); }

    // A device drives its IRQ line (0-15) high or low; a request that is
    // unmasked, not held back by one in service and allowed by the interrupt
    // flag runs its vector's handler at once.
    void set_irq(int irq, bool level);

    static uint8_t vector_of(int irq) {
        return static_cast<uint8_t>(irq < 8 ? 0x08 + irq : 0x70 + (irq - 8));
    }

    uint8_t mask(int controller) const { return mask_[controller]; }
    uint8_t in_service(int controller) const { return in_service_[controller]; }
    // End-of-interrupt commands each controller has received.
    int eoi_count(int controller) const { return eoi_count_[controller]; }

private:
    void evaluate();
    int next_request() const;
    void end_of_interrupt(int controller);

    uint8_t mask_[2] = {MASTER_MASK_AT_BOOT, SLAVE_MASK_AT_BOOT};
    uint8_t in_service_[2] = {};
    uint8_t lines_[2] = {};
    bool read_isr_[2] = {};  // OCW3 chose the in-service register for reads of 0x20/0xA0
    int init_words_left_[2] = {};
    int eoi_count_[2] = {};
    bool evaluating_ = false;
};

}  // namespace quill
