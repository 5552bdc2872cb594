// The messages between a door that serves its console and `quill --watch`.
//
// Every message is one frame: a type byte, the payload's length as two bytes
// (most significant first) and the payload. Each side takes only the types
// the other side sends, each with a fixed length or range; anything else
// ends the connection.
//
//   watcher -> door
//     'L' list      version (1 byte, 1): answer with 'I', then close
//     'A' attach    version (1 byte, 1): answer with 'S', or 'B' and close
//     'K' key       the PC key code (2 bytes): 1-255 a character, 0x100 + scan code
//     'E' shell end the sysop's shell in the watcher's terminal has ended
//   door -> watcher
//     'I' info      node (2 bytes, signed), minutes left (2 bytes, signed),
//                   the caller's name (0-64 bytes)
//     'S' screen    the frame header, then 25 x 80 cells of character and attribute
//     'C' changes   the frame header, then runs: row, column, count (1-80),
//                   count cells of character and attribute, all within the row
//     'H' shell     the shell's colour attribute, the colour to put back after it
//     'B' busy      the node is already watched
//   frame header: cursor row (0-24), cursor column (0-79), cursor scan lines
//   start and end (a start with 0x20 hides it), bells rung since the last frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quill {

inline constexpr uint8_t WATCH_VERSION = 1;
inline constexpr int WATCH_ROWS = 25;
inline constexpr int WATCH_COLS = 80;
inline constexpr std::size_t WATCH_NAME_MAX = 64;

enum WatchType : uint8_t {
    WATCH_LIST = 'L',
    WATCH_ATTACH = 'A',
    WATCH_KEY = 'K',
    WATCH_SHELL_END = 'E',
    WATCH_INFO = 'I',
    WATCH_SCREEN = 'S',
    WATCH_CHANGES = 'C',
    WATCH_SHELL = 'H',
    WATCH_BUSY = 'B',
};

// Which side reads a stream: each takes only what the other sends.
enum class WatchReaderSide { door, watcher };

// The door's console as a watcher is shown it.
struct WatchScreen {
    uint16_t cells[WATCH_ROWS][WATCH_COLS] = {};  // character low, attribute high
    uint8_t cursor_row = 0;
    uint8_t cursor_col = 0;
    uint8_t cursor_start = 6;
    uint8_t cursor_end = 7;
};

struct WatchInfo {
    int16_t node = 0;
    int16_t minutes_left = 0;
    std::string caller_name;
};

struct WatchMessage {
    uint8_t type = 0;
    std::string payload;
};

// Cuts a byte stream into messages, strictly: an unknown type or a length
// its type does not allow fails the stream at once (before the payload is
// buffered), and a failed stream stays failed.
class WatchReader {
public:
    explicit WatchReader(WatchReaderSide side) : side_(side) {}
    // False when the stream is (or already was) malformed.
    bool feed(const uint8_t* data, std::size_t n);
    // The next whole message, if one has arrived.
    bool next(WatchMessage& out);
    bool failed() const { return failed_; }

private:
    bool header_ok(uint8_t type, std::size_t length) const;
    WatchReaderSide side_;
    bool failed_ = false;
    std::string buffer_;
};

// Encoders: one whole frame each.
std::string watch_hello(WatchType list_or_attach);
std::string watch_key(uint16_t key);
std::string watch_empty(WatchType type);  // 'E', 'B'
std::string watch_info(const WatchInfo& info);
std::string watch_shell(uint8_t shell_attribute, uint8_t restore_attribute);
// The whole screen ('S').
std::string watch_screen(const WatchScreen& now, uint8_t bells);
// What changed since `before` ('C'), the whole screen when that is shorter,
// or "" when nothing changed and no bell rang.
std::string watch_changes(const WatchScreen& before, const WatchScreen& now, uint8_t bells);

// Decoders for a message the reader has passed; false when its content is
// malformed (a key out of range, a run outside its row, a bad version...).
bool decode_hello(const WatchMessage& m);
bool decode_key(const WatchMessage& m, uint16_t& key);
bool decode_info(const WatchMessage& m, WatchInfo& info);
bool decode_shell(const WatchMessage& m, uint8_t& shell_attribute, uint8_t& restore_attribute);
// 'S' or 'C' onto screen; bells gets the frame's bell count. On failure the
// screen may be partly changed (the connection ends anyway).
bool apply_screen_message(const WatchMessage& m, WatchScreen& screen, uint8_t& bells);

}  // namespace quill
