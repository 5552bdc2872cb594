/*
 * Packs the console-watching messages into frames and takes them apart again, for both ends of the
 * connection. Outgoing data goes through an encoder, which builds a payload and hands it to
 * frame(); incoming bytes go into WatchReader::feed, come out whole through next, and then pass to
 * the decoder for their type. The reader judges only type and length, so the decoders check the
 * content. A changes message holds only differences, so it must be applied to the same screen the
 * encoder compared against, in the order sent.
 */
#include "host/watch/watch_messages.h"

#include <algorithm>

namespace quill {

namespace {

constexpr std::size_t HEADER = 3;
constexpr std::size_t FRAME_HEADER = 5;  // cursor row, column, start, end, bells
constexpr std::size_t CELLS = static_cast<std::size_t>(WATCH_ROWS) * WATCH_COLS;
// 5 + 2000 cells of two bytes = 4005 bytes, the one length a screen message may have.
constexpr std::size_t SCREEN_LENGTH = FRAME_HEADER + CELLS * 2;
constexpr std::size_t RUN_HEADER = 3;
// A changes message never needs more than every row as one run.
constexpr std::size_t CHANGES_MAX = FRAME_HEADER + WATCH_ROWS * (RUN_HEADER + WATCH_COLS * 2);
constexpr uint16_t KEY_MAX = 0x1FF;

// The payload lengths, both ends included, that one side accepts for a type. The reader is part of
// the key, so a door that is sent a screen message fails the stream.
struct Range {
    uint8_t type;
    WatchReaderSide reader;
    std::size_t min;
    std::size_t max;
};

// A changes message may be just the frame header, since a cursor move or a bell needs no runs. A
// new type has to be entered here, or header_ok refuses it.
constexpr Range RANGES[] = {
    {WATCH_LIST, WatchReaderSide::door, 1, 1},
    {WATCH_ATTACH, WatchReaderSide::door, 1, 1},
    {WATCH_KEY, WatchReaderSide::door, 2, 2},
    {WATCH_SHELL_END, WatchReaderSide::door, 0, 0},
    {WATCH_INFO, WatchReaderSide::watcher, 4, 4 + WATCH_NAME_MAX},
    {WATCH_SCREEN, WatchReaderSide::watcher, SCREEN_LENGTH, SCREEN_LENGTH},
    {WATCH_CHANGES, WatchReaderSide::watcher, FRAME_HEADER, CHANGES_MAX},
    {WATCH_SHELL, WatchReaderSide::watcher, 2, 2},
    {WATCH_BUSY, WatchReaderSide::watcher, 0, 0},
};

std::string frame(uint8_t type, const std::string& payload) {
    std::string out;
    out.reserve(HEADER + payload.size());
    out.push_back(static_cast<char>(type));
    out.push_back(static_cast<char>((payload.size() >> 8) & 0xFF));
    out.push_back(static_cast<char>(payload.size() & 0xFF));
    out += payload;
    return out;
}

uint8_t byte_at(const std::string& s, std::size_t i) {
    return static_cast<uint8_t>(s[i]);
}

uint16_t word_at(const std::string& s, std::size_t i) {
    return static_cast<uint16_t>((byte_at(s, i) << 8) | byte_at(s, i + 1));
}

void put_word(std::string& s, uint16_t w) {
    s.push_back(static_cast<char>(w >> 8));
    s.push_back(static_cast<char>(w & 0xFF));
}

// Low byte first, unlike put_word: the character then precedes its attribute, so 0x1F41 is sent as
// 0x41 0x1F.
void put_cell(std::string& s, uint16_t cell) {
    s.push_back(static_cast<char>(cell & 0xFF));
    s.push_back(static_cast<char>(cell >> 8));
}

uint16_t cell_at(const std::string& s, std::size_t i) {
    return static_cast<uint16_t>(byte_at(s, i) | (byte_at(s, i + 1) << 8));
}

std::string frame_header(const WatchScreen& screen, uint8_t bells) {
    std::string s;
    s.push_back(static_cast<char>(screen.cursor_row));
    s.push_back(static_cast<char>(screen.cursor_col));
    s.push_back(static_cast<char>(screen.cursor_start));
    s.push_back(static_cast<char>(screen.cursor_end));
    s.push_back(static_cast<char>(bells));
    return s;
}

// Both cursor positions are checked before anything is stored, so a refused header leaves screen
// and bells as they were.
bool take_frame_header(const std::string& p, WatchScreen& screen, uint8_t& bells) {
    if (p.size() < FRAME_HEADER) return false;
    if (byte_at(p, 0) >= WATCH_ROWS || byte_at(p, 1) >= WATCH_COLS) return false;
    screen.cursor_row = byte_at(p, 0);
    screen.cursor_col = byte_at(p, 1);
    screen.cursor_start = byte_at(p, 2);
    screen.cursor_end = byte_at(p, 3);
    bells = byte_at(p, 4);
    return true;
}

bool same_cursor(const WatchScreen& a, const WatchScreen& b) {
    return a.cursor_row == b.cursor_row && a.cursor_col == b.cursor_col &&
           a.cursor_start == b.cursor_start && a.cursor_end == b.cursor_end;
}

}  // namespace

bool WatchReader::header_ok(uint8_t type, std::size_t length) const {
    for (const Range& r : RANGES) {
        if (r.type == type && r.reader == side_) return length >= r.min && length <= r.max;
    }
    return false;
}

bool WatchReader::feed(const uint8_t* data, std::size_t n) {
    if (failed_) return false;
    buffer_.append(reinterpret_cast<const char*>(data), n);
    // Every header in the buffer is judged as soon as it is whole, so an
    // oversized length fails the stream before its payload is kept.
    std::size_t at = 0;
    // The scan starts at the front on each call, which next() leaves at the start of a frame. `at`
    // moves only over whole frames, so the subtraction cannot wrap below zero.
    while (buffer_.size() - at >= HEADER) {
        const std::size_t length = word_at(buffer_, at + 1);
        if (!header_ok(byte_at(buffer_, at), length)) {
            failed_ = true;
            // This also drops whole messages not yet taken with next(), so a caller that wants
            // them drains the reader before feeding more.
            buffer_.clear();
            return false;
        }
        if (buffer_.size() - at < HEADER + length) break;
        at += HEADER + length;
    }
    return true;
}

bool WatchReader::next(WatchMessage& out) {
    if (failed_ || buffer_.size() < HEADER) return false;
    const std::size_t length = word_at(buffer_, 1);
    if (buffer_.size() < HEADER + length) return false;
    out.type = byte_at(buffer_, 0);
    out.payload.assign(buffer_, HEADER, length);
    buffer_.erase(0, HEADER + length);
    return true;
}

std::string watch_hello(WatchType list_or_attach) {
    return frame(list_or_attach, std::string(1, static_cast<char>(WATCH_VERSION)));
}

std::string watch_key(uint16_t key) {
    std::string p;
    put_word(p, key);
    return frame(WATCH_KEY, p);
}

std::string watch_empty(WatchType type) {
    return frame(type, std::string());
}

std::string watch_info(const WatchInfo& info) {
    std::string p;
    // Negative values travel as two's complement: -1 becomes 0xFFFF, and decode_info casts it
    // back.
    put_word(p, static_cast<uint16_t>(info.node));
    put_word(p, static_cast<uint16_t>(info.minutes_left));
    // A longer name is cut to 64 bytes; otherwise the payload would exceed its range in RANGES and
    // the watcher's reader would fail the stream.
    p += info.caller_name.substr(0, WATCH_NAME_MAX);
    return frame(WATCH_INFO, p);
}

std::string watch_shell(uint8_t shell_attribute, uint8_t restore_attribute) {
    std::string p;
    p.push_back(static_cast<char>(shell_attribute));
    p.push_back(static_cast<char>(restore_attribute));
    return frame(WATCH_SHELL, p);
}

std::string watch_screen(const WatchScreen& now, uint8_t bells) {
    std::string p = frame_header(now, bells);
    p.reserve(SCREEN_LENGTH);
    for (const auto& row : now.cells)
        for (uint16_t cell : row)
            put_cell(p, cell);
    return frame(WATCH_SCREEN, p);
}

std::string watch_changes(const WatchScreen& before, const WatchScreen& now, uint8_t bells) {
    std::string p = frame_header(now, bells);
    bool changed = bells != 0 || !same_cursor(before, now);
    for (int row = 0; row < WATCH_ROWS; ++row) {
        int col = 0;
        while (col < WATCH_COLS) {
            if (before.cells[row][col] == now.cells[row][col]) {
                ++col;
                continue;
            }
            // One run from the first change to the last change that is
            // followed by fewer than two unchanged cells (a run costs three).
            int end = col + 1;
            int last = col;
            // With changes at columns 10 and 12, end - last is 2 at column 12 and the run grows to
            // three cells: bridging one cell costs two bytes against three for a new run header.
            // With changes at 10 and 13 the difference reaches 3, the loop stops, and column 13
            // starts its own run.
            while (end < WATCH_COLS && end - last <= 2) {
                if (before.cells[row][end] != now.cells[row][end]) last = end;
                ++end;
            }
            const int count = last - col + 1;
            p.push_back(static_cast<char>(row));
            p.push_back(static_cast<char>(col));
            p.push_back(static_cast<char>(count));
            for (int c = col; c <= last; ++c)
                put_cell(p, now.cells[row][c]);
            changed = true;
            // Goes on right after the last changed cell, not at end; the outer loop skips the
            // unchanged cells that follow.
            col = last + 1;
        }
    }
    if (!changed) return std::string();
    // If all 2000 cells change, the runs take 5 + 25 * 163 = 4080 bytes, so the 4005 of a whole
    // screen are sent instead.
    if (p.size() >= SCREEN_LENGTH) return watch_screen(now, bells);
    return frame(WATCH_CHANGES, p);
}

bool decode_hello(const WatchMessage& m) {
    return (m.type == WATCH_LIST || m.type == WATCH_ATTACH) && m.payload.size() == 1 &&
           byte_at(m.payload, 0) == WATCH_VERSION;
}

bool decode_key(const WatchMessage& m, uint16_t& key) {
    if (m.type != WATCH_KEY || m.payload.size() != 2) return false;
    const uint16_t k = word_at(m.payload, 0);
    if (k == 0 || k > KEY_MAX) return false;
    key = k;
    return true;
}

bool decode_info(const WatchMessage& m, WatchInfo& info) {
    if (m.type != WATCH_INFO || m.payload.size() < 4 || m.payload.size() > 4 + WATCH_NAME_MAX)
        return false;
    info.node = static_cast<int16_t>(word_at(m.payload, 0));
    info.minutes_left = static_cast<int16_t>(word_at(m.payload, 2));
    info.caller_name = m.payload.substr(4);
    return true;
}

bool decode_shell(const WatchMessage& m, uint8_t& shell_attribute, uint8_t& restore_attribute) {
    if (m.type != WATCH_SHELL || m.payload.size() != 2) return false;
    shell_attribute = byte_at(m.payload, 0);
    restore_attribute = byte_at(m.payload, 1);
    return true;
}

bool apply_screen_message(const WatchMessage& m, WatchScreen& screen, uint8_t& bells) {
    const std::string& p = m.payload;
    if (m.type == WATCH_SCREEN) {
        if (p.size() != SCREEN_LENGTH || !take_frame_header(p, screen, bells)) return false;
        std::size_t at = FRAME_HEADER;
        for (auto& row : screen.cells)
            for (uint16_t& cell : row) {
                cell = cell_at(p, at);
                at += 2;
            }
        return true;
    }
    if (m.type != WATCH_CHANGES || p.size() > CHANGES_MAX || !take_frame_header(p, screen, bells))
        return false;
    std::size_t at = FRAME_HEADER;
    while (at < p.size()) {
        if (p.size() - at < RUN_HEADER) return false;
        const int row = byte_at(p, at);
        const int col = byte_at(p, at + 1);
        const int count = byte_at(p, at + 2);
        at += RUN_HEADER;
        // col and count are checked together so that a run stays in its row: column 78 with count
        // 2 ends at 80 and passes, count 3 is refused.
        if (row >= WATCH_ROWS || col >= WATCH_COLS || count < 1 || col + count > WATCH_COLS)
            return false;
        // All the run's cells must be there before the first is read, as cell_at does no check of
        // its own; 80 cells need 160 bytes.
        if (p.size() - at < static_cast<std::size_t>(count) * 2) return false;
        for (int c = col; c < col + count; ++c) {
            screen.cells[row][c] = cell_at(p, at);
            at += 2;
        }
    }
    return true;
}

}  // namespace quill
