#include "drivers/digiboard_driver.h"

#include "drivers/driver_state.h"
#include "drivers/port.h"
#include "drivers/send_wait.h"
#include "model/port_settings.h"
#include "pc/adapter_memory.h"
#include "pc/pc_bus.h"

namespace quill {

namespace {

// This interface's part of the run's driver state.
DigiBoardPort& digi_port() {
    return driver_state().digiboard;
}

// Reads the adapter makes in its own time are bounded by this many tries.
constexpr uint32_t ADAPTER_TRIES = 65536;

// The adapter's speed codes: the index of each speed.
constexpr uint16_t SPEED_TABLE[] = {57600, 110, 150, 300,  600,  1200, 2400, 4800,  9600, 50,
                                    75,    134, 200, 1800, 2000, 3600, 7200, 19200, 38400};

uint8_t read8(uint16_t offset) {
    return mem_read8(digi_port().segment, offset);
}
void write8(uint16_t offset, uint8_t value) {
    mem_write8(digi_port().segment, offset, value);
}
uint16_t read16(uint16_t offset) {
    return mem_read16(digi_port().segment, offset);
}
void write16(uint16_t offset, uint16_t value) {
    mem_write16(digi_port().segment, offset, value);
}

// A word the adapter's processor may change while we read it: read it twice
// until both reads agree.
uint16_t read_stable(uint16_t offset) {
    uint16_t first = read16(offset);
    for (;;) {
        uint16_t second = read16(offset);
        if (second == first) return first;
        first = second;
    }
}

uint16_t block(uint16_t field) {
    return static_cast<uint16_t>(digi_port().control_block + field);
}

uint8_t channel_window() {
    return read8(block(DIGI_RING_WINDOW)) & 0x0F;
}

// Takes the waiting entry's character without moving the read offset; -1
// when nothing is waiting or the window cannot be mapped.
int look_at_entry(uint16_t* read_offset) {
    uint16_t fill = read_stable(block(DIGI_RX_FILL));
    uint16_t read = read_stable(block(DIGI_RX_READ));
    if (fill == read) return -1;
    if (!digi_map_window(ADAPTER_TRIES)) return -1;
    *read_offset = read;
    return read8(read);
}

}  // namespace

int digi_speed_code(int32_t speed) {
    for (int code = 0; code < static_cast<int>(sizeof SPEED_TABLE / sizeof SPEED_TABLE[0]); ++code)
        if (SPEED_TABLE[code] == speed) return code;
    return -1;
}

int digi_command(uint8_t code, uint8_t param1, uint8_t param2) {
    uint16_t head = read16(DIGI_QUEUE_HEAD);
    write8(head, code);
    write8(static_cast<uint16_t>(head + 1), static_cast<uint8_t>(digi_port().channel));
    write8(static_cast<uint16_t>(head + 2), param1);
    write8(static_cast<uint16_t>(head + 3), param2);
    uint16_t next = static_cast<uint16_t>(head + 4);
    if (next > read16(DIGI_QUEUE_LAST)) next = read16(DIGI_QUEUE_FIRST);
    if (read_stable(DIGI_QUEUE_TAIL) == next) return 1;
    write16(DIGI_QUEUE_HEAD, next);
    return 0;
}

int digi_open(uint16_t segment, uint16_t io_port, uint16_t channel, int32_t speed, int parity,
              int data_bits, int stop_bits) {
    driver_state().port.active_interface = IFACE_STANDARD;
    if (speed < 0 || speed > 0xFFFF) return 3;
    // Channels count from 1; channel 0 would put the control block over the
    // adapter's window request flag and queue pointers.
    if (channel == 0) return 3;
    digi_port() = DigiBoardPort{};
    digi_port().segment = segment;
    digi_port().io_port = io_port;
    digi_port().channel = static_cast<uint16_t>(channel - 1);

    int code = digi_speed_code(speed);
    if (code < 0) return 3;
    int line_bits = data_bits - 5;
    if (stop_bits == 2) line_bits += 4;
    if (parity == 1) line_bits += 0x08;
    if (parity == 2) line_bits += 0x18;

    if (digi_command(DIGI_CMD_SET_LINE, static_cast<uint8_t>(code),
                     static_cast<uint8_t>(line_bits)) != 0 ||
        digi_command(0x1B, 0x0E, 0x00) != 0 ||
        digi_command(DIGI_CMD_MODEM_LINES, 0x03, 0x00) != 0 ||
        digi_command(0x10, 0x00, 0x10) != 0 || digi_command(0x11, 0x80, 0x1B) != 0)
        return 3;

    digi_port().control_block =
        static_cast<uint16_t>(DIGI_CHANNELS + DIGI_CHANNEL_SIZE * digi_port().channel);
    driver_state().port.active_interface = IFACE_DIGIBOARD;
    return 0;
}

bool digi_map_window(uint32_t limit) {
    uint8_t window = channel_window();
    if ((io_in(digi_port().io_port) & 0x0F) == window) return true;

    uint32_t tries = 0;
    while (read8(DIGI_WINDOW_REQUEST) != 0)
        if (++tries >= ADAPTER_TRIES) return false;

    write8(DIGI_WINDOW_REQUEST, 1);
    write8(DIGI_WINDOW_WANTED, window);
    io_out(digi_port().io_port, 0x00);
    io_out(digi_port().io_port, 0x80);

    // Bounded for sending as well as receiving: a dead adapter must not hang
    // the door.
    for (uint32_t n = 0; n < limit; ++n)
        if ((io_in(digi_port().io_port) & 0x0F) == window) return true;
    return false;
}

int digi_get_byte() {
    uint16_t read = 0;
    int ch = look_at_entry(&read);
    if (ch < 0) return -1;

    uint16_t next = static_cast<uint16_t>(read + 2);
    if (next >= read16(block(DIGI_RX_END))) next = read16(block(DIGI_RX_FIRST));
    uint16_t fill = read_stable(block(DIGI_RX_FILL));
    disable_interrupts();
    if (fill == next) write8(block(DIGI_RX_EMPTIED), 0xFF);
    write16(block(DIGI_RX_READ), next);
    enable_interrupts();
    return ch;
}

int digi_peek_input() {
    uint16_t read = 0;
    int ch = look_at_entry(&read);
    return ch < 0 ? 0 : ch;
}

bool digi_rx_empty() {
    return read_stable(block(DIGI_RX_FILL)) == read_stable(block(DIGI_RX_READ));
}

void digi_send_byte(uint8_t b) {
    if (!digi_map_window(ADAPTER_TRIES)) return;
    uint16_t fill = read_stable(block(DIGI_TX_FILL));
    write8(fill, b);
    uint16_t next = static_cast<uint16_t>(fill + 1);
    if (next > read16(block(DIGI_TX_LAST))) next = read16(block(DIGI_TX_FIRST));
    // The adapter empties the ring as the host line takes more; a ring that
    // stays full until the end's deadline drops the byte.
    if (!wait_for_room(digi_port().tx_given_up,
                       [next] { return read_stable(block(DIGI_TX_SEND)) != next; }))
        return;
    write16(block(DIGI_TX_FILL), next);
}

bool digi_carrier() {
    return (read8(block(DIGI_MODEM_STATUS)) & 0x80) != 0;
}

void digi_purge_input() {
    digi_command(DIGI_CMD_PURGE_INPUT, 0x00, 0x00);
}

void digi_purge_output() {
    digi_command(DIGI_CMD_PURGE_OUTPUT, 0x00, 0x00);
}

void digi_set_flow_control(bool on) {
    // The door only switches flow control on; raising RTS is all it takes.
    if (on) digi_command(DIGI_CMD_MODEM_LINES, 0x02, 0x00);
}

}  // namespace quill
