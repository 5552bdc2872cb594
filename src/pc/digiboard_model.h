// A DigiBoard intelligent multiport adapter whose caller's channel is wired
// to the host line: the dual-ported memory at its segment (a fixed global
// area with the window request, the command queue and one control block per
// channel, and above it the selected memory window holding the channels'
// rings), and the I/O port that selects the window.
//
// The adapter's processor runs only when the door touches it: it takes a
// command as soon as the door posts it (and whatever is queued when the door
// reads the queue tail), sends when the door
// reads a channel's send offset, receives when it reads the fill offset,
// refreshes the modem status when that is read, and answers a window request
// at the next look at the request flag or the I/O port; and all of it at
// every idle wait of the bus.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "host/line/host_line.h"
#include "pc/adapter_memory.h"
#include "pc/pc_bus.h"

namespace quill {

struct DigiBoardConfig {
    uint16_t segment = 0xD000;
    uint16_t io_port = 0x0324;
    int line_channel = 0;          // channel (from 0) wired to the host line
    int queue_entries = 64;        // command queue slots (one is always free)
    uint16_t tx_cells = 0x1000;    // transmit ring, one byte a cell
    uint16_t rx_entries = 0x1000;  // receive ring, two bytes an entry
};

class DigiBoardModel : public IoDevice, public MemoryDevice {
public:
    static constexpr int CHANNELS = 8;               // the control blocks fill 0x0460-0x05DF
    static constexpr uint16_t GLOBAL_SIZE = 0x1000;  // below: always visible
    static constexpr uint16_t QUEUE_START = 0x0800;
    static constexpr uint16_t TX_RING = 0x1000;  // ring offsets within each window
    static constexpr uint16_t RX_RING = 0x4000;

    DigiBoardModel(const DigiBoardConfig& config, HostLine* line);
    ~DigiBoardModel() override;
    DigiBoardModel(const DigiBoardModel&) = delete;
    DigiBoardModel& operator=(const DigiBoardModel&) = delete;

    // The window-select I/O port.
    bool claims(uint16_t port) const override { return port == config_.io_port; }
    uint8_t read_port(uint16_t port) override;
    void write_port(uint16_t port, uint8_t value) override;
    void service() override;
    // What the caller's channel still holds to send goes to the host line.
    void send_pending() { send(config_.line_channel); }
    int poll_fd() override;

    // The dual-ported memory.
    bool claims_segment(uint16_t segment) const override { return segment == config_.segment; }
    uint8_t read_memory(uint16_t offset) override;
    void write_memory(uint16_t offset, uint8_t value) override;

    // A stalled adapter: takes no commands, moves no bytes and answers no
    // window request.
    bool halted = false;

    // What the firmware has done, for inspection.
    std::vector<std::array<uint8_t, 4>> commands;  // taken, in order
    int emptied_marks = 0;                         // writes of 0xFF to a control block's byte 0x20
    long speed = 0;
    int data_bits = 0;
    char parity = 'N';
    int stop_bits = 0;
    bool dtr = false;
    bool rts = false;

    // The adapter's view of its memory, without running the firmware.
    uint8_t global_byte(uint16_t offset) const { return global_[offset % GLOBAL_SIZE]; }
    uint16_t block_word(int channel, uint16_t field) const;
    uint8_t block_byte(int channel, uint16_t field) const;
    int current_window() const { return window_; }
    static uint16_t control_block(int channel) {
        return static_cast<uint16_t>(0x0460 + 0x30 * channel);
    }

private:
    uint16_t word(uint16_t offset) const;
    void set_word(uint16_t offset, uint16_t value);
    uint8_t& window_cell(int window, uint16_t offset);
    void run_firmware();
    void take_commands();
    void execute(const std::array<uint8_t, 4>& cmd);
    void take_window_request();
    void send(int channel);
    void receive(int channel);
    void refresh_modem_status(int channel);
    void watch_line(bool want);

    DigiBoardConfig config_;
    HostLine* line_;
    std::vector<uint8_t> global_;
    std::vector<std::vector<uint8_t>> windows_;
    int window_ = 0;
    bool attention_ = false;  // the door has signalled a window request
    int watched_fd_ = -1;
};

}  // namespace quill
