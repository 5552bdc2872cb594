#include "pc/pc_bus.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <vector>

#include "host/idle.h"

namespace quill {

namespace {

std::vector<IoDevice*>& devices() {
    static std::vector<IoDevice*> list;
    return list;
}

std::array<InterruptHandler, 256> vectors{};
std::bitset<256> pending;
bool interrupt_flag = true;
uint32_t input_events = 0;

IoDevice* device_at(uint16_t port) {
    for (IoDevice* d : devices())
        if (d->claims(port)) return d;
    return nullptr;
}

// Runs one handler as the CPU does: interrupts off while it runs, the flag
// put back by its return.
void run_handler(uint8_t vector) {
    InterruptHandler handler = vectors[vector];
    if (handler == nullptr) return;
    bool was = interrupt_flag;
    interrupt_flag = false;
    handler();
    interrupt_flag = was;
}

void deliver_pending() {
    while (interrupt_flag && pending.any()) {
        for (int v = 0; v < 256; ++v) {
            if (!pending.test(v)) continue;
            pending.reset(v);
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
    return vectors[vector];
}

void set_interrupt_vector(uint8_t vector, InterruptHandler handler) {
    vectors[vector] = handler;
}

void disable_interrupts() {
    interrupt_flag = false;
}

void enable_interrupts() {
    if (interrupt_flag) return;
    interrupt_flag = true;
    deliver_pending();
    // A controller holds requests back while the flag is clear; let it
    // present them now.
    for (IoDevice* d : devices())
        d->interrupts_enabled_again();
}

bool interrupts_enabled() {
    return interrupt_flag;
}

void raise_interrupt(uint8_t vector) {
    if (interrupt_flag) {
        run_handler(vector);
    } else {
        pending.set(vector);
    }
}

void attach_device(IoDevice* device) {
    // Whatever ends an idle wait reaches the devices right after it.
    add_wake_hook(service_devices);
    auto& list = devices();
    if (device != nullptr && std::find(list.begin(), list.end(), device) == list.end())
        list.push_back(device);
}

void detach_device(IoDevice* device) {
    auto& list = devices();
    list.erase(std::remove(list.begin(), list.end(), device), list.end());
}

void detach_all_devices() {
    devices().clear();
}

void service_devices() {
    // By index: an interrupt handler run from a device's service may attach
    // or detach a device while the list is walked.
    auto& list = devices();
    for (std::size_t i = 0; i < list.size(); ++i)
        list[i]->service();
}

void note_device_input() {
    ++input_events;
}

void bus_idle(int max_ms) {
    // Input that is already there ends the idle point at once: its bytes
    // have left the host's descriptor, so the wait would not wake for them.
    uint32_t before = input_events;
    service_devices();
    if (input_events != before) return;
    idle_wait(max_ms);  // services the devices again after the wait
}

void reset_pc_bus() {
    detach_all_devices();
    vectors.fill(nullptr);
    pending.reset();
    interrupt_flag = true;
}

}  // namespace quill
