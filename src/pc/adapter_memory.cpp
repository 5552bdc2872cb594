/*
 * Routes each byte access at segment:offset to an attached device that claims the segment. The
 * device list lives in the shared PC state and holds plain pointers, so a device must be detached
 * before it is destroyed. Word accesses are built from the byte ones.
 */
#include "pc/adapter_memory.h"

#include <algorithm>

#include "pc/pc_state.h"

namespace quill {

namespace {

std::vector<MemoryDevice*>& memory_devices() {
    return pc_state().memory.devices;
}

MemoryDevice* device_at(uint16_t segment) {
    // Attach order decides when two devices claim the same segment.
    for (MemoryDevice* d : memory_devices())
        if (d->claims_segment(segment)) return d;
    return nullptr;
}

}  // namespace

uint8_t mem_read8(uint16_t segment, uint16_t offset) {
    MemoryDevice* d = device_at(segment);
    return d != nullptr ? d->read_memory(offset) : 0xFF;
}

void mem_write8(uint16_t segment, uint16_t offset, uint8_t value) {
    MemoryDevice* d = device_at(segment);
    if (d != nullptr) d->write_memory(offset, value);
}

uint16_t mem_read16(uint16_t segment, uint16_t offset) {
    uint8_t lo = mem_read8(segment, offset);
    // The cast wraps within the segment: a word at 0xFFFF takes its high byte from offset 0x0000.
    uint8_t hi = mem_read8(segment, static_cast<uint16_t>(offset + 1));
    return static_cast<uint16_t>(lo | (hi << 8));
}

void mem_write16(uint16_t segment, uint16_t offset, uint16_t value) {
    mem_write8(segment, offset, static_cast<uint8_t>(value));
    mem_write8(segment, static_cast<uint16_t>(offset + 1), static_cast<uint8_t>(value >> 8));
}

void attach_memory(MemoryDevice* device) {
    auto& devices = memory_devices();
    // A repeated attach keeps the single existing entry.
    if (device != nullptr && std::find(devices.begin(), devices.end(), device) == devices.end())
        devices.push_back(device);
}

void detach_memory(MemoryDevice* device) {
    auto& devices = memory_devices();
    devices.erase(std::remove(devices.begin(), devices.end(), device), devices.end());
}

}  // namespace quill
