// The small PC under the door's drivers: 8-bit I/O ports, interrupt vectors,
// the interrupt flag and an idle point. Device models (UART, interrupt
// controllers, adapters) attach to it; their far side is the host line.
// Everything runs on the door's one thread: models take bytes from the host
// line at register reads that can observe input and at every idle wait, and
// raise interrupts only at those points.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <vector>

namespace quill {

using InterruptHandler = void (*)();

struct IoDevice {
    virtual ~IoDevice() = default;
    virtual bool claims(uint16_t port) const = 0;
    virtual uint8_t read_port(uint16_t port) = 0;
    virtual void write_port(uint16_t port, uint8_t value) = 0;
    // Move bytes between the model and the host line; raise interrupts.
    virtual void service() {}
    // A descriptor the idle wait should watch for this device, or -1.
    virtual int poll_fd() { return -1; }
    // The interrupt flag was set again: an interrupt controller presents the
    // requests it held back.
    virtual void interrupts_enabled_again() {}
};

// The bus's part of the PC (pc/pc_state.h); a fresh one is a machine just
// switched on: nothing attached, no vectors, interrupts enabled.
struct PcBus {
    std::vector<IoDevice*> devices;  // attached, not owned
    std::array<InterruptHandler, 256> vectors{};
    std::bitset<256> pending;  // raised while the interrupt flag was clear
    bool interrupt_flag = true;
    uint32_t input_events = 0;  // note_device_input
};

// I/O ports; an unclaimed port reads 0xFF and ignores writes.
uint8_t io_in(uint16_t port);
void io_out(uint16_t port, uint8_t value);

InterruptHandler get_interrupt_vector(uint8_t vector);
void set_interrupt_vector(uint8_t vector, InterruptHandler handler);

void disable_interrupts();
void enable_interrupts();
bool interrupts_enabled();
// Called by device models: runs the handler installed at vector now (or as
// soon as interrupts are enabled again).
void raise_interrupt(uint8_t vector);

void attach_device(IoDevice* device);
void detach_device(IoDevice* device);
// Lets every attached device service the host line (no waiting).
void service_devices();

// The drivers' idle point: service devices; unless that brought input,
// idle_wait up to max_ms (which services them again after the wait).
void bus_idle(int max_ms);

// Device models call this when they took bytes from the host line.
void note_device_input();

}  // namespace quill
