#include "pc/pc_bus.h"

#include <algorithm>

#include "host/os/idle.h"
#include "pc/pc_state.h"

namespace quill {

namespace {

PcBus& bus() {
    return pc_state().bus;
}

IoDevice* device_at(uint16_t port) {
    for (IoDevice* d : bus().devices)
        if (d->claims(port)) return d;
    return nullptr;
}

// Runs one handler as the CPU does: interrupts off while it runs, the flag
// put back by its return.
void run_handler(uint8_t vector) {
    InterruptHandler handler = bus().vectors[vector];
    if (handler == nullptr) return;
    bool was = bus().interrupt_flag;
    bus().interrupt_flag = false;
    handler();
    bus().interrupt_flag = was;
}

void deliver_pending() {
    PcBus& b = bus();
    while (b.interrupt_flag && b.pending.any()) {
        for (int v = 0; v < 256; ++v) {
            if (!b.pending.test(v)) continue;
            b.pending.reset(v);
            run_handler(static_cast<uint8_t>(v));
            break;
        }
    }
}

}  // namespace

uint8_t io_in(uint16_t port) {
    IoDevice* d = device_at(port);
    return d != nullptr ? d->read_port(port) : 0xFF;
}

void io_out(uint16_t port, uint8_t value) {
    IoDevice* d = device_at(port);
    if (d != nullptr) d->write_port(port, value);
}

InterruptHandler get_interrupt_vector(uint8_t vector) {
    return bus().vectors[vector];
}

void set_interrupt_vector(uint8_t vector, InterruptHandler handler) {
    bus().vectors[vector] = handler;
}

void disable_interrupts() {
    bus().interrupt_flag = false;
}

void enable_interrupts() {
    if (bus().interrupt_flag) return;
    bus().interrupt_flag = true;
    deliver_pending();
    // A controller holds requests back while the flag is clear; let it
    // present them now.
    for (IoDevice* d : bus().devices)
        d->interrupts_enabled_again();
}

bool interrupts_enabled() {
    return bus().interrupt_flag;
}

void raise_interrupt(uint8_t vector) {
    if (bus().interrupt_flag) {
        run_handler(vector);
    } else {
        bus().pending.set(vector);
    }
}

void attach_device(IoDevice* device) {
    // Whatever ends an idle wait reaches the devices right after it. The
    // hook names no device: it serves the PC bound when it runs.
    add_wake_hook(service_devices);
    auto& list = bus().devices;
    if (device != nullptr && std::find(list.begin(), list.end(), device) == list.end())
        list.push_back(device);
}

void detach_device(IoDevice* device) {
    auto& list = bus().devices;
    list.erase(std::remove(list.begin(), list.end(), device), list.end());
}

void service_devices() {
    // By index: an interrupt handler run from a device's service may attach
    // or detach a device while the list is walked.
    auto& list = bus().devices;
    for (std::size_t i = 0; i < list.size(); ++i)
        list[i]->service();
}

void note_device_input() {
    ++bus().input_events;
}

void bus_idle(int max_ms) {
    // Input that is already there ends the idle point at once: its bytes
    // have left the host's descriptor, so the wait would not wake for them.
    uint32_t before = bus().input_events;
    service_devices();
    if (bus().input_events != before) return;
    idle_wait(max_ms);  // services the devices again after the wait
}

}  // namespace quill
