// Memory that an adapter shows in the PC's address space (a DigiBoard's
// dual-ported memory): byte reads and writes at segment:offset, routed to
// the device model attached at that segment. Like the I/O ports, the model
// may move bytes to and from the host line when the driver touches it.
#pragma once

#include <cstdint>
#include <vector>

namespace quill {

struct MemoryDevice {
    virtual ~MemoryDevice() = default;
    virtual bool claims_segment(uint16_t segment) const = 0;
    virtual uint8_t read_memory(uint16_t offset) = 0;
    virtual void write_memory(uint16_t offset, uint8_t value) = 0;
};

// The adapter memory's part of the PC (pc/pc_state.h).
struct AdapterMemory {
    std::vector<MemoryDevice*> devices;  // attached, not owned
};

// Memory that no device claims reads 0xFF and ignores writes.
uint8_t mem_read8(uint16_t segment, uint16_t offset);
void mem_write8(uint16_t segment, uint16_t offset, uint8_t value);
// Little-endian words, taken as two byte accesses (low byte first) as on
// an 8-bit bus: a word the adapter changes meanwhile can come out torn.
uint16_t mem_read16(uint16_t segment, uint16_t offset);
void mem_write16(uint16_t segment, uint16_t offset, uint16_t value);

void attach_memory(MemoryDevice* device);
void detach_memory(MemoryDevice* device);

}  // namespace quill
