// The two interfaces that leave the serial hardware to resident software on
// interrupt 14h: an extended BIOS (INT14/EBIOS) and a FOSSIL driver. Every
// call passes the port number in DX.
#pragma once

#include <cstdint>

namespace quill {

inline constexpr uint16_t FOSSIL_SIGNATURE = 0x1954;

struct Int14Port {
    uint16_t ebios_port = 0;       // INT14 port number (configuration line 8, unchanged)
    uint16_t fossil_port = 0;      // FOSSIL port number (com_port, 0 for COM1)
    bool fossil_extended = false;  // answered 1Ch with the signature
    // A send waited its whole time without the driver taking the byte: later
    // bytes are tried once each until one is taken (send_wait.h).
    bool tx_given_up = false;
};

// 0 ok, 1 no extended BIOS, 2 extension missing, 3 speed refused.
int ebios_open(uint16_t port, int32_t speed, int parity, int data_bits, int stop_bits);
// The extended initialise's speed code for a speed, or -1.
int ebios_speed_code(int32_t speed);

void ebios_send_byte(uint8_t b);
int ebios_get_byte();  // -1 when no byte
bool ebios_rx_empty();
int ebios_peek_input();  // 0 when nothing
bool ebios_carrier();
void ebios_purge_input();
void ebios_purge_output();
void ebios_set_flow_control(bool on);

// 0 ok, 1 no FOSSIL.
int fossil_open(uint16_t port);
// 0 ok, 1 refused (not open, speed or parity not supported); a refusal leaves
// the driver's line as it was.
int fossil_set_line(int stop_bits, int data_bits, int parity, int32_t speed);
// The line-setting byte for AH = 00h, or -1 when refused.
int fossil_line_bits(int stop_bits, int data_bits, int parity, int32_t speed);
// De-initialise: 1Dh when extended, else 05h.
void fossil_close();

void fossil_send_byte(uint8_t b);
int fossil_get_byte();  // -1 when no data was ready
bool fossil_rx_empty();
int fossil_peek_input();  // 0 when nothing
bool fossil_carrier();
void fossil_purge_input();
void fossil_purge_output();
void fossil_set_flow_control(bool on);

}  // namespace quill
