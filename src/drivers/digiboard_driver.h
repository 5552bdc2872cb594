// One channel of a DigiBoard intelligent multiport adapter, reached through
// the adapter's dual-ported memory (one window at a time) and the I/O port
// that selects the window.
#pragma once

#include <cstdint>

namespace quill {

// Adapter memory, offsets within the configured segment.
inline constexpr uint16_t DIGI_WINDOW_REQUEST = 0x0420;  // 0 idle; 1 asks for a window
inline constexpr uint16_t DIGI_WINDOW_WANTED = 0x0421;
inline constexpr uint16_t DIGI_QUEUE_HEAD = 0x05E0;  // where the next command goes
inline constexpr uint16_t DIGI_QUEUE_TAIL = 0x05E2;  // next command the adapter takes
inline constexpr uint16_t DIGI_QUEUE_FIRST = 0x05E4;
inline constexpr uint16_t DIGI_QUEUE_LAST = 0x05E6;
inline constexpr uint16_t DIGI_CHANNELS = 0x0460;  // control block of channel 1
inline constexpr uint16_t DIGI_CHANNEL_SIZE = 0x30;

// Channel control block (DigiChannel), offsets within it.
inline constexpr uint16_t DIGI_TX_FILL = 0x00;  // written by the driver
inline constexpr uint16_t DIGI_TX_SEND = 0x02;  // advanced by the adapter
inline constexpr uint16_t DIGI_TX_FIRST = 0x04;
inline constexpr uint16_t DIGI_TX_LAST = 0x06;
inline constexpr uint16_t DIGI_RX_FILL = 0x08;  // advanced by the adapter
inline constexpr uint16_t DIGI_RX_READ = 0x0A;  // written by the driver
inline constexpr uint16_t DIGI_RX_FIRST = 0x0C;
inline constexpr uint16_t DIGI_RX_END = 0x0E;
inline constexpr uint16_t DIGI_RING_WINDOW = 0x18;   // low four bits
inline constexpr uint16_t DIGI_RX_EMPTIED = 0x20;    // 0xFF when the driver emptied the ring
inline constexpr uint16_t DIGI_MODEM_STATUS = 0x24;  // bit 7: data carrier detect

// Commands the door posts (code, parameter 1, parameter 2).
inline constexpr uint8_t DIGI_CMD_PURGE_INPUT = 0x12;
inline constexpr uint8_t DIGI_CMD_PURGE_OUTPUT = 0x13;
inline constexpr uint8_t DIGI_CMD_SET_LINE = 0x17;     // speed code, line bits
inline constexpr uint8_t DIGI_CMD_MODEM_LINES = 0x19;  // lines to raise, lines to lower

struct DigiBoardPort {
    uint16_t segment = 0;        // adapter memory
    uint16_t io_port = 0;        // window select
    uint16_t channel = 0;        // counted from 0
    uint16_t control_block = 0;  // offset of the channel's control block
    // The transmit ring stayed full for a send's whole wait: later bytes are
    // tried once each until the ring has room again (send_wait.h).
    bool tx_given_up = false;
};

// 0 ok, 3 refused (speed above 16 bits or not in the table, command queue full).
int digi_open(uint16_t segment, uint16_t io_port, uint16_t channel, int32_t speed, int parity,
              int data_bits, int stop_bits);
// 0 posted, 1 queue full.
int digi_command(uint8_t code, uint8_t param1, uint8_t param2);
// Makes the channel's window current; false when the adapter does not answer
// within limit reads.
bool digi_map_window(uint32_t limit);
// The table's code for a speed, or -1.
int digi_speed_code(int32_t speed);

// The port operations for the dispatch (no carrier checks here; the dispatch
// makes them).
void digi_send_byte(uint8_t b);
int digi_get_byte();  // -1 when nothing is waiting or the window cannot be mapped
bool digi_rx_empty();
int digi_peek_input();  // the next character untaken, else 0
bool digi_carrier();    // bit 7 of the channel's modem status
void digi_purge_input();
void digi_purge_output();
void digi_set_flow_control(bool on);

}  // namespace quill
