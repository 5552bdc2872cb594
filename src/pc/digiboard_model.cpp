#include "pc/digiboard_model.h"

#include <algorithm>

#include "host/os/idle.h"

namespace quill {

namespace {

// Global area.
constexpr uint16_t WINDOW_REQUEST = 0x0420;
constexpr uint16_t WINDOW_WANTED = 0x0421;
constexpr uint16_t QUEUE_HEAD = 0x05E0;
constexpr uint16_t QUEUE_TAIL = 0x05E2;
constexpr uint16_t QUEUE_FIRST = 0x05E4;
constexpr uint16_t QUEUE_LAST = 0x05E6;

// Control block fields.
constexpr uint16_t TX_FILL = 0x00;
constexpr uint16_t TX_SEND = 0x02;
constexpr uint16_t TX_FIRST = 0x04;
constexpr uint16_t TX_LAST = 0x06;
constexpr uint16_t RX_FILL = 0x08;
constexpr uint16_t RX_READ = 0x0A;
constexpr uint16_t RX_FIRST = 0x0C;
constexpr uint16_t RX_END = 0x0E;
constexpr uint16_t RING_WINDOW = 0x18;
constexpr uint16_t RX_EMPTIED = 0x20;
constexpr uint16_t MODEM_STATUS = 0x24;
constexpr uint16_t BLOCK_SIZE = 0x30;

constexpr uint8_t MODEM_DCD = 0x80;

// The firmware's speed codes.
constexpr long SPEEDS[] = {57600, 110, 150, 300,  600,  1200, 2400, 4800,  9600, 50,
                           75,    134, 200, 1800, 2000, 3600, 7200, 19200, 38400};

}  // namespace

DigiBoardModel::DigiBoardModel(const DigiBoardConfig& config, HostLine* line)
    : config_(config), line_(line), global_(GLOBAL_SIZE, 0) {
    config_.queue_entries = std::clamp(config_.queue_entries, 2, 256);
    config_.tx_cells = std::clamp<uint16_t>(config_.tx_cells, 2, RX_RING - TX_RING);
    config_.rx_entries = std::clamp<uint16_t>(config_.rx_entries, 2, 0x6000);
    windows_.assign(CHANNELS, std::vector<uint8_t>(0x10000 - GLOBAL_SIZE, 0));

    uint16_t last = static_cast<uint16_t>(QUEUE_START + 4 * (config_.queue_entries - 1));
    set_word(QUEUE_HEAD, QUEUE_START);
    set_word(QUEUE_TAIL, QUEUE_START);
    set_word(QUEUE_FIRST, QUEUE_START);
    set_word(QUEUE_LAST, last);

    // Each channel keeps its rings in a window of its own.
    for (int ch = 0; ch < CHANNELS; ++ch) {
        uint16_t cb = control_block(ch);
        set_word(cb + TX_FILL, TX_RING);
        set_word(cb + TX_SEND, TX_RING);
        set_word(cb + TX_FIRST, TX_RING);
        set_word(cb + TX_LAST, static_cast<uint16_t>(TX_RING + config_.tx_cells - 1));
        set_word(cb + RX_FILL, RX_RING);
        set_word(cb + RX_READ, RX_RING);
        set_word(cb + RX_FIRST, RX_RING);
        set_word(cb + RX_END, static_cast<uint16_t>(RX_RING + 2 * config_.rx_entries));
        global_[cb + RING_WINDOW] = static_cast<uint8_t>(ch);
    }
    refresh_modem_status(config_.line_channel);
    watch_line(true);
}

DigiBoardModel::~DigiBoardModel() {
    watch_line(false);
}

int DigiBoardModel::poll_fd() {
    return line_ != nullptr ? line_->poll_fd() : -1;
}

void DigiBoardModel::watch_line(bool want) {
    int fd = want ? poll_fd() : -1;
    if (fd == watched_fd_) return;
    if (watched_fd_ >= 0) remove_idle_fd(watched_fd_);
    watched_fd_ = fd;
    if (fd >= 0) add_idle_fd(fd);
}

uint16_t DigiBoardModel::word(uint16_t offset) const {
    return static_cast<uint16_t>(global_[offset] | (global_[offset + 1] << 8));
}

void DigiBoardModel::set_word(uint16_t offset, uint16_t value) {
    global_[offset] = static_cast<uint8_t>(value);
    global_[offset + 1] = static_cast<uint8_t>(value >> 8);
}

uint16_t DigiBoardModel::block_word(int channel, uint16_t field) const {
    return word(static_cast<uint16_t>(control_block(channel) + field));
}

uint8_t DigiBoardModel::block_byte(int channel, uint16_t field) const {
    return global_[control_block(channel) + field];
}

uint8_t& DigiBoardModel::window_cell(int window, uint16_t offset) {
    return windows_[static_cast<std::size_t>(window % CHANNELS)][offset - GLOBAL_SIZE];
}

// ---- the door's side ----

uint8_t DigiBoardModel::read_port(uint16_t) {
    take_window_request();
    return static_cast<uint8_t>(window_ & 0x0F);
}

void DigiBoardModel::write_port(uint16_t, uint8_t value) {
    // 0x00 then 0x80: the door's signal that a window request is waiting.
    if (value & 0x80) attention_ = true;
}

uint8_t DigiBoardModel::read_memory(uint16_t offset) {
    if (offset >= GLOBAL_SIZE) return window_cell(window_, offset);
    // The firmware runs when the door looks at what it updates; it changes
    // a word only before its low byte is read, so a word never tears here.
    if (offset == QUEUE_TAIL) take_commands();
    if (offset == WINDOW_REQUEST) take_window_request();
    if (offset >= control_block(0) && offset < control_block(CHANNELS)) {
        int ch = (offset - control_block(0)) / BLOCK_SIZE;
        uint16_t field = static_cast<uint16_t>((offset - control_block(0)) % BLOCK_SIZE);
        if (field == TX_SEND) send(ch);
        if (field == RX_FILL) receive(ch);
        if (field == MODEM_STATUS) refresh_modem_status(ch);
    }
    return global_[offset];
}

void DigiBoardModel::write_memory(uint16_t offset, uint8_t value) {
    if (offset >= GLOBAL_SIZE) {
        window_cell(window_, offset) = value;
        return;
    }
    if (offset >= control_block(0) && offset < control_block(CHANNELS) &&
        (offset - control_block(0)) % BLOCK_SIZE == RX_EMPTIED && value == 0xFF)
        ++emptied_marks;
    global_[offset] = value;
    // A posted command (the head's high byte written last) is taken at once,
    // before anything the door does next, as the adapter's processor would.
    if (offset == QUEUE_HEAD + 1) take_commands();
}

void DigiBoardModel::service() {
    run_firmware();
}

// ---- the adapter's processor ----

void DigiBoardModel::run_firmware() {
    take_window_request();
    take_commands();
    send(config_.line_channel);
    receive(config_.line_channel);
    refresh_modem_status(config_.line_channel);
}

void DigiBoardModel::take_window_request() {
    if (halted || !attention_) return;
    attention_ = false;
    if (global_[WINDOW_REQUEST] == 0) return;
    window_ = global_[WINDOW_WANTED] & 0x0F;
    global_[WINDOW_REQUEST] = 0;
}

void DigiBoardModel::take_commands() {
    if (halted) return;
    uint16_t first = word(QUEUE_FIRST);
    uint16_t last = word(QUEUE_LAST);
    uint16_t tail = word(QUEUE_TAIL);
    // The queue lies in the global area; offsets the door may have written
    // out of range are ignored rather than followed.
    while (tail != word(QUEUE_HEAD) && tail + 3 < GLOBAL_SIZE) {
        std::array<uint8_t, 4> cmd = {global_[tail], global_[tail + 1], global_[tail + 2],
                                      global_[tail + 3]};
        execute(cmd);
        tail = static_cast<uint16_t>(tail + 4);
        if (tail > last) tail = first;
    }
    set_word(QUEUE_TAIL, tail);
}

void DigiBoardModel::execute(const std::array<uint8_t, 4>& cmd) {
    commands.push_back(cmd);
    int ch = cmd[1];
    if (ch >= CHANNELS) return;
    uint16_t cb = control_block(ch);
    bool wired = ch == config_.line_channel;
    switch (cmd[0]) {
        case 0x17: {  // speed code and line bits
            if (cmd[2] >= sizeof SPEEDS / sizeof SPEEDS[0]) return;
            uint8_t bits = cmd[3];
            if (!wired) return;
            speed = SPEEDS[cmd[2]];
            data_bits = 5 + (bits & 0x03);
            stop_bits = (bits & 0x04) ? 2 : 1;
            parity = (bits & 0x18) == 0x18 ? 'E' : (bits & 0x08) ? 'O' : 'N';
            if (line_ != nullptr) set_line_framing(*line_, speed, data_bits, parity, stop_bits);
            return;
        }
        case 0x19: {  // modem lines: raise parameter 1, lower parameter 2
            if (!wired) return;
            bool new_dtr = ((dtr ? 1 : 0) | (cmd[2] & 0x01)) & ~cmd[3] & 0x01;
            bool new_rts = ((rts ? 2 : 0) | (cmd[2] & 0x02)) & ~cmd[3] & 0x02;
            if (new_dtr != dtr || new_rts != rts) {
                dtr = new_dtr;
                rts = new_rts;
                if (line_ != nullptr) set_line_modem_control(*line_, dtr, rts);
            }
            // The adapter runs RTS/CTS flow control itself once RTS is raised
            // for it; on a host serial device that is the line's handshake.
            if ((cmd[2] & 0x02) != 0 && line_ != nullptr) set_line_flow_control(*line_, true);
            return;
        }
        case 0x12:  // purge input: what is in the receive ring is dropped
            set_word(cb + RX_FILL, word(cb + RX_READ));
            return;
        case 0x13:  // purge output: what has not been sent is dropped
            set_word(cb + TX_SEND, word(cb + TX_FILL));
            return;
        default:
            return;  // accepted
    }
}

void DigiBoardModel::send(int channel) {
    if (halted || channel != config_.line_channel || line_ == nullptr) return;
    uint16_t cb = control_block(channel);
    uint16_t first = word(cb + TX_FIRST);
    uint16_t last = word(cb + TX_LAST);
    uint16_t fill = word(cb + TX_FILL);
    uint16_t at = word(cb + TX_SEND);
    if (fill < TX_RING || fill > last || at < TX_RING || at > last) return;
    uint8_t chunk[256];
    std::size_t n = 0;
    while (at != fill && line_->can_write()) {
        chunk[n++] = window_cell(channel, at);
        at = at == last ? first : static_cast<uint16_t>(at + 1);
        if (n == sizeof chunk || at == fill) {
            line_->write(chunk, n);
            n = 0;
        }
    }
    if (n > 0) line_->write(chunk, n);
    set_word(cb + TX_SEND, at);
}

void DigiBoardModel::receive(int channel) {
    if (halted || channel != config_.line_channel || line_ == nullptr) return;
    uint16_t cb = control_block(channel);
    uint16_t first = word(cb + RX_FIRST);
    uint16_t end = word(cb + RX_END);
    uint16_t fill = word(cb + RX_FILL);
    uint16_t read = word(cb + RX_READ);
    if (fill < RX_RING || fill >= end || (fill - first) % 2 != 0) return;
    // Entries free: one is always left empty, so that full and empty differ.
    int total = (end - first) / 2;
    int used = (((fill - read) / 2) % total + total) % total;
    int room = total - used - 1;
    bool stored = false;
    while (room > 0) {
        uint8_t chunk[256];
        std::size_t n = line_->read(chunk, std::min<std::size_t>(sizeof chunk, room));
        if (n == 0) break;
        for (std::size_t i = 0; i < n; ++i) {
            window_cell(channel, fill) = chunk[i];
            window_cell(channel, static_cast<uint16_t>(fill + 1)) = 0;  // no line error
            fill = static_cast<uint16_t>(fill + 2);
            if (fill >= end) fill = first;
        }
        room -= static_cast<int>(n);
        stored = true;
    }
    set_word(cb + RX_FILL, fill);
    // The door's "emptied" mark is taken back once new data is in.
    if (stored) {
        global_[cb + RX_EMPTIED] = 0;
        note_device_input();
    }
    // Input the ring cannot take yet must not wake the idle wait again and again.
    watch_line(room > 0);
}

void DigiBoardModel::refresh_modem_status(int channel) {
    if (halted || channel < 0 || channel >= CHANNELS) return;
    uint16_t cb = control_block(channel);
    bool dcd = channel == config_.line_channel && line_ != nullptr && line_->carrier();
    global_[cb + MODEM_STATUS] = dcd ? MODEM_DCD : 0;
}

}  // namespace quill
