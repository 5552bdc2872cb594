// What a watcher (or anyone who reaches the socket) may send the door, and
// what a door may send a watcher: the bytes cut into reads of varying size,
// every message taken as the door and the watcher take it.
#include <cstdlib>
#include <cstring>

#include "host/watch/watch_messages.h"

using namespace quill;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const WatchReaderSide side =
        (data[0] & 1) != 0 ? WatchReaderSide::door : WatchReaderSide::watcher;
    const std::size_t slice = 1 + data[1] % 64;
    data += 2;
    size -= 2;
    WatchReader reader(side);
    WatchScreen screen;
    for (std::size_t at = 0; at < size; at += slice) {
        const std::size_t n = size - at < slice ? size - at : slice;
        const bool fed = reader.feed(data + at, n);
        if (fed == reader.failed()) std::abort();
        WatchMessage m;
        while (reader.next(m)) {
            if (side == WatchReaderSide::door) {
                uint16_t key = 0;
                if (m.type != WATCH_LIST && m.type != WATCH_ATTACH && m.type != WATCH_KEY &&
                    m.type != WATCH_SHELL_END)
                    std::abort();
                if (decode_key(m, key) && (key == 0 || key > 0x1FF)) std::abort();
                decode_hello(m);
                continue;
            }
            uint8_t bells = 0;
            WatchInfo info;
            uint8_t a = 0;
            uint8_t b = 0;
            if (apply_screen_message(m, screen, bells)) {
                if (screen.cursor_row >= WATCH_ROWS || screen.cursor_col >= WATCH_COLS)
                    std::abort();
                // What the watcher now shows, sent again whole, reads back the same.
                WatchReader again(WatchReaderSide::watcher);
                const std::string whole = watch_screen(screen, bells);
                WatchMessage w;
                WatchScreen copy;
                uint8_t copy_bells = 0;
                if (!again.feed(reinterpret_cast<const uint8_t*>(whole.data()), whole.size()) ||
                    !again.next(w) || !apply_screen_message(w, copy, copy_bells) ||
                    copy_bells != bells ||
                    std::memcmp(copy.cells, screen.cells, sizeof screen.cells) != 0)
                    std::abort();
            } else if (decode_info(m, info)) {
                if (info.caller_name.size() > WATCH_NAME_MAX) std::abort();
            } else {
                decode_shell(m, a, b);
            }
        }
        if (!fed) break;
    }
    return 0;
}
